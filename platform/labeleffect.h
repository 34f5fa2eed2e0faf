#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// A caption painted turned by its angle: 0 reads left to right, 90 bottom to top, 180 upside
// down, 270 top to bottom. The text is always painted as plain text.
class TLabelEffect : public QWidget
{
    Q_OBJECT
public:
    explicit TLabelEffect(QWidget *parent = nullptr);
    TLabelEffect(const QString &caption, int angle, QWidget *parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);

    int angle() const { return m_angle; }
    void setAngle(int degrees); // any multiple of 90; other values are rounded to one

    QColor fontColor() const { return m_fontColor; }
    void setFontColor(const QColor &color);

    // The 3-D effect: a shadow copy of the caption, depth pixels down and right (0: none).
    int effectDepth() const { return m_depth; }
    QColor effectColor() const { return m_shadowColor; }
    void setEffect(int depth, const QColor &shadowColor);

    QSize sizeHint() const override;

signals:
    void clicked(); // OnClick: a left-button release inside the label

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_caption;
    int m_angle = 0;
    QColor m_fontColor = Qt::black;
    int m_depth = 0;
    QColor m_shadowColor = Qt::gray;
    bool m_pressed = false;
};
