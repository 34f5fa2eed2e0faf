/*
 * Draws a horizontal progress bar filled by the share of the way the progress stands between a
 * minimum and a maximum. The setters keep min at or below max and the progress clamped between
 * them; percentDone turns that position into whole percent, and a repaint is asked for only when
 * the percent, a colour or the text setting changes.
 */
#include "platform/gauge.h"

#include <limits>

#include <QPainter>

TGauge::TGauge(QWidget *parent) : QWidget(parent)
{
}

void TGauge::setMinValue(qint64 value)
{
    m_min = value;
    // Moving one bound past the other drags the other along, so the range never inverts.
    if (m_max < m_min)
        m_max = m_min;
    // Clamps the current progress into the new bounds.
    setProgress(m_progress);
    update();
}

void TGauge::setMaxValue(qint64 value)
{
    m_max = value;
    if (m_min > m_max)
        m_min = m_max;
    setProgress(m_progress);
    update();
}

void TGauge::setProgress(qint64 value)
{
    const qint64 clamped = qBound(m_min, value, m_max);
    if (clamped == m_progress)
        return;
    const int before = percentDone();
    m_progress = clamped;
    if (percentDone() != before)
        update();
}

void TGauge::addProgress(qint64 delta)
{
    // Saturate instead of overflowing; setProgress clamps to the bounds.
    qint64 sum;
    // With the progress at 9223372036854775800 and a delta of 100, the sum saturates to the
    // largest qint64, which setProgress then clamps to the maximum.
    if (__builtin_add_overflow(m_progress, delta, &sum))
        sum = delta > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    setProgress(sum);
}

int TGauge::percentDone() const
{
    // The differences can exceed 64 bits when the bounds span the whole range.
    const __int128 range = static_cast<__int128>(m_max) - m_min;
    if (range <= 0)
        return 0;
    const __int128 done = static_cast<__int128>(m_progress) - m_min;
    // Rounded down: a progress of 1 over a range of 3 gives 33.
    return static_cast<int>(done * 100 / range);
}

void TGauge::setForeColor(const QColor &color)
{
    m_fore = color;
    update();
}

void TGauge::setBackColor(const QColor &color)
{
    m_back = color;
    update();
}

void TGauge::setShowText(bool show)
{
    m_showText = show;
    update();
}

QSize TGauge::sizeHint() const
{
    return {150, 16};
}

void TGauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    p.fillRect(rect(), Qt::black);
    p.fillRect(inner, m_back);
    const int percent = percentDone();
    QRect bar = inner;
    // The width comes from the rounded percent, so the bar grows in steps of whole percent and
    // stays empty below 1%.
    bar.setWidth(inner.width() * percent / 100);
    if (bar.width() > 0)
        p.fillRect(bar, m_fore);
    if (!m_showText)
        return;
    const QString text = QString::number(percent) + QLatin1Char('%');
    // The text is drawn in the back colour over the bar and in the fore colour beside it.
    p.setClipRect(bar);
    p.setPen(m_back);
    p.drawText(inner, Qt::AlignCenter, text);
    // This clip covers the inner area to the right of the bar.
    p.setClipRect(QRect(bar.right() + 1, inner.top(), inner.right() - bar.right(), inner.height()));
    p.setPen(m_fore);
    p.drawText(inner, Qt::AlignCenter, text);
}
