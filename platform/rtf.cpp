#include "platform/rtf.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include "platform/codepage.h"

namespace {

constexpr int kMaxWordLength = 32;     // the longest control word RTF defines
constexpr int kMaxNameLength = 256;    // font names
constexpr int kMaxTableEntries = 4096; // font and colour table entries
constexpr int kDefaultHalfPoints = 24; // RTF's size when a stream gives no \fs

// Windows-1252 byte -> character, built once through the code page.
const std::array<QChar, 256> &cp1252Table()
{
    // The byte at index i maps to the character at index i, so this relies on the code page giving
    // exactly one QChar per byte.
    static const std::array<QChar, 256> table = [] {
        std::array<QChar, 256> t{};
        QByteArray all(256, '\0');
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        const QString text = CodePage::toUnicode(all);
        for (int i = 0; i < 256; ++i)
            t[i] = text.at(i);
        return t;
    }();
    return table;
}

// Returns -1 for a non-hex character, which ends the digit loop of a \'hh escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// ---------------------------------------------------------------------------------------
// Reader

enum class Dest {
    Text,       // body text
    Skip,       // a destination whose content is not ours: stylesheets, pictures, ...
    FontTable,
    ColorTable,
};

struct CharState {
    // formatFor resolves -1 to m_deff. A later \deff therefore also changes the font of runs that
    // have not been flushed yet.
    int font = -1; // -1: the \deff font
    int halfPoints = kDefaultHalfPoints;
    int color = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;

    // Compared in putChar: a state that differs in any field flushes the current run and starts a
    // new one.
    bool operator==(const CharState &) const = default;
};

// A '{' pushes a copy of the enclosing group, so formatting and destination are inherited. The
// matching '}' pops it, which restores the outer state.
struct Group {
    CharState chr;
    Dest dest = Dest::Text;
    int uc = 1; // fallback characters after \uN
};

// Control words that stand for one character.
const std::pair<const char *, char32_t> kSymbolWords[] = {
    {"bullet", 0x2022},    {"emdash", 0x2014},    {"endash", 0x2013},  {"lquote", 0x2018},
    {"rquote", 0x2019},    {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", ' '},
    {"enspace", ' '},      {"qmspace", ' '},
};

// Destinations whose content is skipped even without \*.
bool isSkippedDestination(const QByteArray &w)
{
    // Looked up only after fonttbl and colortbl, so those two are never skipped by this list.
    static const char *const names[] = {
        "stylesheet", "info", "pict", "fldinst", "header", "headerl", "headerr", "headerf",
        "footer", "footerl", "footerr", "footerf", "footnote", "annotation", "atnid",
        "atnauthor", "objdata", "objclass", "objname", "xe", "tc", "txe", "rxe", "bkmkstart",
        "bkmkend", "filetbl", "listtable", "listoverridetable", "revtbl", "rsidtbl",
        "generator", "userprops", "docvar", "template", "nonshppict", "pgdsctbl", "themedata",
        "colorschememapping", "latentstyles", "datastore", "xmlnstbl", "ftnsep", "ftnsepc",
        "ftncn", "aftnsep", "aftnsepc", "aftncn", "private", "pn", "shpinst", "sp", "sn", "sv",
        "do", "background", "mmathPr", "fonttbl_alt"};
    for (const char *n : names)
        if (w == n)
            return true;
    return false;
}

class Reader
{
public:
    Reader(QByteArrayView data, QTextCursor &cursor, const Rtf::Limits &limits)
        : m_data(data), m_cursor(cursor), m_limits(limits)
    {
    }

    Rtf::ReadResult run();

private:
    Group &top() { return m_groups.back(); }
    bool atEnd() const { return m_pos >= m_data.size(); }

    void controlWord(const QByteArray &word, bool hasParam, int param);
    void controlSymbol(char c);
    void textByte(uchar b);
    void putChar(char32_t c);
    void putUnicode(int code);
    void paragraph();
    void flush();
    QTextCharFormat formatFor(const CharState &s) const;

    QByteArrayView m_data;
    QTextCursor &m_cursor;
    Rtf::Limits m_limits;
    qsizetype m_pos = 0;

    std::vector<Group> m_groups;
    // While this is non-zero, the main loop only counts braces. The whole overflowing group and
    // everything nested in it are dropped.
    int m_overflow = 0;   // groups opened beyond maxDepth, skipped whole
    int m_skipChars = 0;  // fallback characters still to skip after \uN
    bool m_truncated = false;
    char16_t m_highSurrogate = 0;

    int m_deff = 0;
    QHash<int, QString> m_fonts;
    // The number given by the last \f inside the font table. The next ';' files the collected name
    // under this number.
    int m_fontEntry = 0;
    QByteArray m_fontName;
    QList<QColor> m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorSet = false;

    QString m_run;
    CharState m_runState;
    bool m_runStateValid = false;
    qsizetype m_chars = 0;
    qsizetype m_paragraphs = 0;
    // Lets run() remove the block break of a final \par, so "{\rtf1 a\par}" gives one paragraph,
    // not an empty second one.
    bool m_endsWithBreak = false; // the last thing taken in was a paragraph break
    bool m_lastWasCR = false;     // a decoded CR, so that CR LF makes one break
};

QTextCharFormat Reader::formatFor(const CharState &s) const
{
    QTextCharFormat f;
    // Example: \f2 with the table entry 2 "Arial" gives the family Arial. A missing or empty entry
    // leaves the family unset, and the document default applies.
    const int index = s.font >= 0 ? s.font : m_deff;
    const auto it = m_fonts.constFind(index);
    if (it != m_fonts.constEnd() && !it->isEmpty())
        f.setFontFamilies(QStringList{*it});
    // Half-points to points: the default of 24 gives 12 pt.
    f.setFontPointSize(s.halfPoints / 2.0);
    f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(s.italic);
    f.setFontUnderline(s.underline);
    f.setFontStrikeOut(s.strike);
    // Index 0, an index past the table and an entry without \red, \green or \blue all leave the
    // foreground unset, so the text keeps the default colour.
    if (s.color > 0 && s.color < m_colors.size() && m_colors.at(s.color).isValid())
        f.setForeground(m_colors.at(s.color));
    return f;
}

void Reader::flush()
{
    if (m_run.isEmpty())
        return;
    // One insertText for each run of equal state. This keeps the number of fragments down compared
    // with inserting character by character.
    m_cursor.insertText(m_run, formatFor(m_runState));
    m_run.clear();
}

void Reader::paragraph()
{
    // Once the paragraph limit is reached, the break is not inserted. The flag then stops the main
    // loop after the current byte.
    if (m_paragraphs >= m_limits.maxParagraphs) {
        m_truncated = true;
        return;
    }
    flush();
    const CharState &s = top().chr;
    // The new block takes the current character format, so an empty paragraph keeps the font and
    // size that were in effect at its break.
    m_cursor.insertBlock(QTextBlockFormat(), formatFor(s));
    ++m_paragraphs;
    m_endsWithBreak = true;
}

void Reader::putChar(char32_t c)
{
    if (top().dest != Dest::Text || top().chr.hidden)
        return;
    // Breaks inside a paragraph do not exist in our editors: each one starts a paragraph.
    if (c == '\n' && m_lastWasCR) {
        m_lastWasCR = false;
        return;
    }
    m_lastWasCR = (c == '\r');
    if (c == '\r' || c == '\n' || c == 0x0B || c == 0x2028 || c == 0x2029) {
        paragraph();
        return;
    }
    // NUL, and the characters QTextDocument keeps for objects and frames, are no text.
    if (c == 0 || c == QChar::ObjectReplacementCharacter || c == 0xFDD0 || c == 0xFDD1)
        return;
    // The limit counts characters, not UTF-16 units. A character above U+FFFF counts once but adds
    // two units to the run.
    if (m_chars >= m_limits.maxChars) {
        m_truncated = true;
        return;
    }
    const CharState &s = top().chr;
    if (!m_runStateValid || !(s == m_runState)) {
        flush();
        m_runState = s;
        m_runStateValid = true;
    }
    if (c > 0xFFFF) {
        m_run.append(QChar::highSurrogate(c));
        m_run.append(QChar::lowSurrogate(c));
    } else {
        m_run.append(QChar(char16_t(c)));
    }
    ++m_chars;
    m_endsWithBreak = false;
}

void Reader::putUnicode(int code)
{
    const char16_t u = char16_t(code < 0 ? code + 65536 : code);
    if (QChar::isHighSurrogate(u)) {
        if (m_highSurrogate)
            putChar(QChar::ReplacementCharacter);
        m_highSurrogate = u;
        return;
    }
    if (QChar::isLowSurrogate(u)) {
        if (m_highSurrogate)
            putChar(QChar::surrogateToUcs4(m_highSurrogate, u));
        else
            putChar(QChar::ReplacementCharacter);
        m_highSurrogate = 0;
        return;
    }
    if (m_highSurrogate) {
        putChar(QChar::ReplacementCharacter);
        m_highSurrogate = 0;
    }
    putChar(u);
}

void Reader::textByte(uchar b)
{
    // Fallback bytes are dropped before anything else, so they do not break up a waiting surrogate
    // pair.
    if (m_skipChars > 0) {
        --m_skipChars;
        return;
    }
    if (m_highSurrogate) {
        m_highSurrogate = 0;
        putChar(QChar::ReplacementCharacter);
    }
    Group &g = top();
    switch (g.dest) {
    case Dest::Text:
        putChar(cp1252Table()[b].unicode());
        break;
    case Dest::FontTable:
        if (b == ';') {
            // The first name filed for a font number wins. Names are capped at kMaxNameLength
            // bytes and decoded through the code page before trimming.
            if (m_fonts.size() < kMaxTableEntries && !m_fonts.contains(m_fontEntry))
                m_fonts.insert(m_fontEntry, CodePage::toUnicode(m_fontName).trimmed());
            m_fontName.clear();
        } else if (m_fontName.size() < kMaxNameLength) {
            m_fontName.append(char(b));
        }
        break;
    case Dest::ColorTable:
        if (b == ';') {
            if (m_colors.size() < kMaxTableEntries)
                m_colors.append(m_colorSet ? QColor(m_red, m_green, m_blue) : QColor());
            m_red = m_green = m_blue = 0;
            m_colorSet = false;
        }
        break;
    case Dest::Skip:
        break;
    }
}

void Reader::controlSymbol(char c)
{
    switch (c) {
    case '\\':
    case '{':
    case '}':
        // Escaped delimiters go through textByte like plain bytes. This lets them become body text
        // or part of a font name, depending on the destination.
        textByte(uchar(c));
        return;
    case '~':
        if (m_skipChars > 0) {
            --m_skipChars;
            return;
        }
        putChar(0x00A0);
        return;
    case '_':
        if (m_skipChars > 0) {
            --m_skipChars;
            return;
        }
        putChar(0x2011);
        return;
    case '*':
        // \* skips only the group it appears in, because the destination belongs to the top group
        // and is popped along with it.
        top().dest = Dest::Skip;
        return;
    case '\r':
    case '\n':
        // A backslash followed by a raw line break is a paragraph break, whereas raw line breaks
        // on their own are ignored by run().
        controlWord("par", false, 0);
        return;
    case '\t':
        controlWord("tab", false, 0);
        return;
    default:
        // \- (optional hyphen), \| and \: and the unknown: nothing to show.
        if (m_skipChars > 0)
            --m_skipChars;
        return;
    }
}

void Reader::controlWord(const QByteArray &w, bool hasParam, int param)
{
    Group &g = top();
    if (m_skipChars > 0) {
        --m_skipChars;
        return;
    }

    // Destinations.
    if (w == "fonttbl") {
        g.dest = Dest::FontTable;
        return;
    }
    if (w == "colortbl") {
        g.dest = Dest::ColorTable;
        return;
    }
    if (isSkippedDestination(w)) {
        g.dest = Dest::Skip;
        return;
    }

    // Inside the font table, only \f matters. \fnil, \fcharset and similar words are ignored here
    // and do not change the body formatting.
    if (g.dest == Dest::FontTable) {
        if (w == "f") {
            m_fontEntry = param;
            m_fontName.clear();
        }
        return;
    }
    if (g.dest == Dest::ColorTable) {
        // A colour word without a number gives 0, and values outside 0..255 are clamped.
        const int v = std::clamp(param, 0, 255);
        if (w == "red") {
            m_red = v;
            m_colorSet = true;
        } else if (w == "green") {
            m_green = v;
            m_colorSet = true;
        } else if (w == "blue") {
            m_blue = v;
            m_colorSet = true;
        }
        return;
    }

    // A bare toggle switches on, and only a parameter of 0 switches off. So \b and \b1 set bold,
    // while \b0 clears it.
    const bool on = !hasParam || param != 0;
    CharState &s = g.chr;
    // Section, page, line and table-row breaks all become paragraphs, since the editors have only
    // paragraphs.
    if (w == "par" || w == "line" || w == "page" || w == "sect" || w == "row") {
        if (g.dest == Dest::Text && !s.hidden)
            paragraph();
    } else if (w == "tab" || w == "cell") {
        putChar('\t');
    } else if (w == "u") {
        if (g.dest == Dest::Text && !s.hidden)
            putUnicode(std::clamp(param, -32768, 65535));
        m_skipChars = g.uc;
    } else if (w == "uc") {
        g.uc = std::clamp(param, 0, 16);
    } else if (w == "plain") {
        s = CharState();
    } else if (w == "b") {
        s.bold = on;
    } else if (w == "i") {
        s.italic = on;
    } else if (w == "ul" || w == "uld" || w == "uldb" || w == "uldash" || w == "uldashd"
               || w == "uldashdd" || w == "ulth" || w == "ulw" || w == "ulwave") {
        s.underline = on;
    } else if (w == "ulnone") {
        s.underline = false;
    } else if (w == "strike" || w == "striked") {
        s.strike = on;
    } else if (w == "v") {
        s.hidden = on;
    } else if (w == "fs") {
        // The cap is the same one Writer's halfPointsOf applies, so sizes that Writer writes read
        // back unchanged.
        if (param > 0)
            s.halfPoints = std::min(param, 3276);
    } else if (w == "f") {
        s.font = std::max(param, 0);
    } else if (w == "cf") {
        s.color = std::max(param, 0);
    } else if (w == "deff") {
        m_deff = std::max(param, 0);
    } else {
        for (const auto &[name, c] : kSymbolWords)
            if (w == name) {
                putChar(c);
                break;
            }
    }
    // \ansicpg names the code page of \'hh and plain bytes; Windows-1252 is the only one we
    // read, and every other control word is skipped.
}

Rtf::ReadResult Reader::run()
{
    Rtf::ReadResult result;
    // Non-RTF input gives ok == false and leaves the cursor and its document untouched.
    if (!Rtf::isRtf(m_data))
        return result;
    result.ok = true;

    m_groups.reserve(std::min(m_limits.maxDepth, 64) + 1);
    // The whole read, including the removal of the selection, forms a single undo step.
    m_cursor.beginEditBlock();
    // A read at a cursor with a selection replaces the selection.
    if (m_cursor.hasSelection())
        m_cursor.removeSelectedText();

    QByteArray word;
    bool finished = false;
    while (!atEnd() && !finished) {
        const char c = m_data[m_pos++];
        if (m_overflow > 0) {
            if (c == '{')
                ++m_overflow;
            else if (c == '}')
                --m_overflow;
            else if (c == '\\' && !atEnd())
                ++m_pos; // an escaped brace must not count
            continue;
        }
        switch (c) {
        case '{':
            if (int(m_groups.size()) >= m_limits.maxDepth) {
                m_overflow = 1;
                break;
            }
            // The outermost group starts from defaults. Each inner group starts as a copy of its
            // parent.
            m_groups.push_back(m_groups.empty() ? Group() : m_groups.back());
            m_skipChars = 0;
            break;
        case '}':
            if (m_groups.empty())
                break;
            if (top().dest == Dest::FontTable && !m_fontName.isEmpty())
                textByte(';'); // an entry whose group ends without its ";"
            if (m_highSurrogate) {
                m_highSurrogate = 0;
                putChar(QChar::ReplacementCharacter);
            }
            m_groups.pop_back();
            m_skipChars = 0;
            // Reading stops at the brace that closes the outermost group. Bytes after it are left
            // unread, and result.end reports where reading stopped.
            if (m_groups.empty())
                finished = true;
            break;
        case '\\': {
            if (atEnd())
                break;
            // A control word that comes before any '{' still needs a group to act on.
            if (m_groups.empty())
                m_groups.push_back(Group());
            const char d = m_data[m_pos];
            if (d == '\'') {
                ++m_pos;
                int v = 0;
                int digits = 0;
                while (digits < 2 && !atEnd() && hexValue(m_data[m_pos]) >= 0) {
                    v = v * 16 + hexValue(m_data[m_pos++]);
                    ++digits;
                }
                // "\'" with no hex digit after it yields nothing. With one digit, that digit is
                // the value, so "\'4x" gives byte 4.
                if (digits > 0)
                    textByte(uchar(v));
                break;
            }
            if (!isLetter(d)) {
                ++m_pos;
                controlSymbol(d);
                break;
            }
            word.clear();
            int length = 0;
            while (!atEnd() && isLetter(m_data[m_pos])) {
                // Letters beyond kMaxWordLength are consumed but not kept. The length check below
                // then drops such an over-long word.
                if (length < kMaxWordLength)
                    word.append(m_data[m_pos]);
                ++length;
                ++m_pos;
            }
            bool hasParam = false;
            bool negative = false;
            qint64 value = 0;
            // A '-' counts as a sign only when a digit follows. Otherwise it stays in the stream
            // as the next character.
            if (!atEnd() && m_data[m_pos] == '-' && m_pos + 1 < m_data.size()
                && isDigit(m_data[m_pos + 1])) {
                negative = true;
                ++m_pos;
            }
            while (!atEnd() && isDigit(m_data[m_pos])) {
                hasParam = true;
                // Saturates at INT_MAX, so a long digit string cannot overflow param.
                value = std::min<qint64>(value * 10 + (m_data[m_pos] - '0'), 0x7FFFFFFF);
                ++m_pos;
            }
            // A single space ends the control word and belongs to it. A second space is text.
            if (!atEnd() && m_data[m_pos] == ' ')
                ++m_pos;
            const int param = int(negative ? -value : value);
            if (length > kMaxWordLength) {
                if (m_skipChars > 0)
                    --m_skipChars;
                break;
            }
            if (word == "bin") {
                // Binary data that may hold any byte, braces included.
                const qint64 n = std::max(param, 0);
                // Bytes after \bin are skipped by count, clamped to what is left of the data, so
                // braces inside them never change the group depth.
                m_pos += std::min<qint64>(n, m_data.size() - m_pos);
                break;
            }
            controlWord(word, hasParam, param);
            break;
        }
        case '\r':
        case '\n':
        // Raw line breaks and NULs in the stream are only formatting of the RTF source. Text
        // breaks come from \par and its kin.
        case '\0':
            break;
        default:
            // Text that appears before any group opens is dropped.
            if (m_groups.empty())
                break;
            textByte(uchar(c));
            break;
        }
        if (m_truncated)
            break;
    }
    if (m_highSurrogate && !m_groups.empty())
        putChar(QChar::ReplacementCharacter);
    flush();
    // The stream's last paragraph break is the document's own end.
    if (m_endsWithBreak)
        m_cursor.deletePreviousChar();
    m_cursor.endEditBlock();

    result.end = m_pos;
    result.truncated = m_truncated;
    return result;
}

// ---------------------------------------------------------------------------------------
// Writer

struct RunFormat {
    int font = 0;
    int halfPoints = kDefaultHalfPoints;
    int color = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
};

// Returns half-points. A pixel-sized font is taken at 96 dpi: 16 px gives 12 pt, which gives 24.
int halfPointsOf(const QFont &f)
{
    double pt = f.pointSizeF();
    if (pt <= 0 && f.pixelSize() > 0)
        pt = f.pixelSize() * 72.0 / 96.0;
    if (pt <= 0)
        return kDefaultHalfPoints;
    return std::clamp(int(std::lround(pt * 2)), 1, 3276);
}

QString familyOf(const QFont &f)
{
    const QStringList families = f.families();
    // Only the first family is written. The font table holds one name per entry.
    return families.isEmpty() ? f.family() : families.first();
}

class Writer
{
public:
    explicit Writer(const QTextDocument &doc) : m_doc(doc) {}
    QByteArray run();

private:
    RunFormat formatOf(const QTextCharFormat &fmt);
    int fontIndex(const QString &family);
    int colorIndex(const QColor &c);
    void word(const char *w, int param = INT_MIN);
    void literal(char c);
    void text(const QString &s);
    void changeTo(const RunFormat &f);
    static void escapeName(QByteArray &out, const QString &name);

    const QTextDocument &m_doc;
    QStringList m_fonts;
    QList<QColor> m_colors; // entry 0 is "auto" and stays implicit
    QByteArray m_body;
    bool m_needSpace = false;
    RunFormat m_current;
};

// A linear search, where the first family added gets index 0. run() adds the document's default
// family first, which makes it \f0, matching \deff0.
int Writer::fontIndex(const QString &family)
{
    const qsizetype i = m_fonts.indexOf(family);
    if (i >= 0)
        return int(i);
    m_fonts.append(family);
    return int(m_fonts.size() - 1);
}

// Returns a 1-based index because the written table starts with an empty automatic entry. Colours
// are compared by rgb(), so alpha makes no difference.
int Writer::colorIndex(const QColor &c)
{
    const QColor rgb = c.toRgb();
    for (qsizetype i = 0; i < m_colors.size(); ++i)
        if (m_colors.at(i).rgb() == rgb.rgb())
            return int(i) + 1;
    m_colors.append(rgb);
    return int(m_colors.size());
}

RunFormat Writer::formatOf(const QTextCharFormat &fmt)
{
    // Properties the fragment does not set take the document's default font, so every run gets a
    // complete RunFormat.
    const QFont f = fmt.font().resolve(m_doc.defaultFont());
    RunFormat r;
    r.font = fontIndex(familyOf(f));
    r.halfPoints = halfPointsOf(f);
    r.bold = f.bold();
    r.italic = f.italic();
    r.underline = f.underline();
    r.strike = f.strikeOut();
    const QBrush fg = fmt.foreground();
    // A fragment without a foreground brush keeps colour 0, which is written as \cf0, the
    // automatic colour.
    if (fg.style() != Qt::NoBrush)
        r.color = colorIndex(fg.color());
    return r;
}

void Writer::word(const char *w, int param)
{
    m_body.append('\\');
    m_body.append(w);
    // INT_MIN means the word has no parameter. The trailing digits are otherwise the parameter.
    if (param != INT_MIN)
        m_body.append(QByteArray::number(param));
    // A control word must be ended before a literal character. literal() writes the delimiting
    // space only when one is actually needed.
    m_needSpace = true;
}

void Writer::literal(char c)
{
    if (m_needSpace)
        m_body.append(' ');
    m_needSpace = false;
    m_body.append(c);
}

void Writer::text(const QString &s)
{
    static const char hex[] = "0123456789abcdef";
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s.at(i).unicode();
        if (u == '\\' || u == '{' || u == '}') {
            m_body.append('\\');
            m_body.append(char(u));
            m_needSpace = false;
        } else if (u == '\t') {
            word("tab");
        } else if (u == '\r' || u == '\n' || u == 0x0B || u == QChar::LineSeparator) {
            word("line");
        } else if (u == QChar::ObjectReplacementCharacter || u == 0xFDD0 || u == 0xFDD1
                   || u == 0) {
            // images and frame marks have no text
        } else if (u >= 0x20 && u < 0x7F) {
            literal(char(u));
        } else {
            const QByteArray b = CodePage::fromUnicode(QString(QChar(u)));
            if (!QChar::isSurrogate(u) && !(b.size() == 1 && b[0] == '?' && u != '?')) {
                const uchar v = uchar(b[0]);
                m_body.append("\\'");
                m_body.append(hex[v >> 4]);
                m_body.append(hex[v & 15]);
                m_needSpace = false;
            } else {
                m_body.append("\\u");
                m_body.append(QByteArray::number(u > 32767 ? int(u) - 65536 : int(u)));
                m_body.append('?');
                m_needSpace = false;
            }
        }
    }
}

// Writes only what differs from the previous run. m_current starts out as the \f0 and \fs state
// written at the top of the body.
void Writer::changeTo(const RunFormat &f)
{
    if (f.font != m_current.font)
        word("f", f.font);
    if (f.halfPoints != m_current.halfPoints)
        word("fs", f.halfPoints);
    if (f.color != m_current.color)
        word("cf", f.color);
    if (f.bold != m_current.bold)
        f.bold ? word("b") : word("b", 0);
    if (f.italic != m_current.italic)
        f.italic ? word("i") : word("i", 0);
    if (f.underline != m_current.underline)
        f.underline ? word("ul") : word("ulnone");
    if (f.strike != m_current.strike)
        f.strike ? word("strike") : word("strike", 0);
    m_current = f;
}

void Writer::escapeName(QByteArray &out, const QString &name)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray bytes = CodePage::fromUnicode(name);
    for (char ch : bytes) {
        const uchar v = uchar(ch);
        // Bytes outside printable ASCII, RTF's delimiters and ';' are written as \'hh.
        if (v >= 0x20 && v < 0x7F && ch != '\\' && ch != '{' && ch != '}' && ch != ';') {
            out.append(ch);
        } else {
            out.append("\\'");
            out.append(hex[v >> 4]);
            out.append(hex[v & 15]);
        }
    }
}

QByteArray Writer::run()
{
    const QFont base = m_doc.defaultFont();
    m_fonts.append(familyOf(base));
    m_current.font = 0;
    m_current.halfPoints = halfPointsOf(base);

    // The body is built before the header because fonts and colours are found only while the
    // fragments are walked.
    m_body.append("\\viewkind4\\uc1\\pard");
    word("f", 0);
    word("fs", m_current.halfPoints);
    for (QTextBlock block = m_doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid())
                continue;
            changeTo(formatOf(frag.charFormat()));
            text(frag.text());
        }
        // Every block, the last one included, ends with \par. Reader drops the final break, so the
        // number of paragraphs is kept on a round trip.
        word("par");
        m_body.append("\r\n");
        m_needSpace = false;
    }
    m_body.append('}');

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
    for (qsizetype i = 0; i < m_fonts.size(); ++i) {
        out.append("{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ");
        escapeName(out, m_fonts.at(i));
        out.append(";}");
    }
    out.append("}\r\n");
    // The colour table is written only when some run has a colour. Without it, every \cf stays 0.
    if (!m_colors.isEmpty()) {
        out.append("{\\colortbl ;");
        for (const QColor &c : std::as_const(m_colors))
            out.append("\\red" + QByteArray::number(c.red()) + "\\green"
                       + QByteArray::number(c.green()) + "\\blue"
                       + QByteArray::number(c.blue()) + ";");
        out.append("}\r\n");
    }
    out.append(m_body);
    return out;
}

} // namespace

namespace Rtf {

bool isRtf(QByteArrayView data)
{
    // Only the "{\rtf" prefix is checked. Every read path requires it before touching the target.
    return data.startsWith(QByteArrayView("{\\rtf"));
}

ReadResult read(QByteArrayView data, QTextCursor &cursor, const Limits &limits)
{
    if (!isRtf(data))
        return ReadResult();
    Reader reader(data, cursor, limits);
    return reader.run();
}

ReadResult read(QByteArrayView data, QTextDocument &doc, const Limits &limits)
{
    if (!isRtf(data))
        return ReadResult();
    // The document is cleared only after the data has passed isRtf, so non-RTF input leaves it as
    // it was.
    doc.clear();
    QTextCursor cursor(&doc);
    return read(data, cursor, limits);
}

QByteArray write(const QTextDocument &doc)
{
    Writer writer(doc);
    return writer.run();
}

} // namespace Rtf
