/*
 * The colour's red byte is the lowest: RGB 0x12, 0x34, 0x56 packs to 0x00563412. Alpha is dropped,
 * and the top byte is ignored when unpacking.
 */
#include "platform/colorref.h"

namespace ColorRef {

quint32 fromColor(const QColor &color)
{
    return quint32(color.red()) | (quint32(color.green()) << 8) | (quint32(color.blue()) << 16);
}

QColor toColor(quint32 value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

} // namespace ColorRef
