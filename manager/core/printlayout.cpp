/*
 * Works out print positions. The title block comes from the horizontal resolution alone, and the
 * content rectangle is in twips at a fixed left and top offset. A further function converts twips
 * back to dots.
 */
#include "manager/core/printlayout.h"

namespace PrintLayout {

namespace {

constexpr int ContentLeft = 250;
constexpr int ContentTop = 2000;

int scale(int value, int numerator, int denominator)
{
    // A resolution of zero or less gives 0 rather than dividing. The 64-bit product keeps large
    // values from overflowing. For example, 9000 twips at 600 dpi gives 3750 dots.
    return denominator > 0 ? int(qint64(value) * numerator / denominator) : 0;
}

} // namespace

TitleBlock titleBlock(int dpiX)
{
    TitleBlock t;
    t.quarter = dpiX / 4;
    const int q = t.quarter;
    t.topRule = QPoint(0, 0);
    t.heading = QPoint(q, q + q / 4);
    // At 600 dpi, quarter is 150 and q/4 is 37, so the heading is at (150, 187) and the bottom
    // rule at y 411.
    t.bottomRule = QPoint(0, 2 * q + 3 * (q / 4));
    return t;
}

Rect contentTwips(int printableWidthDots, int printableHeightDots, int dpiX, int dpiY)
{
    // Right and bottom are the whole printable size in twips; the left and top offsets are not
    // taken off them.
    return Rect{ContentLeft, ContentTop, scale(printableWidthDots, TwipsPerInch, dpiX),
                scale(printableHeightDots, TwipsPerInch, dpiY)};
}

Rect twipsToDots(const Rect &twips, int dpiX, int dpiY)
{
    return Rect{scale(twips.left, dpiX, TwipsPerInch), scale(twips.top, dpiY, TwipsPerInch),
                scale(twips.right, dpiX, TwipsPerInch), scale(twips.bottom, dpiY, TwipsPerInch)};
}

} // namespace PrintLayout
