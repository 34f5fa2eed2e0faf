/*
 * Checks Digest's parts one at a time: readTextLines splits a file into lines, listFraming and
 * generalFraming choose the header, signature and footer files, compile lays out the message
 * around the letter, and breakLine splits lines that are too long. initTestCase writes the fixture
 * files once into a temporary folder, each with a different kind of line end, and the data slots
 * build the expected lines from them. compile's output is compared line by line, both for sending
 * and for the preview.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "manager/core/digest.h"

class TestDigest : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the files written in initTestCase stay for every slot
    // and are removed when it ends.
    QTemporaryDir m_dir;
    QString m_header, m_sig, m_footer, m_gHeader, m_gSig, m_gFooter, m_empty;

    // Overwrites name in the temporary folder and returns its full path; if the file cannot be
    // opened, qFatal ends the whole run instead of failing a single row.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        f.write(bytes);
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_header = writeFile("header.txt", "LH1\r\nLH2\r\n");
        m_sig = writeFile("sig.txt", "LS1\n");              // Linux line ends
        m_footer = writeFile("footer.txt", "LF1\rLF2");      // CR, no final break
        m_gHeader = writeFile("gheader.txt", "GH1\r\n");
        // An empty line between GS1 and GS3 checks that empty lines inside a part are kept.
        m_gSig = writeFile("gsig.txt", "GS1\r\n\r\nGS3\r\n");
        m_gFooter = writeFile("gfooter.txt", "GF1\r\n");
        // An existing file with no bytes, as opposed to a path that is missing.
        m_empty = writeFile("empty.txt", QByteArray());
    }

    void readTextLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArrayList>("lines");
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QByteArrayList{"a", "b"};
        QTest::newRow("LF") << QByteArray("a\nb\n") << QByteArrayList{"a", "b"};
        QTest::newRow("CR") << QByteArray("a\rb\r") << QByteArrayList{"a", "b"};
        // CR LF, then LF, then CR, then a last line with no break: four lines, the second one
        // empty.
        QTest::newRow("mixed, no final") << QByteArray("a\r\n\nb\rc")
                                         << QByteArrayList{"a", "", "b", "c"};
        // No bytes give no lines, but a lone break gives one empty line.
        QTest::newRow("empty") << QByteArray() << QByteArrayList{};
        QTest::newRow("one break") << QByteArray("\r\n") << QByteArrayList{""};
        // Bytes above 127 pass through unchanged; no text decoding happens.
        QTest::newRow("8-bit") << QByteArray("\xe9\x80\r\n") << QByteArrayList{"\xe9\x80"};
    }
    void readTextLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArrayList, lines);
        QCOMPARE(Digest::readTextLines(writeFile("read.txt", bytes)), lines);
    }

    // Every combination of the three parts, by the list's digits and by the general flags.
    void combinations_data()
    {
        QTest::addColumn<bool>("listMode");
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<bool>("gHeader");
        QTest::addColumn<bool>("gSig");
        QTest::addColumn<bool>("gFooter");
        QTest::addColumn<QByteArrayList>("expected");

        const QByteArrayList letter{"Dear all,", "", "News."};
        // Builds the expected message: each present part is followed by one empty line, the letter
        // always is, and an absent part leaves nothing, not even its empty line.
        const auto body = [&](const QByteArrayList &h, const QByteArrayList &s,
                              const QByteArrayList &f) {
            QByteArrayList out;
            if (!h.isEmpty())
                out << h << QByteArray();
            out << letter << QByteArray();
            if (!s.isEmpty())
                out << s << QByteArray();
            if (!f.isEmpty())
                out << f << QByteArray();
            return out;
        };
        const QByteArrayList lh{"LH1", "LH2"}, ls{"LS1"}, lf{"LF1", "LF2"};
        const QByteArrayList gh{"GH1"}, gs{"GS1", "", "GS3"}, gf{"GF1"};

        // The three low bits of bits switch header, signature and footer, so the 8 values cover
        // every combination.
        for (int bits = 0; bits < 8; ++bits) {
            const bool h = bits & 1, s = bits & 2, f = bits & 4;
            // Every option string holds 4; the footer's 2 goes before it, and the signature's 3
            // and header's 1 after it. For example, bits 7 gives "2431" and bits 5 gives "241", so
            // only which digits appear decides the result.
            QByteArray options = "4";
            if (f)
                options.prepend('2');
            if (s)
                options.append('3');
            if (h)
                options.append('1');
            // List mode: the list's digits count, the general flags (all on) do not.
            QTest::addRow("list %s", options.constData())
                << true << options << true << true << true
                << body(h ? lh : QByteArrayList{}, s ? ls : QByteArrayList{},
                        f ? lf : QByteArrayList{});
            // General mode: the flags count, the list's digits (all present) do not.
            QTest::addRow("general h%d s%d f%d", h, s, f)
                << false << QByteArray("1234") << h << s << f
                << body(h ? gh : QByteArrayList{}, s ? gs : QByteArrayList{},
                        f ? gf : QByteArrayList{});
        }
    }
    void combinations()
    {
        QFETCH(bool, listMode);
        QFETCH(QByteArray, options);
        QFETCH(bool, gHeader);
        QFETCH(bool, gSig);
        QFETCH(bool, gFooter);
        QFETCH(QByteArrayList, expected);

        // listMode picks listFraming, which reads the option digits with the list's three files;
        // otherwise generalFraming takes the three flags with the general files.
        const Digest::Framing framing =
            listMode ? Digest::listFraming(options, m_header, m_sig, m_footer)
                     : Digest::generalFraming(gHeader, m_gHeader, gSig, m_gSig, gFooter,
                                              m_gFooter);
        const QByteArrayList letter{"Dear all,", "", "News."};
        // For sending, compile puts no Subject line before the message.
        QCOMPARE(Digest::compile(true, "Subj", letter, framing), expected);

        // The preview is the same message after the Subject line and an empty line.
        QByteArrayList preview{"Subject: Subj", ""};
        preview += expected;
        QCOMPARE(Digest::compile(false, "Subj", letter, framing), preview);
    }

    void edgeCases_data()
    {
        QTest::addColumn<bool>("forSending");
        QTest::addColumn<QByteArray>("subject");
        QTest::addColumn<QByteArrayList>("letter");
        QTest::addColumn<QString>("headerFile");
        QTest::addColumn<QString>("footerFile");
        QTest::addColumn<QByteArrayList>("expected");

        // A path in the temporary folder that is never written.
        const QString missing = m_dir.filePath("deleted.txt");
        // Even with an empty subject, the preview keeps "Subject: " with its blank, then the empty
        // line, the letter and the letter's empty line.
        QTest::newRow("preview, empty subject")
            << false << QByteArray() << QByteArrayList{"x"} << QString() << QString()
            << QByteArrayList{"Subject: ", "", "x", ""};
        // An empty letter still gets its empty line after it: GH1, its empty line, the letter's
        // empty line, then GF1 and its empty line.
        QTest::newRow("empty letter, header and footer")
            << true << QByteArray("S") << QByteArrayList{} << m_gHeader << m_gFooter
            << QByteArrayList{"GH1", "", "", "GF1", ""};
        // A missing file, an empty name and a folder all give no part and no empty line, whereas
        // readTextLines throws on a missing file (see missingFileRaises).
        QTest::newRow("deleted header file leaves no trace")
            << true << QByteArray("S") << QByteArrayList{"x"} << missing << QString()
            << QByteArrayList{"x", ""};
        QTest::newRow("empty name") << true << QByteArray("S") << QByteArrayList{"x"}
                                    << QString() << QString() << QByteArrayList{"x", ""};
        QTest::newRow("folder in place of a file")
            << true << QByteArray("S") << QByteArrayList{"x"} << m_dir.path() << QString()
            << QByteArrayList{"x", ""};
        // An existing empty file counts as a part with no lines, so it still adds the empty line
        // that follows a part.
        QTest::newRow("empty file adds its empty line")
            << true << QByteArray("S") << QByteArrayList{"x"} << m_empty << QString()
            << QByteArrayList{"", "x", ""};
        // A line feed inside a letter line ends that line there: the text after it is dropped, not
        // turned into a new line.
        QTest::newRow("line feed inside a letter line")
            << true << QByteArray("S") << QByteArrayList{"before\nafter", "next"} << QString()
            << QString() << QByteArrayList{"before", "next", ""};
        // 1201 bytes (600 a, a blank, 600 b); the break comes after the blank, so the blank stays
        // at the end of the first piece.
        const QByteArray para = QByteArray(600, 'a') + ' ' + QByteArray(600, 'b');
        QTest::newRow("long paragraph broken after its blank")
            << true << QByteArray("S") << QByteArrayList{para, "next"} << QString() << QString()
            << QByteArrayList{QByteArray(600, 'a') + ' ', QByteArray(600, 'b'), "next", ""};
        // A 1000-byte header line with no blank is split at the limit into 998 bytes and 2 bytes.
        QTest::newRow("long header line broken too")
            << true << QByteArray("S") << QByteArrayList{"x"}
            << writeFile("longheader.txt", QByteArray(1000, 'h') + "\r\n") << QString()
            << QByteArrayList{QByteArray(998, 'h'), "hh", "", "x", ""};
        // The explicit length of 13 keeps the NULs, and the literal is split after \x0b so that c
        // is not read as a further hex digit. NULs are dropped, so the line holding only a NUL
        // becomes an empty line.
        QTest::newRow("zero bytes left out, other control bytes kept")
            << true << QByteArray("S") << QByteArrayList{"x"}
            << writeFile("control.txt", QByteArray("a\0b\x0b" "c\x0c\x01\x1b\r\n\0\r\n", 13))
            << QString()
            << QByteArrayList{"ab\x0b" "c\x0c\x01\x1b", "", "", "x", ""};
        // The subject is kept as typed: its leading and trailing blanks survive, and its leading
        // blank follows the one after "Subject:".
        QTest::newRow("subject as typed, 8-bit")
            << false << QByteArray(" Caf\xe9 ") << QByteArrayList{} << QString() << QString()
            << QByteArrayList{"Subject:  Caf\xe9 ", "", ""};
    }
    void edgeCases()
    {
        QFETCH(bool, forSending);
        QFETCH(QByteArray, subject);
        QFETCH(QByteArrayList, letter);
        QFETCH(QString, headerFile);
        QFETCH(QString, footerFile);
        QFETCH(QByteArrayList, expected);
        // Header and footer are always on and the signature always off, so each row varies only
        // the two files.
        const Digest::Framing framing =
            Digest::generalFraming(true, headerFile, false, m_gSig, true, footerFile);
        QCOMPARE(Digest::compile(forSending, subject, letter, framing), expected);
    }

    // Joined again the pieces give the line; none is longer than the limit.
    void breakLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArrayList>("pieces");
        // 998 bytes is the limit: a line of that size stays whole, and one byte more is split at
        // the limit.
        const QByteArray a998(998, 'a');
        QTest::newRow("998 bytes stay whole") << a998 << QByteArrayList{a998};
        QTest::newRow("999 bytes without a blank: at the limit")
            << a998 + 'b' << QByteArrayList{a998, "b"};
        // Both blanks lie within the limit, so the break comes after the later one: a first piece
        // of 902 bytes and 200 c left over.
        QTest::newRow("at the last blank before the limit")
            << QByteArray(500, 'a') + " " + QByteArray(400, 'b') + " " + QByteArray(200, 'c')
            << QByteArrayList{QByteArray(500, 'a') + " " + QByteArray(400, 'b') + " ",
                              QByteArray(200, 'c')};
        // The second blank is at index 998, past the last allowed index 997, so the break comes
        // after the first blank: 11 bytes, then the remaining 989 bytes, which fit.
        QTest::newRow("blank just past the limit does not count")
            << QByteArray(10, 'a') + " " + QByteArray(987, 'b') + " x"
            << QByteArrayList{QByteArray(10, 'a') + " ", QByteArray(987, 'b') + " x"};
        // The blank at index 997 is the 998th byte; a blank right at the limit still counts as a
        // break point.
        QTest::newRow("a blank as the limit's last byte")
            << QByteArray(997, 'a') + " bc" << QByteArrayList{QByteArray(997, 'a') + " ", "bc"};
        QTest::newRow("tab is a blank") << QByteArray(600, 'a') + "\t" + QByteArray(600, 'b')
                                        << QByteArrayList{QByteArray(600, 'a') + "\t",
                                                          QByteArray(600, 'b')};
        // 600 words of 5 bytes make 3000 bytes; each full piece holds 199 words (995 bytes),
        // because 200 words would be 1000, and the last piece holds the 3 words left over.
        QTest::newRow("3000 bytes of words")
            << QByteArray("word ").repeated(600)
            << QByteArrayList{QByteArray("word ").repeated(199), QByteArray("word ").repeated(199),
                              QByteArray("word ").repeated(199), QByteArray("word ").repeated(3)};
        // A line starting with a dot is split like any other, and no byte is added to it.
        QTest::newRow("leading dot kept") << "." + a998 << QByteArrayList{"." + QByteArray(997, 'a'), "a"};
    }
    void breakLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArrayList, pieces);
        // Besides matching the expected pieces exactly, the pieces must join back into the line
        // and each must fit MaxLineBytes.
        const QByteArrayList got = Digest::breakLine(line);
        QCOMPARE(got, pieces);
        QCOMPARE(got.join(), line);
        for (const QByteArray &piece : got)
            QVERIFY(piece.size() <= Digest::MaxLineBytes);
    }

    void missingFileRaises()
    {
        // Unlike the framing paths in edgeCases, reading a file that does not exist throws
        // std::runtime_error.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 Digest::readTextLines(m_dir.filePath("none.txt")));
    }
};

QTEST_MAIN(TestDigest)
#include "tst_digest.moc"
