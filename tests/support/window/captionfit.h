#pragma once

#include <QStringList>

class QWidget;

// Captions that their control cuts, measured with the font's metrics against the rectangle
// that the style gives the text: labels, check boxes and radio buttons (after the indicator),
// push and speed buttons (inside their frame), group titles, turned captions and tab bars
// (every tab shown without scroll buttons). A text must also lie inside every parent up to
// clip (root when null), which cut it off too. Root and the controls shown within it count;
// every page of a tab control counts. Each cut is one line naming the control and its need.
namespace CaptionFit {

QStringList cutCaptions(QWidget *root, QWidget *clip = nullptr);

} // namespace CaptionFit
