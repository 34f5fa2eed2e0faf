/*
 * Draws a one-line caption turned by a multiple of 90 degrees, with an optional shadow offset by
 * depth pixels down and right, and emits clicked for a left press and release inside the widget.
 * Setters store the value and request a repaint. Caption and angle changes also update the
 * geometry, because sizeHint depends on them.
 */
#include "platform/labeleffect.h"

#include <QMouseEvent>
#include <QPainter>

TLabelEffect::TLabelEffect(QWidget *parent) : QWidget(parent)
{
}

TLabelEffect::TLabelEffect(const QString &caption, int angle, QWidget *parent)
    : QWidget(parent), m_caption(caption)
{
    setAngle(angle);
}

void TLabelEffect::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    updateGeometry();
    update();
}

void TLabelEffect::setAngle(int degrees)
{
    // The angle is normalised into 0..359 and then rounded to the nearest quarter turn, halfway
    // cases going up. -30 becomes 330 and then 0; 100 becomes 90; 135 becomes 180.
    int a = ((degrees % 360) + 360) % 360;
    a = ((a + 45) / 90 % 4) * 90;
    if (a == m_angle)
        return;
    m_angle = a;
    updateGeometry();
    update();
}

void TLabelEffect::setFontColor(const QColor &color)
{
    m_fontColor = color;
    update();
}

void TLabelEffect::setEffect(int depth, const QColor &shadowColor)
{
    m_depth = qMax(0, depth);
    m_shadowColor = shadowColor;
    update();
}

QSize TLabelEffect::sizeHint() const
{
    const QFontMetrics fm(font());
    // There are 4 and 2 pixels of padding plus room for the shadow, with width and height swapped
    // for upright angles.
    const QSize s(fm.horizontalAdvance(m_caption) + 4 + m_depth, fm.height() + 2 + m_depth);
    return (m_angle == 90 || m_angle == 270) ? s.transposed() : s;
}

void TLabelEffect::paintEvent(QPaintEvent *)
{
    if (m_caption.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());

    // Turn the painter so the caption is laid out along the label's long side, starting at
    // the edge where reading begins.
    QSize along = size();
    switch (m_angle) {
    case 90:
        // For 90 the origin moves to the bottom-left corner and the text runs upward; for 270 it
        // moves to the top-right corner and the text runs downward.
        p.translate(0, height());
        p.rotate(-90);
        along = size().transposed();
        break;
    case 180:
        p.translate(width(), height());
        p.rotate(180);
        break;
    case 270:
        p.translate(width(), 0);
        p.rotate(90);
        along = size().transposed();
        break;
    default:
        break;
    }
    // The box starts 2 pixels in and leaves depth pixels free at the right and bottom for the
    // shadow.
    const QRect box(2, 0, along.width() - 2 - m_depth, along.height() - m_depth);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    if (m_depth > 0) {
        p.setPen(m_shadowColor);
        // The shadow is drawn first so the caption covers it.
        p.drawText(box.translated(m_depth, m_depth), flags, m_caption);
    }
    p.setPen(m_fontColor);
    p.drawText(box, flags, m_caption);
}

void TLabelEffect::mousePressEvent(QMouseEvent *event)
{
    // A press of another button clears the flag, so the release that follows does not count as a
    // click.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TLabelEffect::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the widget's rectangle cancels the click.
    const bool click = m_pressed && event->button() == Qt::LeftButton
                       && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        emit clicked();
}
