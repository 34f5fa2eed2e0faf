/*
 * Lowers or raises every byte by PasswordShift modulo 256, so each call undoes the other.
 */
#include "manager/core/passwordshift.h"

namespace {

QByteArray shifted(QByteArrayView text, int delta)
{
    QByteArray out(text.data(), text.size());
    for (char &c : out)
        c = char((static_cast<unsigned char>(c) + delta) & 0xFF);
    return out;
}

} // namespace

QByteArray lowerPassword(QByteArrayView plain)
{
    // Adding 239 modulo 256 subtracts 17.
    return shifted(plain, 256 - PasswordShift);
}

QByteArray raisePassword(QByteArrayView stored)
{
    return shifted(stored, PasswordShift);
}
