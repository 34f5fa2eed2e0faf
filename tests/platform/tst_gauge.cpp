/*
 * Tests TGauge: progress clamped into [min, max], percentDone truncated, the two bounds pushing
 * each other, saturating addProgress across the whole 64-bit range, and a painted bar whose filled
 * part follows the percentage. Each data row sets the maximum, then the minimum, then the
 * progress, and checks the stored progress and the percent.
 */
#include <limits>

#include <QtTest>

#include "platform/gauge.h"

class TestGauge : public QObject
{
    Q_OBJECT
private slots:
    void clampsAndCounts_data();
    void clampsAndCounts();
    void boundsFollowEachOther();
    void paintsTheBarToItsPercentage();
};

void TestGauge::clampsAndCounts_data()
{
    QTest::addColumn<qint64>("minValue");
    QTest::addColumn<qint64>("maxValue");
    QTest::addColumn<qint64>("set");
    QTest::addColumn<qint64>("progress");
    QTest::addColumn<int>("percent");
    const qint64 lo = std::numeric_limits<qint64>::min();
    const qint64 hi = std::numeric_limits<qint64>::max();
    QTest::newRow("inside") << qint64(1) << qint64(201) << qint64(101) << qint64(101) << 50;
    QTest::newRow("below min") << qint64(1) << qint64(100) << qint64(-5) << qint64(1) << 0;
    QTest::newRow("above max") << qint64(1) << qint64(100) << qint64(1000) << qint64(100) << 100;
    // 2 of 0..3 is 66.67 percent, and truncation gives 66, not 67.
    QTest::newRow("truncates") << qint64(0) << qint64(3) << qint64(2) << qint64(2) << 66;
    // The range is empty: progress 9 is clamped to 5 and the percent is 0 rather than a division
    // by zero.
    QTest::newRow("empty range") << qint64(5) << qint64(5) << qint64(9) << qint64(5) << 0;
    // (5e12 - 1) / (1e13 - 1) is just under one half, so it truncates to 49.
    QTest::newRow("64-bit max") << qint64(1) << qint64(10000000000000LL) << qint64(5000000000000LL)
                                << qint64(5000000000000LL) << 49;
    // The span lo..hi does not fit in qint64; 0 sits 2^63 above lo out of 2^64 - 1, which is 50
    // percent.
    QTest::newRow("whole range") << lo << hi << qint64(0) << qint64(0) << 50;
    QTest::newRow("whole range top") << lo << hi << hi << hi << 100;
}

void TestGauge::clampsAndCounts()
{
    QFETCH(qint64, minValue);
    QFETCH(qint64, maxValue);
    QFETCH(qint64, set);
    QFETCH(qint64, progress);
    QFETCH(int, percent);
    TGauge g;
    // The maximum is set first because the bounds move each other, as boundsFollowEachOther shows.
    g.setMaxValue(maxValue);
    g.setMinValue(minValue);
    g.setProgress(set);
    QCOMPARE(g.progress(), progress);
    QCOMPARE(g.percentDone(), percent);
}

void TestGauge::boundsFollowEachOther()
{
    TGauge g;
    g.setMinValue(1); // the gauge of the status line
    QCOMPARE(g.progress(), qint64(1));
    g.setMaxValue(10);
    g.setProgress(8);
    g.setMaxValue(5); // progress follows the lower maximum
    QCOMPARE(g.progress(), qint64(5));
    g.setMinValue(7); // a minimum above the maximum lifts it
    QCOMPARE(g.maxValue(), qint64(7));
    QCOMPARE(g.progress(), qint64(7));
    g.setMinValue(0);
    g.setMaxValue(std::numeric_limits<qint64>::max());
    g.setProgress(std::numeric_limits<qint64>::max() - 1);
    g.addProgress(10); // saturates instead of wrapping round
    QCOMPARE(g.progress(), std::numeric_limits<qint64>::max());
    // max + min is -1, which is clamped to the minimum 0. The second add, from 0, reaches the
    // lowest value and is clamped as well.
    g.addProgress(std::numeric_limits<qint64>::min());
    g.addProgress(std::numeric_limits<qint64>::min());
    QCOMPARE(g.progress(), qint64(0));
}

void TestGauge::paintsTheBarToItsPercentage()
{
    TGauge g;
    g.resize(150, 16);
    g.setForeColor(QColor(128, 128, 0));
    g.setBackColor(Qt::white);
    g.setShowText(false);
    g.setMinValue(1);
    g.setMaxValue(101);
    // 51 in 1..101 is 50 percent, so about 75 of the 150 pixels are filled: x = 20 is bar and x =
    // 130 is background.
    g.setProgress(51);
    const QImage img = g.grab().toImage();
    QCOMPARE(QColor(img.pixel(20, 8)), QColor(128, 128, 0));
    QCOMPARE(QColor(img.pixel(130, 8)), QColor(Qt::white));
    // Clamped to 101, which is 100 percent, so the bar reaches x = 140.
    g.setProgress(1000);
    const QImage full = g.grab().toImage();
    QCOMPARE(QColor(full.pixel(140, 8)), QColor(128, 128, 0));
}

QTEST_MAIN(TestGauge)
#include "tst_gauge.moc"
