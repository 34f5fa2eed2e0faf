#pragma once

// The main window's panel geometry, in the design's pixels.
namespace PanelGeometry {

constexpr int SideStrip = 24; // the width of a panel's caption strip
constexpr int WorkPanelTop = 3;

constexpr int MailListWidth = 253;
constexpr int MailListExpandedHeight = 361;
constexpr int MailListCollapsedHeight = 85;

// The work panels, opened at the right edge.
constexpr int UserOptionsWidth = 384;
constexpr int NewMLWidth = 384;
constexpr int NewMLHeight = 300;
constexpr int NewAddWidth = 332;
constexpr int SendMailWidth = 295;

// The right-edge panels collapsed to their caption strip.
struct Strip
{
    int height;
    int top;
};
constexpr Strip NewsLetterStrip{94, 3};
constexpr Strip NewMailStrip{85, 102};
constexpr Strip DigestStrip{99, 192};

} // namespace PanelGeometry
