/*
 * Checks, table by table, the page geometry that printing relies on. One table gives where the
 * title block's heading and rules fall for a horizontal resolution. The other gives the content
 * rectangle worked out in twips from the printable size and resolutions, then converted back to
 * printer dots on each axis.
 */
#include <QtTest>

#include "manager/core/printlayout.h"

using PrintLayout::Rect;

// Lets addColumn and QFETCH carry Rect values.
Q_DECLARE_METATYPE(PrintLayout::Rect)

class TestPrintLayout : public QObject
{
    Q_OBJECT
private slots:
    void titleBlock_data();
    void titleBlock();
    void content_data();
    void content();
};

void TestPrintLayout::titleBlock_data()
{
    QTest::addColumn<int>("dpiX");
    QTest::addColumn<int>("q");
    QTest::addColumn<QPoint>("heading");
    QTest::addColumn<QPoint>("bottomRule");
    // At 300 dpi the quarter is 300 / 4 = 75. The heading sits at that x, and its y is 75 plus 75
    // / 4 = 18, giving 93.
    QTest::newRow("300") << 300 << 75 << QPoint(75, 93) << QPoint(0, 204);
    QTest::newRow("600") << 600 << 150 << QPoint(150, 187) << QPoint(0, 411);
    QTest::newRow("1200") << 1200 << 300 << QPoint(300, 375) << QPoint(0, 825);
    // Integer division at each step: 203 / 4 = 50, 50 / 4 = 12.
    QTest::newRow("203") << 203 << 50 << QPoint(50, 62) << QPoint(0, 136);
    // At 3 dpi the quarter truncates to 0, and every position collapses to the origin.
    QTest::newRow("tiny") << 3 << 0 << QPoint(0, 0) << QPoint(0, 0);
}

void TestPrintLayout::titleBlock()
{
    QFETCH(int, dpiX);
    QFETCH(int, q);
    QFETCH(QPoint, heading);
    QFETCH(QPoint, bottomRule);
    const PrintLayout::TitleBlock t = PrintLayout::titleBlock(dpiX);
    QCOMPARE(t.quarter, q);
    QCOMPARE(t.topRule, QPoint(0, 0));
    QCOMPARE(t.heading, heading);
    QCOMPARE(t.bottomRule, bottomRule);
}

void TestPrintLayout::content_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("dpiX");
    QTest::addColumn<int>("dpiY");
    QTest::addColumn<Rect>("twips");
    QTest::addColumn<Rect>("dots");

    // Letter paper, 8 x 10.5 inch printable.
    QTest::newRow("600 square") << 4800 << 6300 << 600 << 600 << Rect{250, 2000, 11520, 15120}
                                << Rect{104, 833, 4800, 6300};
    // 9600 dots at 1200 dpi give the same 11520 twips as at 600. The offsets become 250 * 1200 /
    // 1440 = 208 and 2000 * 1200 / 1440 = 1666 dots, truncated.
    QTest::newRow("1200 square") << 9600 << 12600 << 1200 << 1200 << Rect{250, 2000, 11520, 15120}
                                 << Rect{208, 1666, 9600, 12600};
    // Unequal resolutions: each axis keeps its own.
    QTest::newRow("600 x 300") << 4800 << 3150 << 600 << 300 << Rect{250, 2000, 11520, 15120}
                               << Rect{104, 416, 4800, 3150};
    // 360 dpi across and 720 down: 250 * 360 / 1440 = 62.5 truncates to 62, while 2000 * 720 /
    // 1440 = 1000 exactly.
    QTest::newRow("360 x 720") << 2880 << 7560 << 360 << 720 << Rect{250, 2000, 11520, 15120}
                               << Rect{62, 1000, 2880, 7560};
    // At zero resolution the size in twips comes out 0, and every dot value is 0.
    QTest::newRow("no resolution") << 100 << 100 << 0 << 0 << Rect{250, 2000, 0, 0}
                                   << Rect{0, 0, 0, 0};
}

void TestPrintLayout::content()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, dpiX);
    QFETCH(int, dpiY);
    QFETCH(Rect, twips);
    QFETCH(Rect, dots);
    const Rect t = PrintLayout::contentTwips(width, height, dpiX, dpiY);
    QVERIFY(t == twips);
    // The dots come from the twips just computed, so both conversions are checked in sequence.
    QVERIFY(PrintLayout::twipsToDots(t, dpiX, dpiY) == dots);
}

QTEST_GUILESS_MAIN(TestPrintLayout)
#include "tst_printlayout.moc"
