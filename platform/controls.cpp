/*
 * Helpers that make child widgets with a name and a fixed geometry. ButtonRow shows as many tool
 * buttons as the bar's width allows and offers the rest through a "»" menu. ElidingLabel paints
 * its text cut to the room left before a right neighbour, caching the cut text per width. text and
 * bytes convert through CodePage.
 */
#include "platform/controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include "platform/codepage.h"
#include "platform/labeleffect.h"
#include "platform/lineedit.h"

namespace Controls {

namespace {

class TightTabStyle : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        // Narrows the tab padding by 4 px but not below 8. For example, 12 becomes 8, 10 becomes
        // 8, and 20 becomes 16.
        if (metric == PM_TabBarTabHSpace)
            return qMax(8, value - 4);
        return value;
    }
};

void place(QWidget *control, const char *name, const QRect &geometry)
{
    // A null name leaves the object name unset.
    if (name)
        control->setObjectName(QLatin1String(name));
    control->setGeometry(geometry);
}

} // namespace

// Plain text, so markup-looking captions show as typed.
QLabel *label(QWidget *parent, const QString &text, const QRect &geometry, bool wrap,
              Qt::Alignment alignment)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    l->setAlignment(alignment);
    l->setGeometry(geometry);
    return l;
}

TSingleLineEdit *edit(QWidget *parent, const char *name, int maxLength, const QRect &geometry)
{
    auto *e = new TSingleLineEdit(parent);
    e->setMaxLength(maxLength);
    place(e, name, geometry);
    return e;
}

QCheckBox *check(QWidget *parent, const char *name, const QString &caption, const QRect &geometry)
{
    auto *box = new QCheckBox(caption, parent);
    place(box, name, geometry);
    return box;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption,
                    const QString &hint, const QRect &geometry)
{
    auto *b = new QPushButton(caption, parent);
    b->setToolTip(hint);
    place(b, name, geometry);
    return b;
}

QToolButton *speedButton(QWidget *parent, const char *name, const QString &caption,
                         const QString &hint, const QRect &geometry, bool flat)
{
    auto *b = new QToolButton(parent);
    b->setText(caption);
    b->setToolTip(hint);
    // NoFocus keeps a click from taking focus away from the edit fields.
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(flat);
    place(b, name, geometry);
    return b;
}

ButtonRow::ButtonRow(QWidget *bar, const char *moreName, const QList<QToolButton *> &buttons,
                     const Geometry &geometry)
    : QObject(bar), m_bar(bar), m_buttons(buttons), m_geometry(geometry),
      m_more(speedButton(bar, moreName, QStringLiteral("\u00bb"), QStringLiteral("More commands"),
                         QRect(geometry.origin, geometry.button), true))
{
    m_more->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(m_more);
    m_more->setMenu(menu);
    // The menu is rebuilt at each opening from the buttons hidden at that moment, with their
    // tooltips as captions and their current enabled state. Triggering an entry clicks the hidden
    // button.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        for (QToolButton *b : m_buttons) {
            if (!b->isHidden())
                continue;
            QAction *a = menu->addAction(b->toolTip(), b, &QToolButton::click);
            a->setObjectName(b->objectName());
            a->setEnabled(b->isEnabled());
        }
    });
    // A resize of the bar lays the row out again.
    bar->installEventFilter(this);
    layout();
}

void ButtonRow::layout()
{
    const Geometry &g = m_geometry;
    const int count = int(m_buttons.size());
    const int room = m_bar->width() - 2 * g.origin.x();
    int shown = count;
    // All buttons fit when the last one's right edge is within the room. Otherwise the "»"
    // button's width is reserved first. Example: a bar 208 wide with origin x 4 gives room 200.
    // With pitch 30, button width 28, moreWidth 20 and 8 buttons, 7*30+28=238 > 200, so
    // shown=(200-20)/30=6 and "»" sits at x=184.
    if (count > 0 && (count - 1) * g.pitch + g.button.width() > room)
        shown = qMax(0, (room - g.moreWidth) / g.pitch);
    for (int i = 0; i < count; ++i) {
        // Hidden buttons are placed in their slots too, so they come back in place.
        m_buttons[i]->setGeometry(QRect(g.origin + QPoint(i * g.pitch, 0), g.button));
        m_buttons[i]->setVisible(i < shown);
    }
    m_more->setGeometry(g.origin.x() + shown * g.pitch, g.origin.y(), g.moreWidth,
                        g.button.height());
    m_more->setVisible(shown < count);
}

bool ButtonRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_bar && event->type() == QEvent::Resize)
        layout();
    // The event is passed on, so the bar still sees its resize.
    return QObject::eventFilter(watched, event);
}

QFrame *panel(QWidget *parent, const char *name)
{
    auto *p = new QFrame(parent);
    if (name)
        p->setObjectName(QLatin1String(name));
    p->setFrameStyle(QFrame::Panel | QFrame::Raised);
    p->setLineWidth(1);
    QPalette face = p->palette();
    // The window colour takes the application's button colour. autoFillBackground makes the frame
    // paint it.
    face.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    p->setPalette(face);
    p->setAutoFillBackground(true);
    return p;
}

void tightTabs(QTabWidget *pages)
{
    QTabBar *bar = pages->tabBar();
    auto *style = new TightTabStyle;
    // The tab bar owns the style and deletes it, and only this tab bar uses it.
    style->setParent(bar);
    bar->setStyle(style);
}

TLabelEffect *caption(QWidget *parent, const char *name, const QString &text, int angle,
                      const QRect &geometry, const CaptionLook &look)
{
    auto *c = new TLabelEffect(text, angle, parent);
    c->setFont(look.font);
    c->setFontColor(look.color);
    c->setEffect(look.effectDepth, look.effectColor);
    place(c, name, geometry);
    return c;
}

QString text(const QByteArray &bytes)
{
    return CodePage::toUnicode(bytes);
}

QByteArray bytes(const QLineEdit *edit)
{
    return CodePage::fromUnicode(edit->text());
}

namespace {

// True when the text fits in the width whatever its letters, so that it need not be shaped
// to be measured: a mail check writes a status per message. Only printable Latin-1 counts (a
// fallback font's glyph or a tab may be wider than the font's widest); the extra pixel a
// character covers rounding and kerning.
bool fitsUnmeasured(const QString &text, int width, const QFontMetrics &metrics)
{
    // qint64 keeps the product from overflowing. For example, 40 characters with maxWidth 9 need
    // 400 > 380, so the text is measured.
    if (qint64(text.size()) * (metrics.maxWidth() + 1) > width)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u > 0xFF)
            return false;
    }
    return true;
}

} // namespace

ElidingLabel::ElidingLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
}

void ElidingLabel::setText(const QString &text)
{
    QLabel::setText(text);
    // -1 invalidates the cached text, so the new text is cut again.
    m_shownRoom = -1;
    refresh();
}

void ElidingLabel::setRightNeighbour(QWidget *neighbour)
{
    // The old neighbour stops reporting to this label.
    if (m_neighbour)
        m_neighbour->removeEventFilter(this);
    m_neighbour = neighbour;
    if (m_neighbour)
        m_neighbour->installEventFilter(this);
    refresh();
}

int ElidingLabel::room() const
{
    const QRect area = contentsRect();
    int right = area.right();
    // The neighbour limits the room only while it is visible and a sibling, since both x values
    // are in the parent's coordinates. For example, a label at x 10 with contents right 199 and a
    // neighbour at x 150 gives right = min(199, 150-10-4-1) = 135, so the room is 136 when left is
    // 0.
    if (m_neighbour && m_neighbour->isVisible() && m_neighbour->parentWidget() == parentWidget()) {
        constexpr int Gap = 4;
        right = qMin(right, m_neighbour->x() - x() - Gap - 1);
    }
    return qMax(0, right - area.left() + 1);
}

QString ElidingLabel::shownText() const
{
    const int width = room();
    // The cache is keyed by width. Text and font changes force a recompute through -1.
    if (width != m_shownRoom) {
        const QFontMetrics metrics = fontMetrics();
        m_shown = fitsUnmeasured(text(), width, metrics)
                      ? text()
                      : metrics.elidedText(text(), Qt::ElideRight, width);
        m_shownRoom = width;
    }
    return m_shown;
}

void ElidingLabel::refresh()
{
    // The tooltip carries the full text only while it is cut. The comparison avoids setting an
    // unchanged tooltip again.
    const QString tip = shownText() == text() ? QString() : text();
    if (tip != toolTip())
        setToolTip(tip);
    update();
}

void ElidingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    QRect area = contentsRect();
    // Narrowed to the room, so the text never draws under the neighbour.
    area.setWidth(room());
    painter.drawText(area, int(alignment()) | Qt::TextSingleLine, shownText());
}

void ElidingLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    refresh();
}

void ElidingLabel::moveEvent(QMoveEvent *event)
{
    QLabel::moveEvent(event);
    // The room depends on x relative to the neighbour, so a move can change it.
    refresh();
}

void ElidingLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_shownRoom = -1;
        refresh();
    }
}

bool ElidingLabel::eventFilter(QObject *watched, QEvent *event)
{
    // A neighbour's show, hide, move or resize changes the room.
    if (watched == m_neighbour) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            refresh();
            break;
        default:
            break;
        }
    }
    return QLabel::eventFilter(watched, event);
}

} // namespace Controls
