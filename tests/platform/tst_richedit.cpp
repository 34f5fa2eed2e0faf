/*
 * Tests TRichEdit, an editor over a QTextDocument that shows its text through a Lines/Text
 * interface in which every break is CR LF. The helper play drives edits from short scripts, and
 * linesOf and visible turn results into comparable strings. The tests cover how lines are counted,
 * selection offsets that count CR LF as two characters, and the mapping between text and document
 * positions. They also cover OnChange and Modified, plain and RTF load and save, file errors, the
 * paragraph length limit, the clipboard, fonts, search, and texts long enough to be loaded, laid
 * out and saved while the event loop keeps running.
 */
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>
#include <QTimer>

#include "platform/codepage.h"
#include "platform/richedit.h"
#include "tests/support/testfiles.h"

namespace {

// Runs a small script on the editor: "T:x" SetText, "A:x" Lines.Add, "L:x" Lines.SetText,
// "D:n" Lines.Delete, "I:n:x" Lines.Insert, "P:n:x" Lines.Put, "C" Clear,
// "S:a:b:x" select a..b and replace it with x. "\n" in x is CR LF.
void play(TRichEdit &re, const QStringList &script)
{
    for (const QString &step : script) {
        // Splitting on ':' gives the fields. arg(i) rejoins everything from field i, so the
        // inserted text may itself contain colons.
        const QStringList p = step.split(':');
        auto arg = [&](int i) { return p.mid(i).join(':').replace("\n", "\r\n"); };
        // The operation is the step's first character; arguments start at field 1.
        const QChar op = step.at(0);
        if (op == 'T')
            re.SetText(arg(1));
        else if (op == 'A')
            re.Lines().Add(arg(1));
        else if (op == 'L')
            re.Lines().SetText(arg(1));
        else if (op == 'D')
            re.Lines().Delete(p.at(1).toInt());
        else if (op == 'I')
            re.Lines().Insert(p.at(1).toInt(), arg(2));
        else if (op == 'P')
            re.Lines().Put(p.at(1).toInt(), arg(2));
        else if (op == 'C')
            re.Clear();
        else if (op == 'S') {
            // The selection is set first so that SetSelText replaces exactly the range a..b.
            re.SetSel(p.at(1).toInt(), p.at(2).toInt());
            re.SetSelText(arg(3));
        }
    }
}

QString linesOf(const TRichEdit &re)
{
    QStringList out;
    // Lines are joined with '|' so that empty lines show as "||" in failure messages.
    for (int i = 0; i < re.Lines().Count(); ++i)
        out << re.Lines()[i];
    return out.join('|');
}

QString visible(QString s)
{
    // CR and LF are spelled out so a mismatch in line endings is readable in the test output.
    return s.replace("\r", "<CR>").replace("\n", "<LF>");
}

} // namespace

class TestRichEdit : public QObject
{
    Q_OBJECT
private slots:
    void linesRule_data();
    void linesRule();
    void selection_data();
    void selection();
    void positionsMapBothWays();
    void modifiedAndChange();
    void typingKeepsLinesParagraphs();
    void loadSave_data();
    void loadSave();
    void richFile();
    void fileErrors();
    void onlyRegularFilesLoad_data();
    void onlyRegularFilesLoad();
    void longParagraphRefused_data();
    void longParagraphRefused();
    void clipboard();
    void selectionFont();
    void findText();
    void largeTexts_data();
    void largeTexts();
    void largeTextLayout();
    void largeSave();
};

void TestRichEdit::linesRule_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("text");      // Text, "\n" standing for CR LF
    QTest::addColumn<QString>("linesText"); // Lines.Text

    QTest::newRow("empty editor") << QStringList{} << 0 << "" << "" << "";
    // Text keeps the missing final break, but Lines.Text ends every line, the last one included,
    // with CR LF.
    QTest::newRow("one line without break") << QStringList{"T:a"} << 1 << "a" << "a" << "a\n";
    QTest::newRow("trailing break is not a line")
        << QStringList{"T:a\n"} << 1 << "a" << "a\n" << "a\n";
    QTest::newRow("trailing empty line counts once")
        << QStringList{"T:a\n\n"} << 2 << "a|" << "a\n\n" << "a\n\n";
    QTest::newRow("only a break") << QStringList{"T:\n"} << 1 << "" << "\n" << "\n";
    // A lone CR and a lone LF each end a line and come back as CR LF in Text.
    QTest::newRow("LF and CR end lines too")
        << QStringList{"T:a\rb\nc"} << 3 << "a|b|c" << "a\nb\nc" << "a\nb\nc\n";
    // U+2028 and the vertical tab 0x0B split lines in the same way.
    QTest::newRow("soft breaks become lines")
        << QStringList{QString("T:a") + QChar::LineSeparator + "b" + QChar(0x0B) + "c"} << 3
        << "a|b|c" << "a\nb\nc" << "a\nb\nc\n";
    QTest::newRow("add to empty editor")
        << QStringList{"A:x", "A:y"} << 2 << "x|y" << "x\ny\n" << "x\ny\n";
    QTest::newRow("add after a line without break")
        << QStringList{"T:abc", "A:y"} << 2 << "abc|y" << "abc\ny" << "abc\ny\n";
    QTest::newRow("add after an empty last line")
        << QStringList{"T:a\n\n", "A:y"} << 3 << "a||y" << "a\n\ny\n" << "a\n\ny\n";
    QTest::newRow("add empty lines")
        << QStringList{"A:", "A:", "A:z"} << 3 << "||z" << "\n\nz\n" << "\n\nz\n";
    QTest::newRow("add with a break inside")
        << QStringList{"A:p\nq"} << 2 << "p|q" << "p\nq\n" << "p\nq\n";
    QTest::newRow("lines text")
        << QStringList{"L:a\nb\rc"} << 3 << "a|b|c" << "a\nb\nc\n" << "a\nb\nc\n";
    // Setting empty Lines text empties the editor entirely: zero lines.
    QTest::newRow("lines text empty") << QStringList{"T:x", "L:"} << 0 << "" << "" << "";
    QTest::newRow("lines text keeps inner empty lines")
        << QStringList{"L:\n\na\n"} << 3 << "||a" << "\n\na\n" << "\n\na\n";
    QTest::newRow("delete the subject line")
        << QStringList{"T:body\nsubject\n", "D:1"} << 1 << "body" << "body\n" << "body\n";
    QTest::newRow("delete last line without break")
        << QStringList{"T:a\nb", "D:1"} << 1 << "a" << "a\n" << "a\n";
    QTest::newRow("delete first line") << QStringList{"T:a\nb", "D:0"} << 1 << "b" << "b" << "b\n";
    // Indices past the end and negative indices are ignored.
    QTest::newRow("delete out of range") << QStringList{"T:a", "D:5", "D:-1"} << 1 << "a" << "a"
                                         << "a\n";
    QTest::newRow("insert before") << QStringList{"T:a", "I:0:z"} << 2 << "z|a" << "z\na"
                                   << "z\na\n";
    // Inserting at index Count appends, and like Add after an unbroken line it adds no trailing
    // break.
    QTest::newRow("insert after the last line")
        << QStringList{"T:a", "I:1:z"} << 2 << "a|z" << "a\nz" << "a\nz\n";
    // An index greater than Count is ignored.
    QTest::newRow("insert far beyond") << QStringList{"T:a", "I:7:z"} << 1 << "a" << "a"
                                       << "a\n";
    QTest::newRow("put") << QStringList{"T:a\nb", "P:0:Q"} << 2 << "Q|b" << "Q\nb" << "Q\nb\n";
    QTest::newRow("clear") << QStringList{"T:a\nb", "C"} << 0 << "" << "" << "";
}

void TestRichEdit::linesRule()
{
    QFETCH(QStringList, script);
    QFETCH(int, count);
    QFETCH(QString, lines);
    QFETCH(QString, text);
    QFETCH(QString, linesText);

    TRichEdit re;
    play(re, script);
    QCOMPARE(re.Lines().Count(), count);
    QCOMPARE(linesOf(re), lines);
    // The expected text is written with "\n" and converted to CR LF before comparing.
    QCOMPARE(visible(re.Text()), visible(text.replace("\n", "\r\n")));
    QCOMPARE(visible(re.Lines().Text()), visible(linesText.replace("\n", "\r\n")));
    // TextLength counts each CR LF as two characters, like Text.
    QCOMPARE(re.TextLength(), re.Text().size());
    // Indexing at Count returns an empty string rather than failing.
    QCOMPARE(re.Lines()[count], QString()); // beyond the lines
    QVERIFY(!re.Text().contains(QChar::LineSeparator));
}

void TestRichEdit::selection_data()
{
    // "ab" CR LF "cd" CR LF CR LF "ef": a0 b1 CR2 LF3 c4 d5 CR6 LF7 CR8 LF9 e10 f11
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("selText");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");

    QTest::newRow("second line") << 4 << 6 << "cd" << 4 << 2;
    QTest::newRow("across a break") << 1 << 5 << "b\r\nc" << 1 << 4;
    QTest::newRow("an empty line") << 6 << 10 << "\r\n\r\n" << 6 << 4;
    // A selection given backwards is reported from its lower end.
    QTest::newRow("backwards") << 6 << 4 << "cd" << 4 << 2;
    // Offset 3 lies between CR and LF; the caret lands on the CR at 2.
    QTest::newRow("inside a CR LF") << 3 << 3 << "" << 2 << 0;
    // An end of -1 selects to the end of the text.
    QTest::newRow("everything") << 0 << -1 << "ab\r\ncd\r\n\r\nef" << 0 << 12;
    // An end past the text is cut back to TextLength, 12.
    QTest::newRow("beyond the end") << 11 << 99 << "f" << 11 << 1;
}

void TestRichEdit::selection()
{
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, selText);
    QFETCH(int, selStart);
    QFETCH(int, selLength);

    TRichEdit re;
    re.SetText("ab\r\ncd\r\n\r\nef");
    QCOMPARE(re.TextLength(), 12);
    re.SetSel(start, end);
    QCOMPARE(visible(re.SelText()), visible(selText));
    QCOMPARE(re.SelStart(), selStart);
    QCOMPARE(re.SelLength(), selLength);
    // SelStart and SelLength index Text directly, CR LF included.
    QCOMPARE(re.Text().mid(re.SelStart(), re.SelLength()), re.SelText());

    // SelStart and SelLength set the same selection.
    re.SetSelStart(selStart);
    // Setting SelStart alone collapses the selection.
    QCOMPARE(re.SelLength(), 0);
    re.SetSelLength(selLength);
    QCOMPARE(re.SelText(), selText);

    // Replacing the selection leaves the caret after the new text.
    re.SetSelText("X\r\nY");
    // "X\r\nY" is four text characters, so the caret ends 4 past the old start.
    QCOMPARE(re.SelStart(), selStart + 4);
    QCOMPARE(re.SelLength(), 0);
    QCOMPARE(re.Text().mid(selStart, 4), QString("X\r\nY"));
}

void TestRichEdit::positionsMapBothWays()
{
    TRichEdit re;
    // The text has five runs of CR LF, including ones that close empty lines, and a trailing
    // break; these make the 7 blocks checked at the end.
    re.SetText("line one\r\n\r\nx\r\n\r\n\r\nlast\r\n");
    const QString text = re.Text();
    const int blocks = re.document()->blockCount();
    // characterCount includes the document's closing paragraph separator, so the last position
    // checked is the document's end.
    for (int p = 0; p < re.document()->characterCount(); ++p) {
        const int t = re.toTextPos(p);
        // Mapping to a text position and back must give p again, so no two document positions
        // share a text position.
        QCOMPARE(re.toDocumentPos(t), p);
        // The document position holds the same character as the text position.
        const QChar d = re.document()->characterAt(p);
        if (t == text.size())
            QCOMPARE(p, re.document()->characterCount() - 1); // the document's own end
        else if (d == QChar::ParagraphSeparator)
            QCOMPARE(text.mid(t, 2), QString("\r\n"));
        else
            QCOMPARE(text.at(t), d);
    }
    QCOMPARE(re.toTextPos(re.document()->characterCount() - 1), text.size());
    // Six CR LF breaks give six separators, and the empty paragraph after the last break is the
    // seventh block.
    QCOMPARE(blocks, 7);
}

void TestRichEdit::modifiedAndChange()
{
    TRichEdit re;
    re.show();
    QSignalSpy changes(&re, &TRichEdit::OnChange);
    // expect checks the signals since the last call together with Modified, then clears the spy.
    auto expect = [&](int fired, bool modified) {
        QCOMPARE(changes.count(), fired);
        QCOMPARE(re.Modified(), modified);
        changes.clear();
    };

    re.SetText("Hello");
    // SetText fires OnChange once but leaves Modified false.
    expect(1, false);
    re.SetText("Hello"); // the same text is still a change made by code
    expect(1, false);

    re.SetSelStart(5);
    // Each typed key fires its own OnChange and sets Modified.
    QTest::keyClicks(&re, "!?");
    expect(2, true);
    QCOMPARE(re.Text(), QString("Hello!?"));

    re.SetModified(false);
    // Undoing typing after SetModified(false) counts as a user change again; the number of signals
    // is not fixed.
    re.Undo();
    QVERIFY(changes.count() >= 1);
    QVERIFY(re.Modified());
    changes.clear();

    re.Clear();
    expect(1, false);
    re.Clear(); // also when it is empty already
    expect(1, false);

    re.SetSelText("x");
    expect(1, true);
    re.SetModified(false);
    re.SetSelText(""); // nothing selected, nothing inserted: no change
    expect(0, false);

    re.Lines().Add("line");
    expect(1, true);
    // Lines.SetText is a Clear followed by Adds: Clear resets Modified and each Add sets it.
    re.Lines().SetText("a\r\nb");
    expect(1, true);
    re.Lines().SetText("");
    // With empty text only the Clear runs, so Modified stays false.
    expect(1, false);

    re.SetPlainText(true);
    // A load fires one OnChange and leaves Modified false.
    re.Lines().LoadFromBytes("one\r\ntwo");
    expect(1, false);

    re.SetSel(0, 3);
    re.SetSelFont(QFont("Arial", 14), Qt::red);
    // Formatting a selection counts as a modification.
    expect(1, true);

    re.SetModified(false);
    re.SetDefAttributes(QFont("Times New Roman", 9), Qt::black);
    re.SetColor(Qt::white);
    // Default attributes and the background colour change neither OnChange nor Modified.
    expect(0, false);

    re.Lines().Delete(1);
    expect(1, true);
    // Deleting the last of two lines keeps the break that ended the first.
    QCOMPARE(re.Text(), QString("one\r\n"));
}

void TestRichEdit::typingKeepsLinesParagraphs()
{
    TRichEdit re;
    re.show();
    QCOMPARE(re.lineWrapMode(), QTextEdit::NoWrap);
    QTest::keyClicks(&re, "ab");
    // Shift+Return, a soft break in a QTextEdit, still shows as CR LF and starts a new line.
    QTest::keyClick(&re, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&re, "cd");
    QTest::keyClick(&re, Qt::Key_Return);
    // Tab inserts a tab character rather than moving focus.
    QTest::keyClick(&re, Qt::Key_Tab);
    QCOMPARE(re.Text(), QString("ab\r\ncd\r\n\t"));
    QCOMPARE(re.Lines().Count(), 3);
    // "ab" 2 + CR LF 2 + "cd" 2 + CR LF 2 + tab 1 puts the caret at 9.
    QCOMPARE(re.SelStart(), 9);

    // A long line stays one line.
    re.SetText(QString(5000, 'w'));
    QCOMPARE(re.Lines().Count(), 1);
    const QTextBlock block = re.document()->lastBlock();
    // Asking for the bounding rectangle forces the block to be laid out, so lineCount below
    // reflects the real layout.
    re.document()->documentLayout()->blockBoundingRect(block); // lays the block out
    QCOMPARE(block.layout()->lineCount(), 1);
}

void TestRichEdit::loadSave_data()
{
    QTest::addColumn<bool>("plainMode");
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("plainOut"); // what a plain save writes

    QTest::newRow("plain: CR LF, LF and CR")
        << true << QByteArray("a\r\nb\nc\rd\r\n") << "a\r\nb\r\nc\r\nd\r\n"
        << QByteArray("a\r\nb\r\nc\r\nd\r\n");
    // Bytes above 0x7F go through CodePage on load, and the plain save turns them back into the
    // same bytes.
    QTest::newRow("plain: 8-bit") << true << QByteArray("caf\xe9 \x80 \x93q\x94")
                                  << QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac \xe2\x80\x9cq"
                                                       "\xe2\x80\x9d")
                                  << QByteArray("caf\xe9 \x80 \x93q\x94");
    QTest::newRow("plain: empty") << true << QByteArray() << "" << QByteArray();
    QTest::newRow("plain: empty lines") << true << QByteArray("\r\n\r\n") << "\r\n\r\n"
                                        << QByteArray("\r\n\r\n");
    // In plain mode RTF is not parsed; its markup is the text.
    QTest::newRow("plain mode shows RTF as it stands")
        << true << QByteArray("{\\rtf1 x}") << "{\\rtf1 x}" << QByteArray("{\\rtf1 x}");
    QTest::newRow("rich mode reads RTF")
        << false << QByteArray("{\\rtf1 {\\b x}\\par y\\par}\r\nSubject\r\n") << "x\r\ny"
        << QByteArray("x\r\ny");
    QTest::newRow("rich mode falls back to plain text")
        << false << QByteArray("Hello\r\nworld\r\n") << "Hello\r\nworld\r\n"
        << QByteArray("Hello\r\nworld\r\n");
}

void TestRichEdit::loadSave()
{
    QFETCH(bool, plainMode);
    QFETCH(QByteArray, in);
    QFETCH(QString, text);
    QFETCH(QByteArray, plainOut);

    TRichEdit re;
    re.SetPlainText(plainMode);
    re.Lines().LoadFromBytes(in);
    QCOMPARE(visible(re.Text()), visible(text));
    QCOMPARE(re.SelStart(), 0);

    re.SetPlainText(true);
    QCOMPARE(re.Lines().SaveToBytes(), plainOut);

    // Through RTF and back gives the same text.
    re.SetPlainText(false);
    // The rich save is read back with extra lines after it, and saving that again must give the
    // same bytes, so the round trip is stable.
    const QByteArray rtf = re.Lines().SaveToBytes();
    QVERIFY(rtf.startsWith("{\\rtf1"));
    TRichEdit back;
    back.Lines().LoadFromBytes(rtf + "\r\nSubject\r\n");
    QCOMPARE(visible(back.Text()), visible(text));
    QCOMPARE(back.Lines().SaveToBytes(), rtf);
}

void TestRichEdit::richFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("letter.qpd");
    TRichEdit re;
    re.SetDefAttributes(QFont("Times New Roman", 9), Qt::black);
    // The second character of the name lies outside the code page the RTF header declares.
    re.SetText(QString::fromUtf8("Dear \xd0\x98van,\r\n\r\nnews"));
    re.SetSel(0, 4);
    QFont bold("Arial", 12);
    bold.setBold(true);
    // The first four characters become bold blue Arial 12 to give the RTF output a second font and
    // a colour entry.
    re.SetSelFont(bold, QColor(0, 0, 255));
    re.Lines().SaveToFile(path);

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    QCOMPARE(bytes,
             QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl"
                        "{\\f0\\fnil\\fcharset0 Times New Roman;}{\\f1\\fnil\\fcharset0 Arial;}}\r\n"
                        "{\\colortbl ;\\red0\\green0\\blue255;}\r\n"
                        "\\viewkind4\\uc1\\pard\\f0\\fs18\\f1\\fs24\\cf1\\b Dear\\f0\\fs18\\cf0\\b0"
                        "  \\u1048?van,\\par\r\n\\par\r\nnews\\par\r\n}"));

    TRichEdit back;
    back.Lines().LoadFromFile(path);
    QCOMPARE(back.Text(), re.Text());
    back.SetSel(1, 2);
    QCOMPARE(back.SelFont().family(), QString("Arial"));
    QVERIFY(back.SelFont().bold());
    QCOMPARE(back.SelColor(), QColor(0, 0, 255));
    // Loading from a file leaves Modified false.
    QVERIFY(!back.Modified());

    // A plain save of the same editor.
    back.SetPlainText(true);
    back.Lines().SaveToFile(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // A plain save writes the out-of-page character as '?'.
    QCOMPARE(f.readAll(), QByteArray("Dear ?van,\r\n\r\nnews"));
}

void TestRichEdit::fileErrors()
{
    QTemporaryDir dir;
    TRichEdit re;
    re.SetText("keep");
    const QString missing = dir.filePath("missing.txt");
    // A missing file throws EFOpenError naming the path, and the current text is kept.
    try {
        re.Lines().LoadFromFile(missing);
        QFAIL("no error");
    } catch (const EFOpenError &e) {
        QCOMPARE(QString::fromStdString(e.what()), "Cannot open file " + missing);
    }
    QCOMPARE(re.Text(), QString("keep"));

    // A file where a folder should be: the save cannot be created.
    QFile blocker(dir.filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString bad = dir.filePath("blocker/letter.txt");
    try {
        re.Lines().SaveToFile(bad);
        QFAIL("no error");
    } catch (const EFCreateError &e) {
        QCOMPARE(QString::fromStdString(e.what()), "Cannot create file " + bad);
    }
}

// A FIFO without a writer, a device that never ends and a folder are refused at once, with
// the content kept.
void TestRichEdit::onlyRegularFilesLoad_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("folder") << "folder";
    QTest::newRow("endless device") << "device";
}

void TestRichEdit::onlyRegularFilesLoad()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path = dir.filePath("header.txt");
    if (kind == "fifo")
        QVERIFY(makeFifo(path));
    else if (kind == "folder")
        QVERIFY(QDir().mkdir(path));
    else
        path = "/dev/zero";
    TRichEdit re;
    re.SetText("keep");
    try {
        re.Lines().LoadFromFile(path);
        QFAIL("no error");
    } catch (const EFOpenError &e) {
        QCOMPARE(QString::fromStdString(e.what()), "Cannot open file " + path);
    }
    QCOMPARE(re.Text(), QString("keep"));
}

// A paragraph is laid out whole: one past the limit is refused before the editor shows any
// of it, as plain text and as RTF; one at the limit loads.
void TestRichEdit::longParagraphRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("refused");
    // atLimit holds exactly MaxParagraphChars characters.
    const QByteArray atLimit(MaxParagraphChars, 'w');
    QTest::newRow("plain at the limit") << "first\r\n" + atLimit + "\r\nlast" << false;
    QTest::newRow("plain past the limit") << "first\r\n" + atLimit + "w\r\nlast" << true;
    QTest::newRow("NUL bytes past the limit") << QByteArray(1 << 20, '\0') << true;
    QTest::newRow("RTF at the limit") << "{\\rtf1 first\\par " + atLimit + "\\par last}" << false;
    // The extra 'w' sits in a bold group, so the limit counts the paragraph's characters across
    // formatting groups.
    QTest::newRow("RTF past the limit") << "{\\rtf1 first\\par " + atLimit + "{\\b w}\\par last}"
                                        << true;
}

void TestRichEdit::longParagraphRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, refused);
    TRichEdit re;
    re.resize(400, 300);
    re.show();
    re.SetText("keep");
    bool thrown = false;
    try {
        re.Lines().LoadFromBytes(bytes);
    } catch (const ELongParagraph &e) {
        thrown = true;
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("It has a line longer than %1 characters.").arg(MaxParagraphChars));
    }
    QCOMPARE(thrown, refused);
    if (!refused) {
        QCOMPARE(re.Lines().Count(), 3);
        // The middle line of a load at the limit holds exactly MaxParagraphChars characters.
        QCOMPARE(re.Lines()[1].size(), MaxParagraphChars);
        QCOMPARE(re.Lines()[2], QStringLiteral("last"));
        return;
    }
    QCOMPARE(re.Text(), QStringLiteral("keep"));

    QTemporaryDir dir;
    const QString path = dir.filePath("header.txt");
    // A file load reports the same limit inside EFOpenError, after the "Cannot open file"
    // sentence.
    QVERIFY(writeFile(path, bytes));
    try {
        re.Lines().LoadFromFile(path);
        QFAIL("no error");
    } catch (const EFOpenError &e) {
        QCOMPARE(QString::fromStdString(e.what()),
                 QStringLiteral("Cannot open file %1. It has a line longer than %2 characters.")
                     .arg(path)
                     .arg(MaxParagraphChars));
    }
    QCOMPARE(re.Text(), QStringLiteral("keep"));

    // An editor that takes any paragraph loads it whole.
    re.SetTakesAnyParagraph(true);
    re.Lines().LoadFromFile(path);
    QVERIFY(re.Lines().Count() >= 1);
    int longest = 0;
    for (int i = 0; i < re.Lines().Count(); ++i)
        longest = std::max(longest, int(re.Lines()[i].size()));
    QVERIFY(longest > MaxParagraphChars);
    QVERIFY(!re.Modified());
}

void TestRichEdit::clipboard()
{
    TRichEdit a;
    TRichEdit b;
    a.SetText("plain bold");
    a.SetSel(6, 10);
    QFont bold = a.SelFont();
    bold.setBold(true);
    a.SetSelFont(bold, QColor());
    a.SetSel(0, -1);
    a.CopyToClipboard();
    const QMimeData *copied = QApplication::clipboard()->mimeData();
    // A copy offers RTF and plain text but no HTML.
    QVERIFY(copied->hasFormat("text/rtf"));
    QVERIFY(!copied->hasHtml());
    QCOMPARE(copied->text(), QString("plain bold"));

    // Pasting between editors goes through the RTF, so the bold survives.
    b.PasteFromClipboard();
    QCOMPARE(b.Text(), QString("plain bold"));
    // Offsets 7..8 lie inside "bold".
    b.SetSel(7, 8);
    QVERIFY(b.SelFont().bold());
    QVERIFY(b.Modified());

    // Text from elsewhere goes in as plain text, however it looks, and soft breaks split.
    auto *mime = new QMimeData;
    mime->setHtml("<b>html</b>");
    mime->setText(QString("<b>html</b>") + QChar::LineSeparator + "next");
    QApplication::clipboard()->setMimeData(mime);
    b.Clear();
    b.PasteFromClipboard();
    // The HTML is ignored, the text goes in literally, and U+2028 becomes CR LF.
    QCOMPARE(b.Text(), QString("<b>html</b>\r\nnext"));
    b.SetSel(1, 2);
    QVERIFY(!b.SelFont().bold());

    // Cutting from a read-only editor leaves it as it was.
    b.setReadOnly(true);
    b.SetSel(0, 3);
    // Cut on a read-only editor leaves the text as it was.
    b.CutToClipboard();
    QCOMPARE(b.Text(), QString("<b>html</b>\r\nnext"));
}

void TestRichEdit::selectionFont()
{
    TRichEdit re;
    re.SetDefAttributes(QFont("Times New Roman", 9), Qt::black);
    re.SetText("abcd");
    re.SetSel(1, 3);
    // Default attributes set before SetText apply to the text that follows.
    QCOMPARE(re.SelFont().family(), QString("Times New Roman"));
    QCOMPARE(re.SelFont().pointSize(), 9);
    QCOMPARE(re.SelColor(), QColor(Qt::black));

    QFont f("Arial", 14);
    f.setItalic(true);
    f.setUnderline(true);
    re.SetSelFont(f, Qt::red);
    QCOMPARE(re.SelFont().family(), QString("Arial"));
    QCOMPARE(re.SelFont().pointSize(), 14);
    QVERIFY(re.SelFont().italic());
    QVERIFY(re.SelFont().underline());
    QVERIFY(!re.SelFont().bold());
    QCOMPARE(re.SelColor(), QColor(Qt::red));
    // Offsets 3..4 lie outside the formatted range 1..3 and keep the default font.
    re.SetSel(3, 4);
    QCOMPARE(re.SelFont().family(), QString("Times New Roman"));

    // Nothing selected: the font is for what is typed next.
    re.SetSelStart(4);
    // With an empty selection the font and colour apply to the next inserted text.
    re.SetSelFont(QFont("Courier New", 20), Qt::blue);
    re.SetSelText("e");
    re.SetSel(4, 5);
    QCOMPARE(re.SelFont().family(), QString("Courier New"));
    QCOMPARE(re.SelColor(), QColor(Qt::blue));

    // SetColor sets the background colour, which Color() reads back.
    re.SetColor(QColor(255, 255, 224));
    QCOMPARE(re.Color(), QColor(255, 255, 224));
}

void TestRichEdit::findText()
{
    TRichEdit re;
    re.SetText("One word,\r\nswords WORD");
    // Search is case-insensitive by default, so "word" matches first at 4.
    QCOMPARE(re.FindText("word", 0, -1), 4);
    // From 5, the next match is inside "swords" at 12; the offset counts CR LF as two.
    QCOMPARE(re.FindText("word", 5, -1), 12);
    // MatchCase skips the lower-case matches and finds "WORD" at 18.
    QCOMPARE(re.FindText("WORD", 0, -1, TRichEdit::MatchCase), 18);
    QCOMPARE(re.FindText("word", 0, -1, TRichEdit::WholeWord), 4);
    // WholeWord skips "swords" and finds "WORD" at 18.
    QCOMPARE(re.FindText("word", 5, -1, TRichEdit::WholeWord), 18);
    // With the third argument 10, no whole match lies within the search range.
    QCOMPARE(re.FindText("word", 5, 10), -1);
    // An empty search string finds nothing.
    QCOMPARE(re.FindText("", 0, -1), -1);
    re.SetSel(re.FindText("swords", 0, -1), re.FindText("swords", 0, -1) + 6);
    QCOMPARE(re.SelText(), QString("swords"));
}

namespace {

// A letter of n paragraphs, "line 0" ..., as plain text (CR LF, LF and CR in turn) and as
// RTF whose first paragraph is bold and whose last is red Arial.
struct BigLetter
{
    QByteArray plain;
    QByteArray rich;
};

BigLetter bigLetter(int n)
{
    BigLetter out;
    // Font 0 is Times New Roman and font 1 Arial, colour 1 is red, and \fs20 sets 10 pt.
    out.rich = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}{\\f1 Arial;}}"
               "{\\colortbl ;\\red255\\green0\\blue0;}\\f0\\fs20 ";
    for (int i = 0; i < n; ++i) {
        const QByteArray text = "line " + QByteArray::number(i);
        // Line endings rotate CR LF, LF, CR, so a load has to handle all three.
        out.plain += text + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
        if (i == 0)
            out.rich += "\\b " + text + "\\b0\\par ";
        else if (i == n - 1)
            out.rich += "\\f1\\cf1 " + text + "\\par ";
        else
            out.rich += text + "\\par ";
    }
    out.rich += "}";
    return out;
}

int paragraphsWithoutLines(const QTextDocument *doc)
{
    int missing = 0;
    // A block with no layout or no lines has not been laid out yet.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (!b.layout() || b.layout()->lineCount() == 0)
            ++missing;
    return missing;
}

} // namespace

// Long texts go in through a document out of view that the editor then takes over: what it
// holds, the change events, the caret and what typing and Undo do next stay as for short
// ones, and timers keep running while the text goes in.
void TestRichEdit::largeTexts_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("plain load") << "plain";
    QTest::newRow("rich load") << "rich";
    QTest::newRow("plain-text mode") << "mail";
    QTest::newRow("SetText") << "settext";
    QTest::newRow("Lines.SetText") << "lines";
    QTest::newRow("inserted over a selection") << "insert";
    QTest::newRow("font of the whole text") << "font";
}

void TestRichEdit::largeTexts()
{
    QFETCH(QString, how);
    // 100000 lines is enough for the load to take many event-loop turns.
    const int lines = 100000;
    const BigLetter letter = bigLetter(lines);
    // The mixed endings are kept here; every way of setting the text must turn them into CR LF.
    const QString plainText = CodePage::toUnicode(letter.plain);

    TRichEdit re;
    re.resize(400, 300);
    re.show();
    QSignalSpy changes(&re, &TRichEdit::OnChange);
    // A zero-interval timer counts event-loop turns; a count above zero shows the loop ran while
    // the text went in.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(0);
    if (how == "insert") {
        re.SetText("before after");
        // The caret sits at 7, between "before " and "after".
        re.SetSel(7, 7);
        changes.clear();
        re.SetSelText(plainText + "X ");
        QCOMPARE(re.Lines().Count(), lines + 1);
        QCOMPARE(re.Lines()[0], QStringLiteral("before line 0"));
        QCOMPARE(re.Lines()[lines], QStringLiteral("X after"));
        QCOMPARE(re.SelStart(), re.Text().indexOf("X ") + 2); // the caret follows the text
        QCOMPARE(re.SelLength(), 0);
        QVERIFY(re.Modified());
        QCOMPARE(changes.count(), 1);
    } else {
        // Modified is set first to show that a load or SetText clears it.
        re.SetModified(true);
        re.SetPlainText(how == "mail");
        if (how == "settext" || how == "font")
            re.SetText(plainText);
        else if (how == "lines")
            re.Lines().SetText(plainText);
        else
            re.Lines().LoadFromBytes(how == "rich" ? letter.rich : letter.plain);
        QCOMPARE(re.Lines().Count(), lines);
        QCOMPARE(re.Lines()[0], QStringLiteral("line 0"));
        QCOMPARE(re.Lines()[lines / 2], QStringLiteral("line %1").arg(lines / 2));
        QCOMPARE(re.Lines()[lines - 1], QStringLiteral("line %1").arg(lines - 1));
        QCOMPARE(re.SelStart(), 0);
        QCOMPARE(re.Modified(), how == "lines"); // Lines.SetText is Clear and Adds
        QCOMPARE(changes.count(), 1);
        // The load leaves no undo step behind.
        QVERIFY(!re.document()->isUndoAvailable());
    }
    if (how == "font") {
        re.SelectAll();
        re.SetSelFont(QFont("Courier New", 20), Qt::blue);
        re.SetSelStart(0);
        // 0 is the first character; TextLength-3 is the last digit of the last line, before its CR
        // LF.
        for (int at : {0, re.TextLength() - 3}) {
            re.SetSel(at, at + 1);
            QCOMPARE(re.SelFont().family(), QStringLiteral("Courier New"));
            QCOMPARE(re.SelColor(), QColor(Qt::blue));
        }
        QVERIFY(re.Modified());
        // The font change for all of the text is one more change, making two.
        QCOMPARE(changes.count(), 2);
        re.SetSel(0, 0);
    }
    if (how == "rich") {
        // The formats came along, and the text is the plain load's.
        QVERIFY(re.SelFont().bold());
        re.SetSel(re.TextLength() - 2, re.TextLength() - 2);
        QCOMPARE(re.SelFont().family(), QStringLiteral("Arial"));
        QCOMPARE(re.SelColor(), QColor(Qt::red));
        QVERIFY(!re.SelFont().bold());
        TRichEdit plain;
        plain.Lines().LoadFromBytes(letter.plain);
        // The rich load gives the same lines as the plain load of the same letter.
        QCOMPARE(re.Lines().Text(), plain.Lines().Text());
        re.SetSel(0, 0);
    }
    timer.stop();
    QVERIFY(ticks > 0);

    // The editor goes on working on what it now shows.
    const int changesBefore = int(changes.count());
    re.SetModified(false);
    re.setFocus();
    re.SetSel(0, 0);
    // Typing, Undo and the line count after it show the editor keeps working on the adopted
    // document.
    QTest::keyClicks(&re, "Z");
    QCOMPARE(changes.count(), changesBefore + 1);
    QVERIFY(re.Modified());
    QVERIFY(re.Lines()[0].startsWith('Z'));
    re.Undo();
    QVERIFY(!re.Lines()[0].startsWith('Z'));
    QCOMPARE(re.Lines().Count(), how == "insert" ? lines + 1 : lines);
    if (how == "font") {
        re.Undo(); // the font change is a step of its own
        re.SetSel(re.TextLength() - 3, re.TextLength() - 2);
        QVERIFY(re.SelFont().family() != QStringLiteral("Courier New"));
    }
}

// A long text is laid out from the top while the window goes on; a change made before that
// layout reached the end still leaves every paragraph laid out, and the layout finishes
// when left alone.
void TestRichEdit::largeTextLayout()
{
    const int lines = 60000;
    const BigLetter letter = bigLetter(lines);
    TRichEdit re;
    re.resize(400, 300);
    re.show();

    re.Lines().LoadFromBytes(letter.plain);
    re.SetSel(0, 0);
    // This edit comes right after the load, before the layout from the top could have reached the
    // end.
    re.SetSelText("Z");
    QCOMPARE(paragraphsWithoutLines(re.document()), 0);
    const QAbstractTextDocumentLayout *layout = re.document()->documentLayout();
    const qreal lineHeight = layout->blockBoundingRect(re.document()->begin()).height();
    QVERIFY(lineHeight > 0);
    // The letter ends with a break, so the last block is an empty one below all 60000 lines, and
    // its top is 60000 line heights below the first.
    QCOMPARE(layout->blockBoundingRect(re.document()->lastBlock()).top(),
             layout->blockBoundingRect(re.document()->begin()).top() + lines * lineHeight);

    re.Lines().LoadFromBytes(letter.rich);
    QTextBlock last = re.document()->lastBlock();
    // Up to 120 seconds are allowed for the layout to reach the last block.
    QTRY_VERIFY_WITH_TIMEOUT(last.layout()->lineCount() > 0, 120000);
    QCOMPARE(paragraphsWithoutLines(re.document()), 0);

    // A font for all of it is laid out anew the same way.
    re.SelectAll();
    re.SetSelFont(QFont("Courier New", 20), Qt::blue);
    QTRY_VERIFY_WITH_TIMEOUT(last.layout()->lineCount() > 0, 120000);
    QCOMPARE(paragraphsWithoutLines(re.document()), 0);
    // A 20 pt font makes the first line taller than the original one.
    QVERIFY(re.document()->documentLayout()->blockBoundingRect(re.document()->begin()).height()
            > lineHeight);
}

// A plain save of a long text is built while timers go on and typing does not get in; its
// bytes are those of the whole text converted at once, characters past the code page and
// pairs of surrogates included.
void TestRichEdit::largeSave()
{
    const int lines = 60000;
    QByteArray bytes;
    for (int i = 0; i < lines; ++i) {
        // A control byte other than CR or LF is added, CR and LF being swapped for 0x0B, so the
        // byte never forms one of the endings the loop adds.
        const char control = char(i % 32 == '\r' || i % 32 == '\n' ? 0x0B : i % 32);
        bytes += "line " + QByteArray::number(i) + ' ' + control;
        // One byte from 0x80 to 0xFF per line covers the upper half of the code page.
        bytes += char(0x80 + i % 128);
        bytes += i % 2 ? "\r\n" : "\n";
    }
    QString wide;
    for (int i = 0; i < 3000; ++i)
        wide += QString(i % 7 + 1, QChar(0x0100 + i % 64))
                + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(200 + i % 3) + "\r\n";

    TRichEdit re;
    re.resize(400, 300);
    re.show();
    re.SetPlainText(true);
    re.Lines().LoadFromBytes(bytes);
    re.SetSel(re.TextLength(), re.TextLength());
    re.SetSelText(wide + "last");
    // Frame marks are characters of the text too.
    QTextCursor end(re.document());
    end.movePosition(QTextCursor::End);
    end.insertTable(2, 2);
    // 60000 loaded lines, 3000 wide lines, "last" and the table's four cells give lines + 3000 +
    // 5.
    QCOMPARE(re.Lines().Count(), lines + 3000 + 5); // and the table's four cells
    // The expected bytes come from converting the whole text at once; the saves below must match
    // them exactly.
    const QByteArray linesWhole = CodePage::fromUnicode(re.Lines().Text());
    const QByteArray textWhole = CodePage::fromUnicode(re.Text());
    QVERIFY(linesWhole.size() > 1024 * 1024);

    int ticks = 0;
    bool readOnlyMeanwhile = true;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        // readOnlyMeanwhile stays true only if the editor was read-only at every tick. The key
        // clicks are tries at typing, and the byte comparisons show none of them got in.
        readOnlyMeanwhile = readOnlyMeanwhile && re.isReadOnly();
        QTest::keyClicks(&re, "x");
    });
    re.setFocus();
    timer.start(0);
    const QByteArray linesSaved = re.Lines().TextBytes();
    const QByteArray textSaved = re.Lines().SaveToBytes();
    timer.stop();
    QVERIFY(ticks > 0);
    QVERIFY(readOnlyMeanwhile);
    QVERIFY(linesSaved == linesWhole);
    QVERIFY(textSaved == textWhole);
    QVERIFY(textSaved.endsWith('?')); // the table's end mark

    // After the save the editor is writable again and typing reaches the text.
    QVERIFY(!re.isReadOnly());
    re.SetSel(0, 0);
    QTest::keyClicks(&re, "x");
    QVERIFY(re.Lines()[0].startsWith('x'));
}

QTEST_MAIN(TestRichEdit)
#include "tst_richedit.moc"
