/*
 * Tests Extraction's parts without a window. scanLine picks the first address out of one line,
 * while readLines and readLinePieces split a device into lines through callbacks that can stop the
 * reading. LineScanner must give scanLine's result for a line fed to it in pieces. Input comes
 * from a QBuffer, or from FailingDevice to make a read fail partway; linesOf collects every line a
 * device yields.
 */
#include <QBuffer>
#include <QtTest>

#include "manager/core/extraction.h"

namespace {

QList<QByteArray> linesOf(QIODevice &device)
{
    QList<QByteArray> lines;
    // The callback returns true to keep reading, so every line is collected.
    Extraction::readLines(device, [&](QByteArrayView line) {
        lines << line.toByteArray();
        return true;
    });
    return lines;
}

QList<QByteArray> linesOf(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return linesOf(buffer);
}

// Gives its bytes, then fails.
class FailingDevice : public QIODevice
{
public:
    explicit FailingDevice(QByteArray bytes) : m_bytes(std::move(bytes)) {}

protected:
    // Hands out up to max of its remaining bytes per call; once they are used up, it sets the
    // error text and returns -1, which QIODevice treats as a read error.
    qint64 readData(char *data, qint64 max) override
    {
        if (m_bytes.isEmpty()) {
            setErrorString(QStringLiteral("Input/output error"));
            return -1;
        }
        const qint64 n = std::min<qint64>(max, m_bytes.size());
        memcpy(data, m_bytes.constData(), size_t(n));
        m_bytes.remove(0, n);
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
};

} // namespace

class TestExtraction : public QObject
{
    Q_OBJECT
private slots:
    void scanLine_data();
    void scanLine();
    void lineEnds_data();
    void lineEnds();
    void lineEndAcrossChunks();
    void stopsWhenAsked();
    void readErrorKeepsEarlierLines();
    void scannerTakesAnySplit_data();
    void scannerTakesAnySplit();
    void longLineInBoundedPieces();
};

void TestExtraction::scanLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("address");

    QTest::newRow("name and angle brackets") << QByteArray("Ann Lee <ann@example.com>") << QByteArray("ann@example.com");
    QTest::newRow("two addresses, the first") << QByteArray("a@x.org, b@y.org") << QByteArray("a@x.org");
    // The second @ stops the right side, so the result is a@b.
    QTest::newRow("second @ ends it") << QByteArray("a@b@c.org") << QByteArray("a@b");
    // A full stop as the last byte rejects the whole match instead of being trimmed.
    QTest::newRow("full stop at the end: rejected") << QByteArray("write to a@x.org.") << QByteArray();
    QTest::newRow("starts with a full stop") << QByteArray(" .a@x.org") << QByteArray();
    QTest::newRow("line starts with @") << QByteArray("@x.org a@y.org") << QByteArray();
    QTest::newRow("stop right before @") << QByteArray("name: @x.org") << QByteArray();
    QTest::newRow("stop right after @") << QByteArray("a@ x") << QByteArray();
    QTest::newRow("@ at the end") << QByteArray("mail a@") << QByteArray();
    // Tab and quote are not stops, so they become part of the address on the left.
    QTest::newRow("tab and quote are address bytes") << QByteArray("to:\t\"a@x.org\"") << QByteArray("\t\"a@x.org\"");
    // Each byte before k stops the left run, so only k remains.
    QTest::newRow("every stop on the left")
        << QByteArray("1 2<3>4(5)6,7:8!9/0=;\\k@x") << QByteArray("k@x");
    QTest::newRow("8-bit bytes belong") << QByteArray("J\xf6rg\xe9@caf\xe9.de") << QByteArray("J\xf6rg\xe9@caf\xe9.de");
    QTest::newRow("no @") << QByteArray("nothing here") << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // 120 a before the @; the result is the first 100 bytes, so the cut falls before the @.
    QTest::newRow("cut to 100") << QByteArray(120, 'a') + "@x.org" << QByteArray(100, 'a');
    // Control bytes end the scans: no address holds NUL, CR, LF or the like.
    QTest::newRow("NUL before") << QByteArray("a\0b@x.org", 9) << QByteArray("b@x.org");
    QTest::newRow("NUL after") << QByteArray("b@x.org\0junk", 12) << QByteArray("b@x.org");
    QTest::newRow("LF inside a line") << QByteArray("b@x\norg") << QByteArray("b@x");
    QTest::newRow("escape byte") << QByteArray("\x1b" "b@x.org") << QByteArray("b@x.org");
    QTest::newRow("DEL") << QByteArray("b@x.org\x7f") << QByteArray("b@x.org");
}

void TestExtraction::scanLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, address);
    QCOMPARE(Extraction::scanLine(line), address);
}

void TestExtraction::lineEnds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QByteArray>>("lines");

    const QList<QByteArray> abc{"a", "b", "c"};
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\nc\r\n") << abc;
    QTest::newRow("LF") << QByteArray("a\nb\nc\n") << abc;
    QTest::newRow("CR") << QByteArray("a\rb\rc\r") << abc;
    QTest::newRow("mixed, no end at the end") << QByteArray("a\r\nb\nc") << abc;
    QTest::newRow("empty lines stay") << QByteArray("a\r\n\r\n\n\rb")
                                      << QList<QByteArray>{"a", "", "", "", "b"};
    // LF then CR are two line ends with an empty line between them; only CR followed by LF counts
    // as one end.
    QTest::newRow("LF CR is two ends") << QByteArray("a\n\rb") << QList<QByteArray>{"a", "", "b"};
    // Byte 26 stops the reading: b is the last line, and c is never seen.
    QTest::newRow("byte 26 ends the text") << QByteArray("a\r\nb\x1a" "c\r\n") << QList<QByteArray>{"a", "b"};
    QTest::newRow("empty file") << QByteArray() << QList<QByteArray>{};
}

void TestExtraction::lineEnds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QByteArray>, lines);
    QCOMPARE(linesOf(bytes), lines);
}

void TestExtraction::lineEndAcrossChunks()
{
    // Lines and CR LF pairs cut by the reader's chunks of 1 MiB.
    for (const qsizetype at : {qsizetype(1 << 20) - 1, qsizetype(1 << 20) - 2, qsizetype(1 << 20) - 5}) {
        QByteArray bytes(at, 'x');
        bytes += "\r\nnext@line.org\r\nend";
        const QList<QByteArray> lines = linesOf(bytes);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0].size(), at);
        QCOMPARE(lines[1], QByteArray("next@line.org"));
        QCOMPARE(lines[2], QByteArray("end"));
    }
}

void TestExtraction::stopsWhenAsked()
{
    QBuffer buffer;
    buffer.setData("a\nb\nc\n");
    buffer.open(QIODevice::ReadOnly);
    QList<QByteArray> seen;
    Extraction::readLines(buffer, [&](QByteArrayView line) {
        seen << line.toByteArray();
        // The callback returns false after the second line, so c is never handed over.
        return seen.size() < 2;
    });
    QCOMPARE(seen, (QList<QByteArray>{"a", "b"}));
}

void TestExtraction::readErrorKeepsEarlierLines()
{
    // The last piece, thr, has no line end and the read fails after it, so it is never passed on
    // as a line.
    FailingDevice device("one@x.org\r\ntwo@y.org\r\nthr");
    // Unbuffered, so each read reaches readData directly.
    device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QList<QByteArray> seen;
    bool thrown = false;
    try {
        Extraction::readLines(device, [&](QByteArrayView line) {
            seen << line.toByteArray();
            return true;
        });
    } catch (const Extraction::ReadError &e) {
        thrown = true;
        // ReadError carries the device's error string.
        QCOMPARE(QByteArray(e.what()), QByteArray("Input/output error"));
    }
    QVERIFY(thrown);
    QCOMPARE(seen, (QList<QByteArray>{"one@x.org", "two@y.org"}));
}

// A line handed over in pieces yields what the whole line yields, wherever it is cut.
void TestExtraction::scannerTakesAnySplit_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("name and brackets") << QByteArray("Ann Lee <ann@example.com> more");
    QTest::newRow("second @") << QByteArray("x a@b@c.org");
    QTest::newRow("full stop at the end") << QByteArray("to a@x.org.");
    QTest::newRow("@ first") << QByteArray("@x.org a@y.org");
    QTest::newRow("stop before @") << QByteArray("name: @x.org");
    QTest::newRow("@ at the end") << QByteArray("mail a@");
    QTest::newRow("no @") << QByteArray("nothing, here");
    QTest::newRow("long left run") << QByteArray(130, 'a') + "@x.org";
    QTest::newRow("long right run") << "ab@" + QByteArray(130, 'x') + " tail";
    QTest::newRow("long run cut by a stop") << QByteArray(130, 'a') + " b@x.org";
}

void TestExtraction::scannerTakesAnySplit()
{
    QFETCH(QByteArray, line);
    const QByteArray whole = Extraction::scanLine(line);
    // Every first cut a, with second cuts b stepping by 7 from a, splits the line into three
    // pieces (empty ones included); each split must finish with the whole line's result.
    for (qsizetype a = 0; a <= line.size(); ++a) {
        for (qsizetype b = a; b <= line.size(); b += 7) {
            // A fresh scanner for each split, since finish ends one line.
            Extraction::LineScanner scanner;
            scanner.feed(QByteArrayView(line).first(a));
            scanner.feed(QByteArrayView(line).sliced(a, b - a));
            scanner.feed(QByteArrayView(line).sliced(b));
            QCOMPARE(scanner.finish(), whole);
        }
    }
}

// A line of several reads, with no end, comes in pieces no larger than a read, and its
// address is found across them.
void TestExtraction::longLineInBoundedPieces()
{
    // One read is 1 MiB.
    const qsizetype read = qsizetype(1) << 20;
    // 3 MiB minus 3 bytes of x, then @b.org and 1 MiB of y: one line of 4 MiB plus 3 bytes, with
    // no end, spread over several reads.
    QByteArray bytes(3 * read - 3, 'x');
    bytes += "@b.org" + QByteArray(read, 'y');
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    qsizetype largest = 0;
    qsizetype total = 0;
    int ends = 0;
    Extraction::LineScanner scanner;
    QByteArray address;
    // Each piece comes with a flag saying whether it ends the line; the scanner is fed every piece
    // and finished only when the flag is set.
    Extraction::readLinePieces(buffer, [&](QByteArrayView piece, bool endsLine) {
        largest = std::max(largest, piece.size());
        total += piece.size();
        scanner.feed(piece);
        if (endsLine) {
            ++ends;
            address = scanner.finish();
        }
        return true;
    });
    // No piece is larger than one read, all bytes arrive, the end of input ends the line once, and
    // the address is cut to its first 100 bytes, all x.
    QVERIFY(largest <= read);
    QCOMPARE(total, bytes.size());
    QCOMPARE(ends, 1);
    QCOMPARE(address, QByteArray(100, 'x'));
}

QTEST_GUILESS_MAIN(TestExtraction)
#include "tst_extraction.moc"
