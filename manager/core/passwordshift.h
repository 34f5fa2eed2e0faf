#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Stored POP passwords are kept with every byte lowered by this shift (modulo 256) and read
// back raised by it. One value for Quillpost.ini and every list file: use these, never a copy.
//
// Why 17: a typeable byte (0x20-0xFF) lowered by 17 is never NUL, LF or CR, so a password
// survives a settings line. It can become a blank (from "1") or a quote, so the settings
// writer must quote the value to keep its edges.
inline constexpr unsigned char PasswordShift = 17;

QByteArray lowerPassword(QByteArrayView plain);
QByteArray raisePassword(QByteArrayView stored);
