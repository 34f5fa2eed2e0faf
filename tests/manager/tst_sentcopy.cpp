/*
 * Checks the byte rules for sent copies and recipient lists. It covers which characters are
 * stripped from a file name and how a subject and a copy number become a name. It also covers what
 * a written copy holds and how a typed To memo is normalized, turned into a comma-ended send list
 * and taken apart again. Each *_data function feeds rows to the test of the same name.
 * writesNewFilesOnly works in a QTemporaryDir, which removes its folder when it goes out of scope.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "manager/core/recipients.h"
#include "manager/core/sentcopy.h"

class TestSentCopy : public QObject
{
    Q_OBJECT

private slots:
    void strip_data()
    {
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("all nine") << QByteArray("a:b/c\\d*e?f\"g<h>i|j") << QByteArray("abcdefghij");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        // The literal is split after \x7f so that the d is not read as a further hex digit of the
        // escape.
        QTest::newRow("control bytes") << QByteArray("a\tb\r\nc\x01\x7f" "d") << QByteArray("abcd");
        QTest::newRow("8-bit kept") << QByteArray("Caf\xe9 \x80") << QByteArray("Caf\xe9 \x80");
        QTest::newRow("dots kept") << QByteArray("../..") << QByteArray("....");
    }
    void strip()
    {
        QFETCH(QByteArray, in);
        QFETCH(QByteArray, out);
        // StripInvalidFileChars edits its argument in place, so the fetched input itself is
        // compared afterwards.
        StripInvalidFileChars(in);
        QCOMPARE(in, out);
    }

    // The subject is cut to 27 bytes. A number n above zero is then appended, with its digits
    // taking the place of the tail: one digit leaves 26 subject bytes, two leave 25, and three or
    // more leave 24, so n = 1000 gives a 28-byte name. n = 0 adds no number, so an empty subject
    // gives just ".txt".
    void names_data()
    {
        QTest::addColumn<QByteArray>("subject");
        QTest::addColumn<int>("n");
        QTest::addColumn<QByteArray>("name");
        const QByteArray s39 = "abcdefghijklmnopqrstuvwxyz0123456789ABC";
        QTest::newRow("first") << s39 << 0 << QByteArray("abcdefghijklmnopqrstuvwxyz0.txt");
        QTest::newRow("1") << s39 << 1 << QByteArray("abcdefghijklmnopqrstuvwxyz1.txt");
        QTest::newRow("9") << s39 << 9 << QByteArray("abcdefghijklmnopqrstuvwxyz9.txt");
        QTest::newRow("10") << s39 << 10 << QByteArray("abcdefghijklmnopqrstuvwxy10.txt");
        QTest::newRow("99") << s39 << 99 << QByteArray("abcdefghijklmnopqrstuvwxy99.txt");
        QTest::newRow("100") << s39 << 100 << QByteArray("abcdefghijklmnopqrstuvwx100.txt");
        QTest::newRow("1000") << s39 << 1000 << QByteArray("abcdefghijklmnopqrstuvwx1000.txt");
        // "Re: a/b? " is 9 bytes, so the 27-byte cut keeps 18 bytes of s39. Stripping ':', '/' and
        // '?' afterwards leaves 24 bytes, which proves the cut happens before the strip.
        QTest::newRow("cut before strip") << QByteArray("Re: a/b? ") + s39 << 0
                                          << QByteArray("Re ab abcdefghijklmnopqr.txt");
        QTest::newRow("empty") << QByteArray() << 0 << QByteArray(".txt");
        QTest::newRow("empty 2") << QByteArray() << 2 << QByteArray("2.txt");
        QTest::newRow("line break") << QByteArray("a\r\nb") << 0 << QByteArray("ab.txt");
    }
    void names()
    {
        QFETCH(QByteArray, subject);
        QFETCH(int, n);
        QFETCH(QByteArray, name);
        QCOMPARE(SentCopy::name(subject, n), name);
    }

    // Copies of one subject never replace each other, and a name taken in another letter
    // case (or by a folder) counts as taken.
    void writesNewFilesOnly()
    {
        QTemporaryDir dir;
        const QByteArray subject = "October News: part 1/2";
        // lines puts Subject, Date, From and To first, then an empty line, then the body. write
        // ends every line with CRLF, the last included, and keeps the 0xE9 byte unchanged.
        const QByteArrayList lines =
            SentCopy::lines(subject, "15/12/2026 10:00:00", "me@x.test", "a@x.test, b@x.test,",
                            {"Dear all,", "", "Caf\xe9"});
        // The first copy takes number 0, so its name is the stripped subject alone: "October News:
        // part 1/2" loses ':' and '/'.
        const QString first = SentCopy::write(dir.path(), subject, lines);
        QCOMPARE(QFileInfo(first).fileName(), QString("October News part 12.txt"));
        QFile f(first);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("Subject: October News: part 1/2\r\n"
                                         "Date: 15/12/2026 10:00:00\r\nFrom: me@x.test\r\n"
                                         "To: a@x.test, b@x.test,\r\n\r\nDear all,\r\n\r\n"
                                         "Caf\xe9\r\n"));
        f.close();

        // A folder named in upper case as copy 1 still blocks number 1, so the next write moves on
        // to 2. The number follows the subject directly, giving "part 122".
        QVERIFY(QDir(dir.path()).mkdir("OCTOBER NEWS PART 121.TXT"));
        const QString second = SentCopy::write(dir.path(), subject, {"second"});
        QCOMPARE(QFileInfo(second).fileName(), QString("October News part 122.txt"));
        const QString third = SentCopy::write(dir.path(), subject, {"third"});
        QCOMPARE(QFileInfo(third).fileName(), QString("October News part 123.txt"));
        // Reading the first file again shows that the later writes did not replace it.
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith("Subject: October News"));

        // A target folder that does not exist makes write throw std::runtime_error instead of
        // returning a path.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 SentCopy::write(dir.filePath("missing"), subject, {"x"}));
    }

    void recipients_data()
    {
        // Commas and line breaks separate addresses, a run of separators with blanks between them
        // counts as one, and blank pieces are dropped. A single comma keeps the text on both sides
        // exactly as typed, blanks included, while a collapsed run is rejoined as ", ".
        QTest::addColumn<QByteArray>("memo");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::newRow("single commas as typed") << QByteArray("a@x, b@x,c@x ,d@x")
                                                << QByteArray("a@x, b@x,c@x ,d@x")
                                                << QByteArrayList{"a@x", " b@x", "c@x ", "d@x"};
        QTest::newRow("two commas are one separator") << QByteArray("a@x,, b@x, ,c@x")
                                                      << QByteArray("a@x, b@x, c@x")
                                                      << QByteArrayList{"a@x", " b@x", " c@x"};
        QTest::newRow("break then comma") << QByteArray("a@x\n,b@x\r\n ,\n c@x")
                                          << QByteArray("a@x, b@x, c@x")
                                          << QByteArrayList{"a@x", " b@x", " c@x"};
        QTest::newRow("commas and blanks at the ends") << QByteArray(" ,a@x, \n,")
                                                       << QByteArray("a@x")
                                                       << QByteArrayList{"a@x"};
        QTest::newRow("one per line") << QByteArray("a@x\nb@x\r\nc@x")
                                      << QByteArray("a@x, b@x, c@x")
                                      << QByteArrayList{"a@x", " b@x", " c@x"};
        QTest::newRow("run of breaks") << QByteArray("a@x\n\n\r\nb@x")
                                       << QByteArray("a@x, b@x")
                                       << QByteArrayList{"a@x", " b@x"};
        QTest::newRow("comma then breaks") << QByteArray("a@x,\r\nb@x, \n\nc@x")
                                           << QByteArray("a@x, b@x, c@x")
                                           << QByteArrayList{"a@x", " b@x", " c@x"};
        QTest::newRow("trailing and leading breaks") << QByteArray("\na@x\nb@x\n")
                                                     << QByteArray("a@x, b@x")
                                                     << QByteArrayList{"a@x", " b@x"};
        QTest::newRow("nothing but separators") << QByteArray(" ,\n, ") << QByteArray()
                                                << QByteArrayList{};
        QTest::newRow("blank line with spaces") << QByteArray("a@x\n  \nb@x")
                                                << QByteArray("a@x, b@x")
                                                << QByteArrayList{"a@x", " b@x"};
    }
    void recipients()
    {
        QFETCH(QByteArray, memo);
        QFETCH(QByteArray, to);
        QFETCH(QByteArrayList, pieces);
        // sendList is the normalized line plus one trailing comma, or empty when no address is
        // left. take splits that list at its commas and empties it, and each piece keeps its own
        // edge blanks.
        QCOMPARE(Recipients::normalizedTo(memo), to);
        QByteArray list = Recipients::sendList(memo);
        QCOMPARE(list, to.isEmpty() ? QByteArray() : to + ",");
        QCOMPARE(Recipients::take(list), pieces);
        QVERIFY(list.isEmpty());
    }
};

QTEST_MAIN(TestSentCopy)
#include "tst_sentcopy.moc"
