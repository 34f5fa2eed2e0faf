#include "manager/core/findreplace.h"

#include <algorithm>

namespace FindReplace {

namespace {

constexpr qsizetype WindowSize = 250;
constexpr qsizetype WindowStep = 225;
constexpr qsizetype Padding = 2;
// Forward windows go on while P <= length + 223, backward ones while P >= -250.
constexpr qsizetype ForwardSlack = 223;
constexpr qsizetype BackwardLimit = -250;

QChar fold(QChar c)
{
    return (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + 32) : c;
}

// "  " + piece + "  ", folded and reversed as asked.
QString window(QStringView piece, bool foldCase, bool reverse)
{
    QString w;
    w.reserve(piece.size() + 2 * Padding);
    w.append(QLatin1String("  "));
    if (foldCase) {
        for (QChar c : piece)
            w.append(fold(c));
    } else {
        w.append(piece);
    }
    w.append(QLatin1String("  "));
    if (reverse)
        std::reverse(w.begin(), w.end());
    return w;
}

// The 0-based index in w of the first hit of f that lies wholly inside the window's text
// (the textLength characters between the paddings), or -1. A whole word is preceded by a
// blank or `before` and followed by a blank or `after`: LF and CR forward, CR and LF in a
// reversed window.
qsizetype hitInWindow(const QString &w, qsizetype textLength, QStringView f, bool wholeWord,
                      QChar before, QChar after)
{
    const qsizetype textEnd = Padding + textLength;
    qsizetype from = Padding;
    for (;;) {
        const qsizetype i = QStringView(w).indexOf(f, from);
        // Later occurrences end later still: none fits once one runs past the text.
        if (i < 0 || i + f.size() > textEnd)
            return -1;
        if (!wholeWord)
            return i;
        const QChar l = w.at(i - 1);
        const QChar r = w.at(i + f.size());
        if ((l == u' ' || l == before) && (r == u' ' || r == after))
            return i;
        from = i + 1;
    }
}

} // namespace

QString foldAZ(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        out.append(fold(c));
    return out;
}

bool sameTextAZ(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

std::optional<Hit> search(QStringView text, qsizetype caret, QStringView find,
                          const Options &options, bool foldCase)
{
    const qsizetype length = find.size();
    if (length == 0)
        return std::nullopt;
    const qsizetype s = std::clamp<qsizetype>(caret, 0, text.size());

    if (!options.backward) {
        // P is 1-based: the window holds text from 0-based position P - 1.
        for (qsizetype p = s + 1; p <= text.size() + ForwardSlack; p += WindowStep) {
            if (p - 1 >= text.size())
                break; // an empty window holds no text to hit
            const QStringView piece = text.mid(p - 1, std::min(WindowSize, text.size() - (p - 1)));
            const QString w = window(piece, foldCase, false);
            const qsizetype i = hitInWindow(w, piece.size(), find, options.wholeWord, u'\n', u'\r');
            if (i >= 0)
                return Hit{p - 1 + i - Padding, length};
        }
        return std::nullopt;
    }

    QString reversed = find.toString();
    std::reverse(reversed.begin(), reversed.end());
    for (qsizetype p = s + 1; p >= BackwardLimit; p -= WindowStep) {
        const qsizetype n = std::min(p - 1, WindowSize);
        if (n <= 0)
            break;
        const QStringView piece = text.mid(p - 1 - n, n);
        const QString v = window(piece, foldCase, true);
        const qsizetype i = hitInWindow(v, n, reversed, options.wholeWord, u'\r', u'\n');
        if (i >= 0) {
            const qsizetype end = p - 1 - (i - Padding);
            return Hit{end - length, length};
        }
    }
    return std::nullopt;
}

void TextShadow::load(const QString &text)
{
    m_text = text;
    m_valid = true;
    m_prefixEnd = text.size();
    m_suffixStart = 0;
    m_delta = 0;
}

void TextShadow::replaced(qsizetype pos, qsizetype oldLength, qsizetype newLength)
{
    if (!m_valid)
        return;
    const qsizetype d = newLength - oldLength;
    m_prefixEnd = std::min(m_prefixEnd, pos);
    m_suffixStart = std::max(m_suffixStart, pos + oldLength) + d;
    m_delta += d;
}

bool TextShadow::canSearch(qsizetype caret, bool backward) const
{
    if (!m_valid)
        return false;
    return backward ? caret <= m_prefixEnd : caret >= m_suffixStart;
}

std::optional<Hit> TextShadow::search(qsizetype caret, QStringView find, const Options &options,
                                      bool foldCase) const
{
    if (options.backward)
        return FindReplace::search(m_text, caret, find, options, foldCase);
    std::optional<Hit> hit = FindReplace::search(m_text, caret - m_delta, find, options, foldCase);
    if (hit)
        hit->start += m_delta;
    return hit;
}

} // namespace FindReplace
