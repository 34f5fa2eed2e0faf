/*
 * Tests Jpeg::load and Jpeg::decode. Full gives a true-colour image and Quantized gives an indexed
 * one, and the indexed one must stay close to the full picture. Greyscale and CMYK fixtures are
 * decoded in both modes. Malformed input gives a null image, and truncated or corrupted data never
 * gives an image of the wrong size. splashBytes feeds the in-memory tests and serves as the base
 * for the damaged inputs.
 */
#include <QtTest>

#include "platform/jpeg.h"

namespace {
// Returns an empty array when the file cannot be opened; badDataGivesNullImage_data checks for
// that before it derives the bad inputs from it.
QByteArray splashBytes()
{
    QFile f(QStringLiteral(QP_SOURCE_DIR "/data/splash.jpg"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
} // namespace

class TestJpeg : public QObject
{
    Q_OBJECT
private slots:
    void decodesTheSplashPicture();
    void quantizesTo236Colours();
    void greyAndCmykPictures();
    void badDataGivesNullImage_data();
    void badDataGivesNullImage();
    void truncatedFileDoesNotCrash();
};

void TestJpeg::decodesTheSplashPicture()
{
    const QImage img = Jpeg::load(QStringLiteral(QP_SOURCE_DIR "/data/splash.jpg"),
                                  Jpeg::Colors::Full);
    QVERIFY(!img.isNull());
    QCOMPARE(img.size(), QSize(250, 149));
    QCOMPARE(img.format(), QImage::Format_RGB32);
    // A navy to royal-blue gradient: blue dominates, and the bottom is lighter.
    const QColor top = img.pixelColor(3, 2);
    const QColor bottom = img.pixelColor(3, 146);
    QVERIFY(top.blue() > 100 && top.red() < 40 && top.green() < 40);
    QVERIFY(bottom.red() > top.red() + 30);
    // The display of the offscreen platform has more than 8 bits per pixel.
    QVERIFY(Jpeg::displayDepth() > 8);
    // Without a Colors argument, load also gives RGB32 on this display.
    QCOMPARE(Jpeg::load(QStringLiteral(QP_SOURCE_DIR "/data/splash.jpg")).format(),
             QImage::Format_RGB32);
}

void TestJpeg::quantizesTo236Colours()
{
    const QByteArray data = splashBytes();
    const QImage full = Jpeg::decode(data, Jpeg::Colors::Full);
    const QImage indexed = Jpeg::decode(data, Jpeg::Colors::Quantized);
    QVERIFY(!indexed.isNull());
    QCOMPARE(indexed.format(), QImage::Format_Indexed8);
    QCOMPARE(indexed.size(), full.size());
    QVERIFY(indexed.colorCount() > 16);
    // More than 16 colours means a real palette was built, and at most 236 is the limit in the
    // test's name.
    QVERIFY(indexed.colorCount() <= 236);
    // Close to the full-colour picture on average.
    qint64 diff = 0;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x) {
            const QColor a = full.pixelColor(x, y);
            const QColor b = indexed.pixelColor(x, y);
            diff += qAbs(a.red() - b.red()) + qAbs(a.green() - b.green())
                    + qAbs(a.blue() - b.blue());
        }
    // The mean per-pixel sum of channel differences must stay under 12, about 4 levels per
    // channel.
    QVERIFY(diff / (full.width() * full.height()) < 12);
}

void TestJpeg::greyAndCmykPictures()
{
    const QString fixtures = QStringLiteral(QP_SOURCE_DIR "/tests/platform/fixtures/");
    const QImage grey = Jpeg::load(fixtures + "gray.jpg", Jpeg::Colors::Full);
    QCOMPARE(grey.format(), QImage::Format_Grayscale8);
    QCOMPARE(grey.size(), QSize(64, 32));
    QVERIFY(qGray(grey.pixel(5, 1)) > 230);  // white at the top
    QVERIFY(qGray(grey.pixel(5, 30)) < 25);  // black at the bottom
    const QImage greyIndexed = Jpeg::load(fixtures + "gray.jpg", Jpeg::Colors::Quantized);
    QCOMPARE(greyIndexed.format(), QImage::Format_Indexed8);
    // The quantised grey stays within 20 grey levels of the full-colour decode.
    QVERIFY(qAbs(qGray(greyIndexed.pixel(5, 1)) - qGray(grey.pixel(5, 1))) < 20);

    // Adobe CMYK: red on the left, blue on the right; libjpeg cannot quantise four channels,
    // so it stays full colour.
    for (const Jpeg::Colors colors : {Jpeg::Colors::Full, Jpeg::Colors::Quantized}) {
        const QImage cmyk = Jpeg::load(fixtures + "cmyk.jpg", colors);
        QVERIFY(!cmyk.isNull());
        const QColor left = cmyk.pixelColor(8, 16);
        const QColor right = cmyk.pixelColor(56, 16);
        QVERIFY2(left.red() > 200 && left.blue() < 60, qPrintable(left.name()));
        QVERIFY2(right.blue() > 200 && right.red() < 60, qPrintable(right.name()));
    }
}

void TestJpeg::badDataGivesNullImage_data()
{
    QTest::addColumn<QByteArray>("data");
    const QByteArray good = splashBytes();
    QVERIFY(!good.isEmpty());
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("This is not a picture at all.\r\n");
    // FF D8 is the JPEG start-of-image marker and FF starts another marker, but what follows is no
    // valid segment.
    QTest::newRow("soi then junk") << (QByteArray("\xFF\xD8\xFF", 3) + QByteArray(500, '\x17'));
    // The PNG signature and the header of an IHDR chunk: a picture, but not a JPEG.
    QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    // The frame header claims 65535 x 65535 pixels: refused, never allocated.
    QByteArray huge = good;
    // FF C0 is the baseline start-of-frame marker. After it come the length at offset 2, the
    // precision at 4, the height at 5..6, the width at 7..8 and the component count at 9.
    const int sof = huge.indexOf(QByteArray("\xFF\xC0", 2));
    QVERIFY(sof > 0);
    // Sets both the height and the width to 0xFFFF.
    for (int i = 5; i <= 8; ++i)
        huge[sof + i] = '\xFF';
    QTest::newRow("huge frame") << huge;
    // The frame header says 0 components.
    QByteArray zero = good;
    // Offset 9 is the frame's component count.
    zero[sof + 9] = '\0';
    QTest::newRow("no components") << zero;
    // Ends just after the frame header's length field, before its precision byte.
    QTest::newRow("header only") << good.left(sof + 4);
}

void TestJpeg::badDataGivesNullImage()
{
    QFETCH(QByteArray, data);
    QVERIFY(Jpeg::decode(data, Jpeg::Colors::Full).isNull());
    QVERIFY(Jpeg::decode(data, Jpeg::Colors::Quantized).isNull());
}

void TestJpeg::truncatedFileDoesNotCrash()
{
    const QByteArray good = splashBytes();
    QVERIFY(Jpeg::load(QStringLiteral("/nonexistent/splash.jpg")).isNull());
    // Cut at many places: the decoder keeps what it got or gives up, but stays sound.
    for (int cut = 0; cut < good.size(); cut += 97) {
        const QImage img = Jpeg::decode(good.left(cut), Jpeg::Colors::Quantized);
        QVERIFY(img.isNull() || img.size() == QSize(250, 149));
    }
    QByteArray flipped = good;
    // XORs every 31st byte from offset 700 on, leaving the bytes before it as they are.
    for (int i = 700; i < flipped.size(); i += 31)
        flipped[i] = char(flipped[i] ^ 0x5A);
    const QImage img = Jpeg::decode(flipped, Jpeg::Colors::Full);
    QVERIFY(img.isNull() || img.size() == QSize(250, 149));
}

QTEST_MAIN(TestJpeg)
#include "tst_jpeg.moc"
