#pragma once

#include <QPoint>

// Where printing puts the title block and the content, from the printer's resolution and
// printable area. Title positions are printer dots; the content rectangle is in twips
// (1/1440 inch), relative to the printable area.
namespace PrintLayout {

inline constexpr int TwipsPerInch = 1440;
inline constexpr int RuleLength = 120; // underscores
inline constexpr int RulePoints = 12;
inline constexpr int HeadingPoints = 22;

struct TitleBlock {
    int quarter = 0; // a quarter inch in horizontal dots
    QPoint topRule;
    QPoint heading;
    QPoint bottomRule;
};

// Vertical positions follow the horizontal resolution too.
TitleBlock titleBlock(int dpiX);

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Rect &o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

Rect contentTwips(int printableWidthDots, int printableHeightDots, int dpiX, int dpiY);
Rect twipsToDots(const Rect &twips, int dpiX, int dpiY);

} // namespace PrintLayout
