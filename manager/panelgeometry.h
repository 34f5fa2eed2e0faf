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

// The right-edge panels expanded: from ExpandedLeft to the right edge, a bottom cut short of
// the client height; the controls that follow the width stay ExpandedMargin narrower. The
// new-mail and digest panels rise to ExpandedTop; the newsletter's strip is there already.
constexpr int ExpandedLeft = 256;
constexpr int ExpandedTop = 3;
constexpr int ExpandedBottomCut = 40;
constexpr int ExpandedMargin = 40;

} // namespace PanelGeometry
