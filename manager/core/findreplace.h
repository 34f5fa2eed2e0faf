#pragma once

#include <optional>

#include <QString>
#include <QStringView>

// The search of the Find/Replace panel. It never scans the text in one pass: it looks at
// windows of 250 characters that step 225 characters away from the caret, each padded with
// two spaces at both ends, and searches a reversed window for a backward search. Positions
// are those of the rich editor's text (a line break is CR LF).
namespace FindReplace {

struct Options {
    bool wholeWord = false;
    bool backward = false;
};

struct Hit {
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const Hit &o) const { return start == o.start && length == o.length; }
};

// The next hit of find (already folded when the search ignores case) from the caret.
// Forward reads only text[caret..], backward only text[..caret]. foldCase folds the text
// window by window, so the caller never folds the whole text. A hit always lies wholly
// inside the text that its window read, so padding is never taken for text.
std::optional<Hit> search(QStringView text, qsizetype caret, QStringView find,
                          const Options &options, bool foldCase);

// Lower-cases the 26 letters A-Z only.
QString foldAZ(QStringView text);
bool sameTextAZ(QStringView a, QStringView b);

// The editor's text as the search sees it during a run of steps, without re-reading the
// whole document at every step: the text read once, and which parts of the editor's
// current text still equal it after the replacements made since.
class TextShadow
{
public:
    void reset() { m_valid = false; }
    void load(const QString &text);
    bool valid() const { return m_valid; }
    // [pos, pos + oldLength) of the current text became newLength characters.
    void replaced(qsizetype pos, qsizetype oldLength, qsizetype newLength);
    // True when the text that a search from caret reads is still the loaded text; when not,
    // the caller loads the editor's text again.
    bool canSearch(qsizetype caret, bool backward) const;
    std::optional<Hit> search(qsizetype caret, QStringView find, const Options &options,
                              bool foldCase) const;
    qsizetype currentLength() const { return m_text.size() + m_delta; }

private:
    QString m_text;
    bool m_valid = false;
    qsizetype m_prefixEnd = 0;   // current [0, m_prefixEnd) equals the loaded text there
    qsizetype m_suffixStart = 0; // current [m_suffixStart, end) equals loaded + m_delta
    qsizetype m_delta = 0;
};

} // namespace FindReplace
