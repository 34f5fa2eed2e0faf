/*
 * Checks that letters passed through TRichEdit and saved or opened by LetterFile keep their text,
 * subject and bytes. The round-trip test saves once, then reopens the file twice into a fresh
 * editor. Each time it compares the text and subject, checks that bold survives in rich files, and
 * saves again, requiring the bytes of the first save. The two other tests parse fixed rich-text
 * input directly and check what the editor shows and which line becomes the subject.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "manager/core/letterfile.h"
#include "platform/richedit.h"
#include "tests/support/sampleletters.h"
#include "tests/support/testfiles.h"

// Letter files through the rich editor, as the window saves and opens them.
class TestLetterEditor : public QObject
{
    Q_OBJECT

private slots:
    // Through the editor as the window does it: save, open, save again gives the same
    // bytes, the same text and the same subject.
    void editorRoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("reread"); // the text as it comes back
        // CRLF line ends, an accented letter and the euro sign; every row using this text expects
        // it back unchanged, in the plain file as well as the rich one.
        const QString text = QStringLiteral("Dear all,\r\n\r\nCaf\u00e9 \u20ac news");
        QTest::newRow("rich") << "a.qpd" << text << "October" << text;
        QTest::newRow("plain") << "a.txt" << text << "October" << text;
        // By the name rule tested with LetterFile, this name counts as plain even though it ends
        // in .qpd, so the plain path must round-trip here.
        QTest::newRow("x.txt.qpd") << "x.txt.qpd" << text << "S" << text;
        // The file puts its own break before the subject, so a letter ending in CRLF must come
        // back with exactly one trailing CRLF, neither lost nor doubled.
        QTest::newRow("rich trailing empty line") << "a.qpd" << "One\r\n" << "S" << "One\r\n";
        QTest::newRow("plain trailing empty line") << "a.txt" << "One\r\n" << "S" << "One\r\n";
        QTest::newRow("rich empty letter") << "a.qpd" << "" << "S" << "";
        QTest::newRow("plain empty letter") << "a.txt" << "" << "S" << "";
        QTest::newRow("rich empty subject") << "a.qpd" << "x" << "" << "x";
        QTest::newRow("plain empty subject") << "a.txt" << "x" << "" << "x";
        // Rich text keeps any character; a plain file holds the code page only.
        QTest::newRow("rich non-Latin") << "a.qpd" << QStringLiteral("\u041f\u0440\u0438")
                                        << "S" << QStringLiteral("\u041f\u0440\u0438");
        // Each Cyrillic letter comes back as one question mark, three in all.
        QTest::newRow("plain non-Latin") << "a.txt" << QStringLiteral("\u041f\u0440\u0438")
                                         << "S" << "???";
    }
    void editorRoundTrip()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, subject);
        QFETCH(QString, reread);

        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        TRichEdit editor;
        editor.SetText(text);
        // An empty text has nothing to select, so formatting is skipped and the bold check below
        // is skipped with it.
        if (!text.isEmpty()) {
            // Bold red on the first three characters gives the rich file formatting to keep; a
            // position inside this run is read back after reopening.
            editor.SetSel(0, 3);
            QFont bold(QStringLiteral("Times New Roman"), 12);
            bold.setBold(true);
            editor.SetSelFont(bold, Qt::red);
        }
        // The editor writes plain text or rich text according to the file name, as the window does
        // before saving.
        editor.SetPlainText(LetterFile::isPlainTextName(path));
        // The subject is stored as 8-bit bytes, so it is converted with toLatin1 here and back
        // with fromLatin1 when compared.
        LetterFile::write(path, editor.Lines().SaveToBytes(), subject.toLatin1());
        // The bytes of this first save are the reference that every later save must match.
        const QByteArray bytes = readFile(path);

        // A second pass catches changes that only appear once the program reopens a file it
        // rewrote itself.
        for (int cycle = 0; cycle < 2; ++cycle) {
            const LetterFile::Parsed p = LetterFile::read(path);
            TRichEdit opened;
            // The editor is opened in rich mode whatever the name, so LoadFromBytes must also show
            // plain-file bytes as their text.
            opened.SetPlainText(false);
            opened.Lines().LoadFromBytes(p.content);
            QCOMPARE(opened.Text(), reread);
            QCOMPARE(QString::fromLatin1(p.subject), subject);
            if (!LetterFile::isPlainTextName(path) && !text.isEmpty()) {
                // Position 1 lies inside the first three characters that were made bold.
                opened.SetSel(1, 1);
                QVERIFY(opened.SelFont().bold());
            }
            // Switching back to the file's own kind before saving makes a plain file be written as
            // plain text again.
            opened.SetPlainText(LetterFile::isPlainTextName(path));
            LetterFile::write(path, opened.Lines().SaveToBytes(), p.subject);
            QCOMPARE(readFile(path), bytes);
        }
    }

    void editorReadsOldWindowsLetter()
    {
        // The false argument parses as for a rich name; the plain line-end tests pass true.
        const LetterFile::Parsed p = LetterFile::parse(oldRichLetter(), false);
        TRichEdit editor;
        editor.Lines().LoadFromBytes(p.content);
        QCOMPARE(editor.Text(), QStringLiteral("Dear reader,\r\n\r\nCaf\u00e9 news"));
        QCOMPARE(p.subject, QByteArray("October issue"));
    }

    void editorReadsForeignRtf()
    {
        // Rich text from another program, with a style sheet, a generator group, a hyperlink field
        // and a picture; the editor must show only the body text.
        const QByteArray file =
            "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}}\r\n"
            "{\\stylesheet{\\s0 Normal;}{\\s1\\b Heading 1;}}\r\n"
            "{\\*\\generator Other 1.0;}\r\n"
            "\\pard\\s1 Title\\par\r\n"
            "{\\field{\\*\\fldinst HYPERLINK \"http://x.invalid\"}{\\fldrslt link}}\\par\r\n"
            "{\\pict\\pngblip 89504e470d0a1a0a}\\par\r\n"
            "}\r\n";
        const LetterFile::Parsed p = LetterFile::parse(file, false);
        TRichEdit editor;
        editor.Lines().LoadFromBytes(p.content);
        const QString text = editor.Text();
        // The text must start with Title, so no style name, picture data or generator name may
        // come before it.
        QVERIFY2(text.startsWith(QStringLiteral("Title")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("Heading")));
        QVERIFY(!text.contains(QStringLiteral("89504e")));
        QVERIFY(!text.contains(QStringLiteral("Other")));
        // The subject is the file's last line, which here is the closing brace.
        QCOMPARE(p.subject, QByteArray("}"));
    }
};

// QTEST_MAIN supplies the application object before any TRichEdit is created.
QTEST_MAIN(TestLetterEditor)
#include "tst_lettereditor.moc"
