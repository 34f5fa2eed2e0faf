/*
 * Splits a text into what a spell checker acts on: words to look up, and three layout findings,
 * each with its replacement. The findings are a sentence begun with a small letter, punctuation
 * glued to the next word, and a run of blanks between words. next() walks the text from m_pos and
 * skips HTML tags and entities when the options ask for it. Across calls it keeps two flags:
 * whether the next word begins a sentence, and whether the current line has held more than blanks.
 * Every replacement must be reported through replaced(), which edits the stored text and moves the
 * position, so later tokens refer to the edited text.
 */
#include "platform/spelltokens.h"

#include <QRegularExpression>

namespace SpellTokens {

namespace {

bool isWordChar(QChar c)
{
    // Marks count as word characters, so combining accents stay inside the word.
    return c.isLetterOrNumber() || c.isMark();
}

bool isApostrophe(QChar c)
{
    // U+2019 is the typographic right single quotation mark.
    return c == QLatin1Char('\'') || c == QChar(0x2019);
}

bool isBlank(QChar c)
{
    // U+00A0, the no-break space, counts as a blank, so two of them between words are reported
    // like two spaces.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0xA0);
}

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator
           || c == QChar::LineSeparator;
}

} // namespace

bool isRomanNumeral(const QString &word)
{
    // Case-sensitive: "XIV" matches, "xiv" and "IIII" do not; the largest numeral it takes is
    // MMMCMXCIX.
    static const QRegularExpression roman(QStringLiteral(
        "^M{0,3}(CM|CD|D?C{0,3})(XC|XL|L?X{0,3})(IX|IV|V?I{0,3})$"));
    // Every group may be empty, so the pattern alone would match an empty word.
    return !word.isEmpty() && roman.match(word).hasMatch();
}

bool ignored(const QString &word, const Options &options)
{
    int letters = 0, digits = 0, upper = 0;
    for (QChar c : word) {
        if (c.isDigit())
            ++digits;
        else if (c.isLetter()) {
            ++letters;
            if (c.isUpper())
                ++upper;
        }
    }
    // "1984" has no letter and is skipped whatever the options say.
    if (letters == 0)
        return true; // a number is no word
    if (digits > 0 && options.ignoreDigits)
        return true;
    if (options.ignoreRoman && isRomanNumeral(word))
        return true;
    // "NASA" has 4 letters, all upper, so it is skipped; a single capital such as "A" is still
    // looked up.
    return options.ignoreCaps && letters >= 2 && upper == letters;
}

Tokenizer::Tokenizer(const QString &text, const Options &options)
    : m_text(text)
    , m_options(options)
{
}

// Extends over word characters and over an apostrophe only between two letters: "o'clock" is one
// word, while "dogs'" stops before its apostrophe.
int Tokenizer::wordEnd(int from) const
{
    const int n = int(m_text.size());
    int i = from;
    while (i < n) {
        const QChar c = m_text.at(i);
        if (isWordChar(c)) {
            ++i;
        } else if (isApostrophe(c) && i > from && i + 1 < n && m_text.at(i - 1).isLetter()
                   && m_text.at(i + 1).isLetter()) {
            ++i;
        } else {
            break;
        }
    }
    return i;
}

bool Tokenizer::skipMarkup()
{
    const QChar c = m_text.at(m_pos);
    if (c == QLatin1Char('<')) {
        const qsizetype close = m_text.indexOf(QLatin1Char('>'), m_pos + 1);
        const qsizetype lineEnd = m_text.indexOf(QLatin1Char('\n'), m_pos + 1);
        // A '>' on a later line does not close the tag; then '<' is treated as plain punctuation.
        if (close < 0 || (lineEnd >= 0 && lineEnd < close))
            return false;
        m_pos = int(close) + 1;
        return true;
    }
    if (c == QLatin1Char('&')) {
        int i = m_pos + 1;
        const int n = int(m_text.size());
        if (i < n && m_text.at(i) == QLatin1Char('#'))
            ++i;
        const int nameStart = i;
        // An entity name is at most 32 ASCII letters or digits, as in "&amp;" or "&#160;".
        while (i < n && i - nameStart < 32 && m_text.at(i).isLetterOrNumber() && m_text.at(i).unicode() < 128)
            ++i;
        if (i > nameStart && i < n && m_text.at(i) == QLatin1Char(';')) {
            m_pos = i + 1;
            return true;
        }
    }
    return false;
}

bool Tokenizer::next(Token &token)
{
    const int n = int(m_text.size());
    while (m_pos < n) {
        const QChar c = m_text.at(m_pos);
        // When skipMarkup() finds no tag or entity it leaves m_pos alone and the character is
        // classed below.
        if (m_options.html && (c == QLatin1Char('<') || c == QLatin1Char('&')) && skipMarkup())
            continue;

        if (isWordChar(c)) {
            m_lineHasText = true;
            const int end = wordEnd(m_pos);
            const QString word = m_text.mid(m_pos, end - m_pos);
            // m_pos is not advanced, so the next call hands out the same word again, now as a
            // Word; "hello" gets the suggestion "Hello".
            if (m_sentenceStart && m_options.findUncapitalised && c.isLower()) {
                // Asked first; the word's spelling is checked after it.
                m_sentenceStart = false;
                m_last = Token{Token::Kind::Uncapitalised, m_pos, end - m_pos,
                               c.toUpper() + word.mid(1)};
                token = m_last;
                return true;
            }
            m_sentenceStart = false;
            const int start = m_pos;
            m_pos = end;
            // A skipped word still ends the sentence start.
            if (ignored(word, m_options))
                continue;
            m_last = Token{Token::Kind::Word, start, end - start, QString()};
            token = m_last;
            return true;
        }

        if (isBlank(c)) {
            int end = m_pos;
            while (end < n && isBlank(m_text.at(end)))
                ++end;
            const int start = m_pos;
            m_pos = end;
            // Only runs of at least 2 blanks with a word character on both sides count: "a  b"
            // gives start 1, length 2, suggestion " ".
            if (m_options.findExtraSpaces && end - start >= 2 && start > 0 && end < n
                && isWordChar(m_text.at(start - 1)) && isWordChar(m_text.at(end))) {
                m_last = Token{Token::Kind::ExtraSpaces, start, end - start, QStringLiteral(" ")};
                token = m_last;
                return true;
            }
            continue;
        }

        if (isLineBreak(c)) {
            // A hard-wrapped line goes on with its sentence; only an empty line (or what
            // ended a sentence before the break) starts a new one.
            if (!m_lineHasText)
                m_sentenceStart = true;
            m_lineHasText = false;
            // CRLF is taken as one break; read as two, the '\n' would find the line empty and
            // start a sentence on a hard-wrapped line.
            if (c == QLatin1Char('\r') && m_pos + 1 < n && m_text.at(m_pos + 1) == QLatin1Char('\n'))
                ++m_pos;
            ++m_pos;
            continue;
        }

        m_lineHasText = true;

        const bool sentenceEnd = c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?');
        const bool pause = c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char(':');
        const int at = m_pos++;
        if (!sentenceEnd && !pause)
            continue;
        const QChar after = m_pos < n ? m_text.at(m_pos) : QChar();
        // A word character right after the mark, as in "e.g." or "3.5", keeps the sentence going.
        if (sentenceEnd)
            m_sentenceStart = !isWordChar(after);
        // Glued to a word on both sides: "end.Next", "one,two" (not "3.5", "e.g.").
        int wordBefore = 0;
        // Counts only letters, so a digit before the mark, as in "3.5", gives 0.
        for (int i = at - 1; i >= 0 && m_text.at(i).isLetter(); --i)
            ++wordBefore;
        // "end.Next" has 3 letters before and a capital after, so it is glued; "end.next" is not,
        // while "one,two" is, since a pause needs only a letter after.
        const bool glued = wordBefore >= 2 && after.isLetter()
                           && (pause || after.isUpper());
        if (m_options.findMissingSpaces && glued) {
            // After a glued full stop the next word still begins a sentence; after a glued comma
            // it does not.
            m_sentenceStart = sentenceEnd;
            m_last = Token{Token::Kind::MissingSpace, at, 1, QString(c) + QLatin1Char(' ')};
            token = m_last;
            return true;
        }
    }
    return false;
}

// Acts on the kind of the last token handed out. After Uncapitalised, the walk returns to the
// corrected word so that its spelling is looked up, and sentenceStart is cleared so that it is not
// flagged again.
void Tokenizer::replaced(int start, int length, const QString &with)
{
    m_text.replace(start, length, with);
    // A capitalised first word is still to be looked up.
    m_pos = m_last.kind == Token::Kind::Uncapitalised ? start : start + int(with.size());
    if (m_last.kind == Token::Kind::Uncapitalised)
        m_sentenceStart = false;
}

} // namespace SpellTokens
