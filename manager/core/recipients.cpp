/*
 * Turns the Send To memo into a To value and a comma-ended send list, splits that list back into
 * recipients, and joins chosen recipients again for the memo. normalizedTo is the shared step.
 * sendList adds a comma to its result and take splits at every comma, so each separator written as
 * ", " becomes a split point.
 */
#include "manager/core/recipients.h"

#include <algorithm>

namespace {

bool isBreak(char c)
{
    return c == '\r' || c == '\n';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isSeparatorByte(char c)
{
    return c == ',' || isBreak(c) || isBlank(c);
}

} // namespace

namespace Recipients {

QByteArray normalizedTo(const QByteArray &memoText)
{
    QByteArray out;
    out.reserve(memoText.size() + 16);
    const qsizetype n = memoText.size();
    qsizetype i = 0;
    while (i < n) {
        if (!isSeparatorByte(memoText[i])) {
            out += memoText[i++];
            continue;
        }
        // A run of commas, blanks and line breaks.
        const qsizetype start = i;
        int commas = 0;
        bool breaks = false;
        while (i < n && isSeparatorByte(memoText[i])) {
            commas += memoText[i] == ',';
            breaks = breaks || isBreak(memoText[i]);
            ++i;
        }
        // For example, " a,,b\n" becomes "a, b": the leading blank and trailing break are dropped
        // and the double comma becomes ", ".
        if (start == 0 || i == n)
            continue; // nothing before or after it to separate
        // "a , b" keeps " , " as typed. Blanks alone, as in "a b", also stay as typed, so take
        // later returns "a b" as one recipient.
        if (!breaks && commas <= 1)
            out += memoText.mid(start, i - start); // as typed
        else
            out += ", ";
    }
    return out;
}

QByteArray sendList(const QByteArray &memoText)
{
    const QByteArray to = normalizedTo(memoText);
    return to.isEmpty() ? QByteArray() : to + ',';
}

QByteArrayList take(QByteArray &sendList)
{
    QByteArrayList out;
    while (!sendList.isEmpty()) {
        const qsizetype comma = sendList.indexOf(',');
        if (comma < 0) {
            out.append(sendList);
            sendList.clear();
            break;
        }
        out.append(sendList.left(comma));
        // Pieces keep their blanks: "a, b," gives "a" and " b".
        sendList.remove(0, comma + 1);
    }
    return out;
}

QByteArray joined(const QByteArrayList &recipients, const QList<int> &positions)
{
    QByteArrayList kept;
    for (const int i : positions)
        if (i >= 0 && i < recipients.size())
            kept << recipients.at(i).trimmed();
    return kept.join(", ");
}

} // namespace Recipients
