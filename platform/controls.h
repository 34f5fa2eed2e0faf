#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <Qt>

class QCheckBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;
class TLabelEffect;
class TSingleLineEdit;

// The controls of the design's windows, each made at its fixed rectangle the way the design
// places it. A name may be null: the control then has none.
namespace Controls {

// QLineEdit's own limit: an edit the design gives no maximum length.
constexpr int NoLimit = 32767;

// Labels show their text as plain text.
QLabel *label(QWidget *parent, const QString &text, const QRect &geometry, bool wrap = false,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
TSingleLineEdit *edit(QWidget *parent, const char *name, int maxLength, const QRect &geometry);
QCheckBox *check(QWidget *parent, const char *name, const QString &caption, const QRect &geometry);
QPushButton *button(QWidget *parent, const char *name, const QString &caption,
                    const QString &hint, const QRect &geometry);
// A speed button takes no focus, so the Edit commands still act on the focused control; a
// flat one shows its frame only under the mouse.
QToolButton *speedButton(QWidget *parent, const char *name, const QString &caption,
                         const QString &hint, const QRect &geometry, bool flat = false);
// A row of equal tool buttons along a bar. The buttons that fit the bar's width show; when
// some do not, a more button follows the last one shown and its menu holds the rest, so every
// command stays reachable on a narrow bar. The row follows the bar's resizes.
class ButtonRow : public QObject
{
public:
    struct Geometry
    {
        QPoint origin;     // the first button's top left; the row keeps origin.x at its end too
        int pitch = 0;     // from one button's left edge to the next one's
        QSize button;      // every button's size
        int moreWidth = 0; // the more button is as high as the buttons
    };

    // The menu's items are named after their buttons, show the buttons' hints, are enabled as
    // the buttons are, and click them.
    ButtonRow(QWidget *bar, const char *moreName, const QList<QToolButton *> &buttons,
              const Geometry &geometry);

    QToolButton *moreButton() const { return m_more; }
    void layout();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_bar;
    QList<QToolButton *> m_buttons;
    Geometry m_geometry;
    QToolButton *m_more;
};

// A one-line label that shows as much of its text as fits, cut with an ellipsis, and then
// carries the whole text as its tooltip. text() is always the whole text. A neighbour on its
// right (a sibling), while it shows, ends the label's room, so the text never runs under it.
class ElidingLabel : public QLabel
{
public:
    explicit ElidingLabel(const QString &text, QWidget *parent = nullptr);
    void setText(const QString &text);
    void setRightNeighbour(QWidget *neighbour);
    // What the label shows of its text.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int room() const;
    void refresh();

    QPointer<QWidget> m_neighbour;
    // What shows of the text in m_shownRoom pixels; m_shownRoom -1: not measured yet.
    mutable QString m_shown;
    mutable int m_shownRoom = -1;
};

// A raised panel in the face colour of controls, not the window's colour.
QFrame *panel(QWidget *parent, const char *name);
// Tabs with less room beside their captions than the style gives, for a page control whose
// captions would need the scroll arrows at its width.
void tightTabs(QTabWidget *pages);

// The look of a turned caption.
struct CaptionLook
{
    QFont font;
    QColor color;
    int effectDepth = 0;
    QColor effectColor;
};
TLabelEffect *caption(QWidget *parent, const char *name, const QString &text, int angle,
                      const QRect &geometry, const CaptionLook &look);

// Widget text and stored bytes, through the one code page.
QString text(const QByteArray &bytes);
QByteArray bytes(const QLineEdit *edit);

} // namespace Controls
