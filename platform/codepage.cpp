/*
 * Converts between Windows-1252 bytes and text: bytes 0x80–0x9F go through kHigh, and all other
 * values map to themselves. Case folding touches only ASCII letters.
 */
#include "platform/codepage.h"

#include <QList>

namespace {

// 0x80-0x9F of Windows-1252; the undefined slots keep their C1 value.
const char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char encodeOne(char32_t u)
{
    // Below 0x80 and from 0xA0 to 0xFF, the byte and the code point are equal.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return char(u);
    // A linear search of the 32 slots. For example, U+20AC gives 0x80 and U+0081 gives 0x81.
    // U+0080 is not in the table, so it becomes '?'.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u)
            return char(0x80 + i);
    return '?';
}

} // namespace

namespace CodePage {

QString toUnicode(QByteArrayView bytes)
{
    QString out;
    // One QChar per byte, since every byte maps to a single BMP character.
    out.resize(bytes.size());
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes[i]);
        d[i] = (b >= 0x80 && b < 0xA0) ? QChar(kHigh[b - 0x80]) : QChar(b);
    }
    return out;
}

QByteArray fromUnicode(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    // toUcs4 joins a surrogate pair into one value, so a character outside the BMP gives one '?',
    // not two.
    for (char32_t u : text.toUcs4())
        out.append(encodeOne(u));
    return out;
}

char upperAZ(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

QByteArray upperAZ(QByteArrayView text)
{
    QByteArray out(text.data(), text.size());
    for (char &c : out)
        c = upperAZ(c);
    return out;
}

int compareAZ(QByteArrayView a, QByteArrayView b)
{
    // Compares the folded bytes unsigned. For example, "abc" against "ABD" gives -1 at 'C' < 'D',
    // and "ab" against "abc" gives -1 by length. 0xE9 and 'E' are compared raw.
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const uchar x = uchar(upperAZ(a[i]));
        const uchar y = uchar(upperAZ(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool sameTextAZ(QByteArrayView a, QByteArrayView b)
{
    // The size test skips the byte loop for texts of different length.
    return a.size() == b.size() && compareAZ(a, b) == 0;
}

} // namespace CodePage
