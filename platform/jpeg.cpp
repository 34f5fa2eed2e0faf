/*
 * Decodes JPEG bytes into a QImage with libjpeg, optionally reduced to an indexed palette. decode
 * picks the colour mode, allocates a Decoder and hands it to run. run installs an error manager
 * whose error_exit longjmps back to run's setjmp, so a libjpeg failure turns into a false return
 * and a null image. run then reads the header, refuses oversized pictures, chooses the output
 * colour space and quantisation, and copies each scanline into the image's pixel format. load only
 * reads a file and passes its bytes to decode.
 */
#include "platform/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>

#include <QFile>
#include <QGuiApplication>
#include <QScreen>

namespace Jpeg {

namespace {

// Larger pictures are refused rather than risking a huge allocation from a hostile header.
constexpr qint64 MaxPixels = qint64(1) << 28;

struct ErrorManager {
    // pub is the first member, so the jpeg_error_mgr pointer that libjpeg holds can be cast back
    // to the whole ErrorManager in errorExit.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void errorExit(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    // Instead of returning to libjpeg, the error jumps back to the setjmp in run with the value 1.
    std::longjmp(err->jump, 1);
}

void outputMessage(j_common_ptr)
{
    // Warnings about damaged data are not shown; what could be decoded is kept.
}

// Everything libjpeg touches between setjmp and longjmp lives here, outside the jumped-over
// frames, so no destructor is skipped.
struct Decoder {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    QImage image;
    QByteArray row;
};

bool run(Decoder &d, const QByteArray &data, bool quantize)
{
    jpeg_decompress_struct &cinfo = d.cinfo;
    cinfo.err = jpeg_std_error(&d.err.pub);
    d.err.pub.error_exit = errorExit;
    d.err.pub.output_message = outputMessage;
    // setjmp returns non-zero only when errorExit jumps back here; the decompress object is then
    // destroyed and any half-built image dropped.
    if (setjmp(d.err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        d.image = QImage();
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // The product is taken in 64 bits so width times height cannot overflow. 16384×16384 equals
    // the limit exactly and is still accepted.
    if (qint64(cinfo.image_width) * cinfo.image_height > MaxPixels) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // YCCK input is also asked for as CMYK, so both reach the four-channel branch below.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    if (cmyk)
        cinfo.out_color_space = JCS_CMYK;
    else if (cinfo.jpeg_color_space == JCS_GRAYSCALE)
        cinfo.out_color_space = JCS_GRAYSCALE;
    else
        cinfo.out_color_space = JCS_RGB;
    // libjpeg quantises one- and three-component output only.
    const bool indexed = quantize && !cmyk;
    // This is two-pass quantisation with Floyd–Steinberg dithering to at most QuantizedColors
    // entries. libjpeg may use fewer, and actual_number_of_colors reports how many.
    if (indexed) {
        cinfo.quantize_colors = TRUE;
        cinfo.desired_number_of_colors = QuantizedColors;
        cinfo.two_pass_quantize = TRUE;
        cinfo.dither_mode = JDITHER_FS;
    }
    jpeg_start_decompress(&cinfo);

    // The output size is read only after jpeg_start_decompress, which sets it.
    const int w = int(cinfo.output_width);
    const int h = int(cinfo.output_height);
    QImage::Format format = QImage::Format_RGB32;
    if (indexed)
        format = QImage::Format_Indexed8;
    else if (cinfo.out_color_space == JCS_GRAYSCALE)
        format = QImage::Format_Grayscale8;
    d.image = QImage(w, h, format);
    // A null image means the allocation failed; the decode is abandoned.
    if (d.image.isNull()) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (indexed) {
        // The palette comes from libjpeg's colormap: grey output has one colormap row, colour
        // output three.
        QList<QRgb> table(cinfo.actual_number_of_colors);
        for (int i = 0; i < cinfo.actual_number_of_colors; ++i) {
            if (cinfo.out_color_components == 1) {
                const int g = cinfo.colormap[0][i];
                table[i] = qRgb(g, g, g);
            } else {
                table[i] = qRgb(cinfo.colormap[0][i], cinfo.colormap[1][i], cinfo.colormap[2][i]);
            }
        }
        d.image.setColorTable(table);
    }

    const int comps = cinfo.output_components;
    QByteArray &rowBuffer = d.row;
    // One row buffer of width times components bytes is reused for every scanline and kept in
    // Decoder, outside the frames a longjmp skips.
    rowBuffer = QByteArray(qsizetype(w) * comps, '\0');
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        JSAMPROW row = reinterpret_cast<JSAMPROW>(rowBuffer.data());
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            break;
        uchar *dst = d.image.scanLine(y);
        const auto *src = reinterpret_cast<const uchar *>(rowBuffer.constData());
        if (indexed || format == QImage::Format_Grayscale8) {
            // Indexed and grey output are one byte per pixel, so a row is copied as it is.
            memcpy(dst, src, size_t(w));
        } else if (cmyk) {
            // Adobe writes CMYK inverted; the channels come out as such.
            auto *out = reinterpret_cast<QRgb *>(dst);
            for (int x = 0; x < w; ++x) {
                // Because the channels come out inverted, multiplying each by K gives the RGB
                // value directly: C=255 and K=128 give red 255*128/255 = 128.
                const int k = src[4 * x + 3];
                out[x] = qRgb(src[4 * x] * k / 255, src[4 * x + 1] * k / 255,
                              src[4 * x + 2] * k / 255);
            }
        } else {
            auto *out = reinterpret_cast<QRgb *>(dst);
            for (int x = 0; x < w; ++x)
                out[x] = qRgb(src[3 * x], src[3 * x + 1], src[3 * x + 2]);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

int displayDepth()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->depth() : 24;
}

QImage decode(const QByteArray &data, Colors colors)
{
    // Shorter input is refused before libjpeg is touched.
    if (data.size() < 4)
        return QImage();
    bool quantize = colors == Colors::Quantized;
    // ForDisplay quantises only when the primary screen has 8 bits per pixel or fewer.
    if (colors == Colors::ForDisplay)
        quantize = displayDepth() <= 8;
    // The Decoder is allocated here, outside run's frame, as its comment requires.
    auto d = std::make_unique<Decoder>();
    if (!run(*d, data, quantize))
        return QImage();
    return d->image;
}

QImage load(const QString &path, Colors colors)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    return decode(file.readAll(), colors);
}

} // namespace Jpeg
