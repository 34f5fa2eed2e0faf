/*
 * Tests TLabelEffect: a caption drawn at 0, 90 or 270 degrees must lie along the right axis and
 * start at the right end, and clicked is emitted only for a left press released inside the label.
 * inkOf turns a grab into the bounding box and centroid of the pixels that differ from the
 * background. The caption's heavy start shifts the centroid towards the end where reading begins.
 */
#include <QtTest>

#include "platform/labeleffect.h"

namespace {

struct Ink {
    QRect box;
    QPointF centre;
    int pixels = 0;
};

// Where the caption's colour landed in a grab of the label.
Ink inkOf(const QImage &img, const QColor &background)
{
    Ink ink;
    double sx = 0, sy = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // A summed channel difference under 150 counts as background, so faint antialiased
            // edges are not counted as ink.
            if (qAbs(c.red() - background.red()) + qAbs(c.green() - background.green())
                    + qAbs(c.blue() - background.blue())
                < 150)
                continue;
            ink.box |= QRect(x, y, 1, 1);
            sx += x;
            sy += y;
            ++ink.pixels;
        }
    // With no ink the centre stays at (0, 0), which avoids dividing by zero.
    if (ink.pixels)
        ink.centre = QPointF(sx / ink.pixels, sy / ink.pixels);
    return ink;
}

} // namespace

class TestLabelEffect : public QObject
{
    Q_OBJECT
private slots:
    void paintsTurnedCaption_data();
    void paintsTurnedCaption();
    void clickIsReleaseInside();
};

void TestLabelEffect::paintsTurnedCaption_data()
{
    QTest::addColumn<int>("angle");
    QTest::newRow("0") << 0;
    QTest::newRow("90 reads bottom to top") << 90;
    QTest::newRow("270 reads top to bottom") << 270;
}

void TestLabelEffect::paintsTurnedCaption()
{
    QFETCH(int, angle);
    QWidget host;
    host.setAutoFillBackground(true);
    QPalette pal;
    pal.setColor(QPalette::Window, Qt::white);
    host.setPalette(pal);
    // The ink sits mostly at the caption's start: "MMMM" then thin dots.
    TLabelEffect label("MMMM.........", angle, &host);
    QFont f("Liberation Serif");
    f.setPixelSize(16);
    f.setBold(true);
    label.setFont(f);
    label.setFontColor(QColor(128, 0, 0));
    const bool upright = angle == 90 || angle == 270;
    // Upright labels get 24 x 160 and flat ones get 160 x 24, so the caption fits along the long
    // side.
    label.setGeometry(0, 0, upright ? 24 : 160, upright ? 160 : 24);
    host.resize(label.size());
    const QImage img = host.grab().toImage();
    const Ink ink = inkOf(img, Qt::white);
    QVERIFY2(ink.pixels > 40, "the caption was not painted");
    const QPointF mid(img.width() / 2.0, img.height() / 2.0);
    if (angle == 0) {
        // Flat text is more than three times as wide as it is high, and its heavy start lies left
        // of the middle.
        QVERIFY(ink.box.width() > 3 * ink.box.height());
        QVERIFY(ink.centre.x() < mid.x());
    } else {
        QVERIFY(ink.box.height() > 3 * ink.box.width());
        if (angle == 90)
            QVERIFY2(ink.centre.y() > mid.y(), "90 degrees must start at the bottom");
        else
            QVERIFY2(ink.centre.y() < mid.y(), "270 degrees must start at the top");
    }
}

void TestLabelEffect::clickIsReleaseInside()
{
    TLabelEffect label("Mail Lists", 270);
    label.resize(24, 100);
    QSignalSpy clicks(&label, &TLabelEffect::clicked);
    // Press and release at the same point inside the label make one click.
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(10, 50));
    QCOMPARE(clicks.size(), 1);
    QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(10, 50));
    // Released at x = 200, outside the 24-pixel-wide label, so the count stays at 1.
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(200, 50));
    QCOMPARE(clicks.size(), 1);
    // A right-button click is not counted.
    QTest::mouseClick(&label, Qt::RightButton, {}, QPoint(10, 50));
    QCOMPARE(clicks.size(), 1);
}

QTEST_MAIN(TestLabelEffect)
#include "tst_labeleffect.moc"
