#pragma once

#include <QColor>
#include <QWidget>

// The progress gauge. It keeps its own bounds and progress (64-bit) and clamps a progress
// outside them to the nearest bound; it paints a bar with the percentage done.
class TGauge : public QWidget
{
    Q_OBJECT
public:
    explicit TGauge(QWidget *parent = nullptr);

    qint64 minValue() const { return m_min; }
    qint64 maxValue() const { return m_max; }
    qint64 progress() const { return m_progress; }

    // A minimum above the maximum raises the maximum to it (and the other way round).
    void setMinValue(qint64 value);
    void setMaxValue(qint64 value);
    void setProgress(qint64 value);
    void addProgress(qint64 delta);

    // Whole percent of the way from minimum to maximum, 0 for an empty range.
    int percentDone() const;

    QColor foreColor() const { return m_fore; }
    void setForeColor(const QColor &color);
    QColor backColor() const { return m_back; }
    void setBackColor(const QColor &color);
    bool showText() const { return m_showText; }
    void setShowText(bool show);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_min = 0;
    qint64 m_max = 100;
    qint64 m_progress = 0;
    QColor m_fore = Qt::black;
    QColor m_back = Qt::white;
    bool m_showText = true;
};
