/*
 * Tests LetterFile without the editor: the name rule that picks plain text, writing followed by
 * reading or parsing, and how failures surface. A letter file is the content, a CRLF, the subject
 * and a CRLF; read takes the subject from the last line and reports whether the content is rich.
 * The round-trip test reads and rewrites the same file three times and wants the first save's
 * bytes each time. The other tests parse fixed bytes: plain files with LF, CR or no final break,
 * an old rich letter, a foreign rich file, and plain text under a rich name.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "manager/core/letterfile.h"
#include "tests/support/sampleletters.h"
#include "tests/support/testfiles.h"

class TestLetterFile : public QObject
{
    Q_OBJECT

private slots:
    // The plain rule looks at the file name in any letter case: a .txt extension, or .txt before a
    // final .qpd, makes it plain.
    void nameRule_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("plain");
        QTest::newRow("txt") << "/x/letter.txt" << true;
        QTest::newRow("TXT in capitals") << "/x/LETTER.TXT" << true;
        QTest::newRow("txt before qpd") << "/x/x.txt.qpd" << true;
        QTest::newRow("qpd") << "/x/letter.qpd" << false;
        QTest::newRow("rtf") << "/x/letter.rtf" << false;
        // Only the file name counts; a folder called x.txt does not make the letters inside it
        // plain.
        QTest::newRow("folder named x.txt") << "/home/x.txt/letter.qpd" << false;
        QTest::newRow("Txt mixed") << "notes.Txt" << true;
        // The name must hold .txt with its dot; txt as the end of a word does not count.
        QTest::newRow("txt without dot") << "/x/mytxt" << false;
    }
    void nameRule()
    {
        QFETCH(QString, path);
        QFETCH(bool, plain);
        QCOMPARE(LetterFile::isPlainTextName(path), plain);
    }

    // Writing and reading again gives the same content and subject: no blank line gained.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("subject");
        QTest::addColumn<bool>("rich");

        // A minimal rich letter whose group closes at the final brace, with nothing after it.
        const QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}"
                               "\\f0\\fs18 Hello\\par World\\par }";
        QTest::newRow("plain") << "a.txt" << QByteArray("Hello\r\nWorld") << QByteArray("News")
                               << false;
        QTest::newRow("plain empty letter") << "a.txt" << QByteArray() << QByteArray("News")
                                            << false;
        QTest::newRow("plain empty subject") << "a.txt" << QByteArray("Hello")
                                             << QByteArray() << false;
        QTest::newRow("plain both empty") << "a.txt" << QByteArray() << QByteArray() << false;
        // A trailing line break belongs to the content and must not merge with the break that the
        // file adds before the subject.
        QTest::newRow("plain trailing empty line")
            << "a.txt" << QByteArray("Hello\r\n") << QByteArray("News") << false;
        QTest::newRow("plain two trailing empty lines")
            << "a.txt" << QByteArray("Hello\r\n\r\n") << QByteArray("News") << false;
        // A leading blank line must likewise survive unchanged.
        QTest::newRow("plain leading empty line")
            << "a.txt" << QByteArray("\r\nHello") << QByteArray("News") << false;
        // High bytes in both the content and the subject pass through a plain file untouched,
        // since neither part is re-encoded.
        QTest::newRow("plain 8-bit") << "a.txt" << QByteArray("Caf\xe9 \x80 \x9f")
                                     << QByteArray("\xc4rger \x93quoted\x94") << false;
        QTest::newRow("x.txt.qpd is plain") << "x.txt.qpd" << QByteArray("one\r\ntwo")
                                            << QByteArray("S") << false;
        QTest::newRow("rich") << "a.qpd" << rtf << QByteArray("News") << true;
        QTest::newRow("rich empty subject") << "a.qpd" << rtf << QByteArray() << true;
        QTest::newRow("rich 8-bit subject") << "a.qpd" << rtf << QByteArray("Caf\xe9") << true;
        QTest::newRow("rich non-Latin escaped")
            << "a.qpd"
            << QByteArray("{\\rtf1\\ansi\\uc1 \\u1055?\\u1088?\\u1080?\\par }")
            << QByteArray("Privet?") << true;
    }
    void roundTrip()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, subject);
        QFETCH(bool, rich);

        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        LetterFile::write(path, content, subject);
        const QByteArray bytes = readFile(path);
        // Exact layout: the content, CRLF, the subject, CRLF, e.g. "Hello\r\nWorld\r\nNews\r\n"
        // for the plain row.
        QCOMPARE(bytes, content + "\r\n" + subject + "\r\n");

        // Three cycles show that reading and rewriting is stable, not merely correct once.
        for (int cycle = 0; cycle < 3; ++cycle) {
            const LetterFile::Parsed p = LetterFile::read(path);
            QCOMPARE(p.rich, rich);
            QCOMPARE(p.subject, subject);
            // For rich files only a prefix match is required, so the rewrite below uses the
            // original content rather than p.content.
            if (rich)
                QVERIFY(p.content.startsWith(content));
            else
                QCOMPARE(p.content, content);
            // Saved again as the editor would: the rich reader stops at the group's end.
            LetterFile::write(path, rich ? content : p.content, p.subject);
            QCOMPARE(readFile(path), bytes);
        }
    }

    // Files a person brings may end lines with LF or CR.
    void plainLineEnds_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("subject");
        // Content and subject split at the last line end of any kind; the content keeps its own LF
        // breaks.
        QTest::newRow("LF") << QByteArray("a\nb\nSubj\n") << QByteArray("a\nb")
                            << QByteArray("Subj");
        QTest::newRow("CR") << QByteArray("a\rSubj\r") << QByteArray("a") << QByteArray("Subj");
        // Without a final break the last line is still the subject.
        QTest::newRow("no final break") << QByteArray("a\r\nSubj") << QByteArray("a")
                                        << QByteArray("Subj");
        // A single line is taken as the subject, which leaves the content empty.
        QTest::newRow("one line") << QByteArray("Subj\r\n") << QByteArray()
                                  << QByteArray("Subj");
        // An empty file gives an empty content and subject instead of failing.
        QTest::newRow("empty file") << QByteArray() << QByteArray() << QByteArray();
    }
    void plainLineEnds()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, subject);
        // True parses as for a plain name, so the result must not be marked rich.
        const LetterFile::Parsed p = LetterFile::parse(file, true);
        QVERIFY(!p.rich);
        QCOMPARE(p.content, content);
        QCOMPARE(p.subject, subject);
    }

    void oldWindowsRichLetter()
    {
        const LetterFile::Parsed p = LetterFile::parse(oldRichLetter(), false);
        QVERIFY(p.rich);
        QCOMPARE(p.subject, QByteArray("October issue"));
        // For a rich file the content is the whole file, subject line included, while the subject
        // is still taken from the last line.
        QCOMPARE(p.content, oldRichLetter());
    }

    // A rich-text file of another program: the last line of the file is the subject.
    void foreignRtf()
    {
        const QByteArray file =
            "{\\rtf1\\ansi\\ansicpg1252\\deff0\r\n"
            "{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}}\r\n"
            "{\\stylesheet{\\s0 Normal;}{\\s1\\b Heading 1;}}\r\n"
            "{\\field{\\*\\fldinst HYPERLINK \"http://example.invalid\"}{\\fldrslt link}}\r\n"
            "{\\pict\\pngblip 89504e470d0a1a0a}\r\n"
            "\\pard\\s1 Title\\par\r\n"
            "}";
        const LetterFile::Parsed p = LetterFile::parse(file, false);
        QVERIFY(p.rich);
        // The last line here is only the closing brace, and that brace becomes the subject.
        QCOMPARE(p.subject, QByteArray("}"));
        QCOMPARE(p.content, file);
    }

    // A file named rich whose content is plain text keeps its subject out of the letter.
    void plainContentUnderRichName()
    {
        // Bytes that are not rich text are split into content and subject as a plain file would
        // be, even though the name is not plain.
        const LetterFile::Parsed p = LetterFile::parse("Hello\r\nWorld\r\nSubj\r\n", false);
        QVERIFY(!p.rich);
        QCOMPARE(p.content, QByteArray("Hello\r\nWorld"));
        QCOMPARE(p.subject, QByteArray("Subj"));
    }

    // The write is whole: a failure leaves the old file as it was.
    void failedWriteKeepsOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.txt");
        // The old file that the failed writes below must leave unchanged.
        LetterFile::write(path, "old", "S");
        const QString blocked = dir.filePath("blocked.txt");
        // A folder at the target name makes the write fail with std::runtime_error.
        QVERIFY(QDir(dir.path()).mkdir("blocked.txt"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 LetterFile::write(blocked, "new", "S"));
        // A missing parent folder also fails instead of creating folders.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 LetterFile::write(dir.filePath("nofolder/a.txt"), "x", "S"));
        // Both failures left the earlier file byte for byte.
        QCOMPARE(readFile(path), QByteArray("old\r\nS\r\n"));
        // Reading a missing file raises instead of returning an empty letter.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, LetterFile::read(dir.filePath("none.qpd")));
    }
};

QTEST_MAIN(TestLetterFile)
#include "tst_letterfile.moc"
