#pragma once

#include <QColor>
#include <QtGlobal>

// Colours as the design stores them: a Windows colour value, 0x00BBGGRR.
namespace ColorRef {

quint32 fromColor(const QColor &color);
QColor toColor(quint32 value);

} // namespace ColorRef
