/*
 * Tests the Rtf module's writer and reader against Qt text documents. Helpers build a document
 * from a small run script and flatten a document into a string of font, size, flags and colour per
 * run, so tests can compare documents as text. The tests cover the writer's exact bytes and a
 * write, read, write cycle that must keep text, formats and bytes. They also cover streams from
 * other writers, malformed or oversized input that must still yield readable text, and reading
 * into a cursor. Rtf::read returns a ReadResult whose ok, end and truncated fields the tests
 * check.
 */
#include <QFont>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include "platform/rtf.h"

namespace {

// One line per paragraph, "|" between them; each run as [family/size+b+i+u+s#colour]text.
QString describe(const QTextDocument &doc)
{
    // Each block yields one string of bracketed runs; the blocks are joined with "|" at the end.
    QStringList blocks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QString s;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            // Resolving against the document's default font makes runs with no family or size
            // report the default, e.g. an empty-attrs run from build() reports "Times New
            // Roman/9".
            const QFont font = cf.font().resolve(doc.defaultFont());
            QString attrs = font.families().value(0) + "/" + QString::number(font.pointSizeF());
            if (font.bold())
                attrs += "+b";
            if (font.italic())
                attrs += "+i";
            if (font.underline())
                attrs += "+u";
            if (font.strikeOut())
                attrs += "+s";
            // A colour is appended only when a foreground brush was set, so default-coloured runs
            // carry no "#" part and a red run ends in "#ff0000".
            if (cf.foreground().style() != Qt::NoBrush)
                attrs += cf.foreground().color().name();
            s += "[" + attrs + "]" + f.text();
        }
        blocks << s;
    }
    return blocks.join("|");
}

QString plain(const QTextDocument &doc)
{
    // toRawText keeps the paragraph separators, so the script ":a", "/" reads "a|", in the same
    // notation describe() uses.
    return doc.toRawText().replace(QChar::ParagraphSeparator, QChar('|'));
}

// A document from a small script: runs "attrs:text", "/" starts a paragraph.
// attrs: b i u s, r (red), a (Arial), 2 (20 pt); an empty attrs is the default format.
void build(QTextDocument &doc, const QStringList &script)
{
    // Fixing the default font here is what puts Times New Roman as font 0 and \fs18 (9 pt in half
    // points) into the writer's expected output.
    doc.setDefaultFont(QFont("Times New Roman", 9));
    QTextCursor c(&doc);
    for (const QString &item : script) {
        if (item == "/") {
            // Consecutive "/" items give empty paragraphs, which the trailing and leading
            // empty-line rows rely on.
            c.insertBlock();
            continue;
        }
        // Without a colon indexOf gives -1, and both left(-1) and mid(0) return the whole item, so
        // such an item would serve as both attrs and text.
        const qsizetype colon = item.indexOf(':');
        const QString attrs = item.left(colon);
        // A fresh format for each item keeps attributes from carrying over into the next run.
        QTextCharFormat f;
        if (attrs.contains('b'))
            f.setFontWeight(QFont::Bold);
        if (attrs.contains('i'))
            f.setFontItalic(true);
        if (attrs.contains('u'))
            f.setFontUnderline(true);
        if (attrs.contains('s'))
            f.setFontStrikeOut(true);
        if (attrs.contains('r'))
            f.setForeground(QColor(255, 0, 0));
        if (attrs.contains('a'))
            f.setFontFamilies({"Arial"});
        if (attrs.contains('2'))
            f.setFontPointSize(20);
        c.insertText(item.mid(colon + 1), f);
    }
}

} // namespace

// QtTest runs the private slots in declaration order, and each _data slot supplies the rows for
// the slot of the same name without the suffix.
class TestRtf : public QObject
{
    Q_OBJECT
private slots:
    void writerShape();
    void roundTrip_data();
    void roundTrip();
    void windowsEditorFile();
    void foreign_data();
    void foreign();
    void hostile_data();
    void hostile();
    void limits();
    void insertAtCursor();
};

void TestRtf::writerShape()
{
    QTextDocument doc;
    build(doc, {":Hello ", "br:World", "/", QString::fromUtf8(":\xc3\xa9\xe2\x82\xac\xd0\x96{\\}"),
                "/", "/", "ia:x y"});
    const QByteArray expected =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Times New Roman;}"
        "{\\f1\\fnil\\fcharset0 Arial;}}\r\n"
        "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
        "\\viewkind4\\uc1\\pard\\f0\\fs18 Hello \\cf1\\b World\\par\r\n"
        "\\cf0\\b0\\'e9\\'80\\u1046?\\{\\\\\\}\\par\r\n"
        "\\par\r\n"
        "\\f1\\i x y\\par\r\n"
        "}";
    QCOMPARE(Rtf::write(doc), expected);
    // Every byte is below 0x80, so the written stream is pure 7-bit ASCII.
    for (char c : Rtf::write(doc))
        QVERIFY(uchar(c) < 0x80);
}

// Rows stress the paragraph count (empty, leading and trailing empty lines), format changes at run
// edges, and text that is itself RTF syntax.
void TestRtf::roundTrip_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QStringList{} << "";
    QTest::newRow("one line") << QStringList{":Dear reader,"} << "Dear reader,";
    QTest::newRow("trailing empty line") << QStringList{":a", "/"} << "a|";
    QTest::newRow("two trailing empty lines") << QStringList{":a", "/", "/"} << "a||";
    QTest::newRow("only line breaks") << QStringList{"/", "/"} << "||";
    QTest::newRow("leading empty line") << QStringList{"/", ":b"} << "|b";
    QTest::newRow("formats")
        << QStringList{":plain ", "b:bold ", "i:italic ", "u:under ", "s:strike ", "r:red ",
                       "a:arial ", "2:big ", "biusr2a:all"}
        << "plain bold italic under strike red arial big all";
    QTest::newRow("formats across lines")
        << QStringList{"b:bold", "/", "b:still", "/", ":plain"} << "bold|still|plain";
    // A control word swallows one space as its delimiter, so after \b the writer must emit an
    // extra space for " x" to keep its leading blank.
    QTest::newRow("spaces after control words")
        << QStringList{"b: x", ":  y ", "i:1"} << " x  y 1";
    QTest::newRow("8-bit") << QStringList{QString::fromUtf8(":caf\xc3\xa9 \xe2\x80\x9cq\xe2\x80\x9d "
                                                            "\xe2\x82\xac\xc2\xa0\xc3\xbf")}
                           << QString::fromUtf8("caf\xc3\xa9 \xe2\x80\x9cq\xe2\x80\x9d "
                                                "\xe2\x82\xac\xc2\xa0\xc3\xbf");
    QTest::newRow("non-Latin") << QStringList{QString::fromUtf8(":\xd0\x9f\xd1\x80\xd0\xb8 "
                                                                "\xe6\x97\xa5\xe6\x9c\xac "
                                                                "\xf0\x9f\x98\x80")}
                               << QString::fromUtf8("\xd0\x9f\xd1\x80\xd0\xb8 "
                                                    "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80");
    QTest::newRow("RTF characters") << QStringList{":{\\rtf1 \\par}", "b:;"} << "{\\rtf1 \\par};";
    QTest::newRow("tabs") << QStringList{":\ta\t", "b:\t"} << "\ta\t\t";
}

void TestRtf::roundTrip()
{
    QFETCH(QStringList, script);
    QFETCH(QString, text);
    QTextDocument doc;
    build(doc, script);
    QCOMPARE(plain(doc), text);

    const QByteArray rtf = Rtf::write(doc);
    QTextDocument back;
    // Had the reader fallen back to this document's Courier 30, describe() would show it after the
    // reset below.
    back.setDefaultFont(QFont("Courier", 30)); // nothing may come from the reader's document
    const Rtf::ReadResult r = Rtf::read(rtf, back);
    QVERIFY(r.ok);
    // end equal to the size means the reader consumed the entire written group.
    QCOMPARE(r.end, rtf.size());
    QCOMPARE(plain(back), text);
    // With the same default font, describe() resolves unset properties the same way for both
    // documents.
    back.setDefaultFont(doc.defaultFont());
    QCOMPARE(describe(back), describe(doc));
    // A second cycle writes the same bytes.
    QCOMPARE(Rtf::write(back), rtf);
}

// Streams as stored next to a subject line: read must stop at the group's end. The older sample
// also shows \plain resetting the format before each run.
void TestRtf::windowsEditorFile()
{
    // A letter file as the Windows rich editor wrote it: the group, CR LF, subject, CR LF.
    const QByteArray group = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Times New "
                             "Roman;}}\\viewkind4\\uc1\\pard\\f0\\fs20 Hello\\par }";
    const QByteArray file = group + "\r\nMonthly news\r\n";
    QTextDocument doc;
    const Rtf::ReadResult r = Rtf::read(file, doc);
    QVERIFY(r.ok);
    // end stops just past the closing brace, so the CR LF and subject that follow can be read from
    // there; \fs20 gives the 10 pt seen below.
    QCOMPARE(r.end, group.size());
    QCOMPARE(describe(doc), QString("[Times New Roman/10]Hello"));

    // The older editor's shape, with its colour table, \plain and line ends.
    const QByteArray older =
        "{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fswiss MS Sans Serif;}"
        "{\\f1\\froman\\fcharset2 Symbol;}{\\f2\\froman Times New Roman;}}\r\n"
        "{\\colortbl\\red0\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
        "\\deflang1033\\pard\\plain\\f2\\fs18 First line\r\n\\par \\plain\\f2\\fs18\\cf1\\b "
        "Blue\\plain\\f2\\fs18  text\r\n\\par }\r\nSubject\r\n";
    QTextDocument doc2;
    QVERIFY(Rtf::read(older, doc2).ok);
    // CR LF inside the body is ignored, \cf1 takes the second colour table entry, "\fs18  text"
    // keeps one space after the delimiter, and the final "\par }" adds no empty paragraph.
    QCOMPARE(describe(doc2), QString("[Times New Roman/9]First line|"
                                     "[Times New Roman/9+b#0000ff]Blue[Times New Roman/9] text"));
}

void TestRtf::foreign_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected"); // describe() with the reader's own fonts

    // The font entry for Georgia holds a nested panose group, and the colour table starts with an
    // empty entry. \deff0 makes Arial the font for runs with no \f.
    const QByteArray head = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Arial;}"
                            "{\\f1\\froman\\fprq2 Georgia{\\*\\panose 02040502050405020303};}}"
                            "{\\colortbl;\\red0\\green128\\blue0;}";
    // Stylesheet and info destinations add no text, and \fs24 gives 12 pt.
    QTest::newRow("stylesheet and info")
        << head + "{\\stylesheet{\\s0\\snext0 Normal;}{\\s1 heading 1;}}"
                  "{\\info{\\title Report}{\\author Someone}{\\creatim\\yr2001}}"
                  "\\pard\\plain\\fs24 Body\\par}"
        << "[Arial/12]Body";
    // The field instruction is dropped, while the result keeps its own underline and the green
    // \cf1.
    QTest::newRow("field takes its result")
        << head + "See {\\field{\\*\\fldinst HYPERLINK \"http://x.invalid/\"}"
                  "{\\fldrslt {\\ul\\cf1 the site}}} now\\par}"
        << "[Arial/12]See [Arial/12+u#008000]the site[Arial/12] now";
    QTest::newRow("field instruction without star")
        << head + "{\\field{\\fldinst PAGE}{\\fldrslt 3}}\\par}" << "[Arial/12]3";
    // Picture data is skipped. After "\bin6 " the six raw bytes "}{}\x}" are passed over, so
    // braces inside binary data do not close groups, and the following brace ends the picture.
    QTest::newRow("pictures")
        << head + "a{\\pict\\wmetafile8\\picw100\\pich100 0102ff7b7d5c}b"
                  "{\\*\\shppict{\\pict\\pngblip 89504e47}}{\\nonshppict{\\pict\\wmetafile8 00}}"
                  "c{\\pict\\bin6 }{}\\x}}d\\par}"
        << "[Arial/12]abcd";
    // Unknown control words are ignored, while \f1 and \fs22 still apply and give Georgia at 11
    // pt.
    QTest::newRow("ignorable destinations and unknown words")
        << head + "{\\*\\generator Writer 1.0;}{\\*\\themedata 504b}\\nouicompat\\sa200"
                  "\\sl276\\slmult1\\lang9\\f1\\fs22 X\\kerning2\\expndtw-20 Y\\par}"
        << "[Georgia/11]XY";
    QTest::newRow("code page and unicode")
        << head + "\\'80\\'e9\\'9c \\u1046?\\uc2\\u1047ab\\uc0\\u1048 x"
                  "{\\uc1\\u-10179?\\u-8704?}\\par}"
        << QString::fromUtf8("[Arial/12]\xe2\x82\xac\xc3\xa9\xc5\x93 \xd0\x96\xd0\x97\xd0\x98"
                             "x\xf0\x9f\x98\x80");
    // Here \line starts a new paragraph, and \- adds nothing.
    QTest::newRow("line tab and symbols")
        << head + "a\\line b\\tab c\\~d\\_e\\emdash\\endash\\bullet\\lquote\\rquote"
                  "\\ldblquote\\rdblquote\\-f\\par}"
        << QString::fromUtf8("[Arial/12]a|[Arial/12]b\tc\xc2\xa0" "d\xe2\x80\x91"
                             "e\xe2\x80\x94\xe2\x80\x93\xe2\x80\xa2\xe2\x80\x98\xe2\x80\x99"
                             "\xe2\x80\x9c\xe2\x80\x9d" "f");
    // Closing a group restores the format from before it (D's italic ends, then E loses bold), and
    // \plain clears every flag.
    QTest::newRow("toggles and groups")
        << head + "\\b\\i\\ul\\strike A\\b0\\i0\\ulnone\\strike0 B{\\b C{\\i D}}E"
                  "\\ul F\\ul0 G\\plain H\\par}"
        << "[Arial/12+b+i+u+s]A[Arial/12]B[Arial/12+b]C[Arial/12+b+i]D[Arial/12]E"
           "[Arial/12+u]F[Arial/12]GH";
    // \deff1 makes Verdana the default with 12 pt when no \fs is given. \fs15 gives 7.5 pt, and
    // \f9, absent from the table, falls back to the document's family while keeping the size.
    QTest::newRow("default font and sizes")
        << QByteArray("{\\rtf1\\deff1{\\fonttbl{\\f0 Arial;}{\\f1 Verdana;}}x\\f0\\fs15 y"
                      "\\f9 z\\par}")
        << "[Verdana/12]x[Arial/7.5]y[Deffont/7.5]z";
    // Font entries without braces are split at ";", and \v hidden text is dropped.
    QTest::newRow("unbraced font table and hidden text")
        << QByteArray("{\\rtf1{\\fonttbl\\f0\\fswiss Tahoma;\\f1 Courier New;}\\f1 "
                      "a{\\v hidden}b\\par}")
        << "[Courier New/12]ab";
    // A backslash before CR LF acts as a paragraph break, and a missing final \par leaves "two" as
    // the last paragraph.
    QTest::newRow("no final par, escaped line break")
        << QByteArray("{\\rtf1 one\\\r\ntwo}") << "[Deffont/12]one|[Deffont/12]two";
    // Reading ends at the brace that closes the first group; nothing after it enters the document.
    QTest::newRow("text after the group is not read")
        << QByteArray("{\\rtf1 in}out{\\b more}") << "[Deffont/12]in";
}

void TestRtf::foreign()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QTextDocument doc;
    // Only a missing family shows as Deffont; the size 30 never appears because the reader
    // supplies sizes.
    doc.setDefaultFont(QFont("Deffont", 30));
    const Rtf::ReadResult r = Rtf::read(rtf, doc);
    QVERIFY(r.ok);
    QVERIFY(!r.truncated);
    QCOMPARE(describe(doc), expected);
}

// Each row is malformed or oversized input, paired with the text the reader must keep from it.
void TestRtf::hostile_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");

    // Groups beyond the depth limit lose their text, but braces are still counted, so the "b"
    // after them is kept.
    QTest::newRow("deep nesting") << "{\\rtf1 a" + QByteArray(200000, '{') + "x" +
                                         QByteArray(200000, '}') + "b}"
                                  << "ab";
    QTest::newRow("deep nesting, unterminated") << "{\\rtf1 a" + QByteArray(500000, '{') << "a";
    QTest::newRow("nesting within the limit") << "{\\rtf1 " + QByteArray(150, '{') + "x" +
                                                     QByteArray(150, '}') + "}"
                                              << "x";
    QTest::newRow("unterminated group") << QByteArray("{\\rtf1 {\\b open") << "open";
    QTest::newRow("unterminated everything") << QByteArray("{\\rtf1 x\\") << "x";
    QTest::newRow("huge numbers")
        << QByteArray("{\\rtf1\\fs99999999999999999999 a\\f-99999999999999999 b"
                      "\\cf4294967296 c{\\uc99999999999\\u99999999999 0123456789abcdef}d"
                      "\\u-99999999999?e}")
        << QString("abc") + QChar(0xFFFF) + "d" + QChar(0x8000) + "e";
    QTest::newRow("long control word")
        << "{\\rtf1 a\\" + QByteArray(100000, 'x') + "123 b}" << "ab";
    QTest::newRow("long number") << "{\\rtf1 a\\fs" + QByteArray(100000, '9') + " b}" << "ab";
    // A \bin count past the end of the input stops reading, but the text so far is kept.
    QTest::newRow("binary past the end") << QByteArray("{\\rtf1 a\\bin999999999 {{{") << "a";
    QTest::newRow("negative binary") << QByteArray("{\\rtf1 a\\bin-5 b}") << "ab";
    // "\'zz" drops the escape and keeps "zz", "\'4 " takes the single digit as 0x04 and leaves the
    // space as text, and a bare "\'" before "}" gives nothing.
    QTest::newRow("bad hex") << QByteArray("{\\rtf1 a\\'zz\\'4 b\\'}") << "azz\x04 b";
    // Unpaired surrogate halves become the replacement character.
    QTest::newRow("lone surrogates")
        << QByteArray("{\\rtf1 \\u-10179?x\\u-8704?\\u-10179?}")
        << QString(QChar::ReplacementCharacter) + "x" + QChar::ReplacementCharacter
               + QChar::ReplacementCharacter;
    QTest::newRow("object and frame characters")
        << QByteArray("{\\rtf1 a\\u-4?b\\u-560?c\\u-559?d\\u0?e}") << "abcde";
    // The explicit length keeps the NUL byte, which is dropped; the first unmatched "}" ends
    // reading, so "c" never appears.
    QTest::newRow("nul bytes and stray braces")
        << QByteArray("{\\rtf1 a\0b}}}c", 14) << "ab";
    // Tables of 200000 entries must not stall the read; only the text is compared.
    QTest::newRow("huge font and colour tables")
        << "{\\rtf1{\\fonttbl" + QByteArray(200000, ';') + "}{\\colortbl" +
               QByteArray(200000, ';') + "}\\cf5000\\f5000 z}"
        << "z";
    // A cut-off header is not RTF: ok is false and the document stays empty.
    QTest::newRow("not rtf") << QByteArray("{\\rt") << "";
}

void TestRtf::hostile()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QTextDocument doc;
    const Rtf::ReadResult r = Rtf::read(rtf, doc);
    // In every row ok agrees with isRtf, so failure depends only on the header and never on the
    // damage inside the body.
    QCOMPARE(r.ok, Rtf::isRtf(rtf));
    QVERIFY(r.end <= rtf.size());
    QCOMPARE(plain(doc), text);
    // Whatever was read writes and reads back to the same text.
    QTextDocument back;
    // A document built from bad input must still write RTF that reads back to the same text.
    QVERIFY(Rtf::read(Rtf::write(doc), back).ok);
    QCOMPARE(plain(back), text);
}

// maxChars 10 keeps the first ten characters and sets truncated.
void TestRtf::limits()
{
    Rtf::Limits small;
    small.maxChars = 10;
    small.maxParagraphs = 3;
    QTextDocument doc;
    Rtf::ReadResult r = Rtf::read("{\\rtf1 " + QByteArray(1000, 'x') + "}", doc, small);
    QVERIFY(r.ok);
    QVERIFY(r.truncated);
    QCOMPARE(plain(doc), QString(10, 'x'));

    // The same document is reused, and the plain text shows only this stream's content; with
    // maxParagraphs 3 the reader keeps "a|b|c|d".
    r = Rtf::read(QByteArray("{\\rtf1 a\\par b\\par c\\par d\\par e}"), doc, small);
    QVERIFY(r.truncated);
    QCOMPARE(plain(doc), QString("a|b|c|d"));

    // Groups deeper than maxDepth 3 ("d" and "e") are dropped without counting as truncation.
    small = Rtf::Limits();
    small.maxDepth = 3;
    r = Rtf::read(QByteArray("{\\rtf1 a{b{c{d{e}}}}f}"), doc, small);
    QVERIFY(!r.truncated);
    QCOMPARE(plain(doc), QString("abcf"));
}

// Selecting 6 to 9 covers "end", so the read replaces it. The stream's trailing \par adds no empty
// paragraph, and the cursor is left after "two", where "!" lands.
void TestRtf::insertAtCursor()
{
    // Pasting a stream in the middle of a line keeps the rest of the line after it.
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText("start end");
    c.setPosition(6);
    c.setPosition(9, QTextCursor::KeepAnchor);
    QVERIFY(Rtf::read(QByteArrayView("{\\rtf1 one\\par two\\par}"), c).ok);
    QCOMPARE(plain(doc), QString("start one|two"));
    c.insertText("!");
    QCOMPARE(plain(doc), QString("start one|two!"));
}

QTEST_MAIN(TestRtf)
#include "tst_rtf.moc"
