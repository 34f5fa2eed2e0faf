#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// JPEG pictures decoded through libjpeg. A file that is not a JPEG, or one that libjpeg gives
// up on, yields a null image.
namespace Jpeg {

enum class Colors {
    Full,      // 24-bit colour (or grey)
    Quantized, // at most 236 colours, an indexed image
    ForDisplay // Quantized when the screen has 8 bits per pixel or fewer, else Full
};

inline constexpr int QuantizedColors = 236;

QImage decode(const QByteArray &data, Colors colors = Colors::ForDisplay);
QImage load(const QString &path, Colors colors = Colors::ForDisplay);

// The bits per pixel of the primary screen (24 when there is none).
int displayDepth();

} // namespace Jpeg
