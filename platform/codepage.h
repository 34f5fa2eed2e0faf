#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Windows-1252 is the one code page of stored and wire text. Widgets hold QString; every
// conversion between the two goes through here.
namespace CodePage {

// Bytes in Windows-1252 to text. The five bytes the code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, so every byte survives a
// round trip.
QString toUnicode(QByteArrayView bytes);

// Text to Windows-1252 bytes; a character the code page cannot hold becomes "?".
QByteArray fromUnicode(const QString &text);

// Folding touches only the 26 letters a-z; every other byte stays as it is.
char upperAZ(char c);
QByteArray upperAZ(QByteArrayView text);

// Orders two texts by their a-z upper-cased bytes compared unsigned; a proper prefix sorts
// first. Returns <0, 0 or >0.
int compareAZ(QByteArrayView a, QByteArrayView b);

// Equality ignoring the case of a-z only.
bool sameTextAZ(QByteArrayView a, QByteArrayView b);

} // namespace CodePage
