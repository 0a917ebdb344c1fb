/*
 * Checks Thumbnail::FittedSize and Thumbnail::Make: sizes shrink to fit a bound keeping their
 * aspect, are never enlarged, keep at least one pixel a side, and come out empty when the bound
 * has no room. Make then averages each source area into one pixel, so uniform colours survive and
 * a surface at its own size copies exactly.
 */
#include "platform/imageio/Thumbnail.h"
#include "tests/support/TestSupport.h"

#include <QTest>

using namespace TestSupport;

// The small copy of the composite the inspector shows after every step.
class TestThumbnail : public QObject {
    Q_OBJECT
private slots:
    void fittedSize_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("bound");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("landscape") << QSize(4000, 3000) << QSize(400, 400) << QSize(400, 300);
        QTest::newRow("portrait") << QSize(3000, 4000) << QSize(400, 400) << QSize(300, 400);
        QTest::newRow("never enlarged") << QSize(30, 20) << QSize(400, 400) << QSize(30, 20);
        QTest::newRow("a strip keeps one row") << QSize(100000, 1) << QSize(50, 50) << QSize(50, 1);
        QTest::newRow("a column keeps one column")
            << QSize(1, 100000) << QSize(50, 50) << QSize(1, 50);
        // A zero side in the bound gives an invalid QSize rather than a clamped one.
        QTest::newRow("no room") << QSize(30, 20) << QSize(0, 10) << QSize();
    }
    void fittedSize()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, bound);
        QFETCH(QSize, expected);
        QCOMPARE(Thumbnail::FittedSize(picture, bound), expected);
    }

    void eachPixelIsTheMeanOfItsArea()
    {
        // Two 2 x 2 blocks side by side, each of four different colours.
        Surface surface(4, 2);
        // Pixel i of a block sits at column i % 2 and row i / 2. Green is 255 minus red, so block
        // 0 greens sum to 919, and 919 / 4 = 229.75 rounds to 230.
        const int reds[2][4] = {{10, 20, 30, 41}, {200, 100, 0, 255}};
        for (int block = 0; block < 2; ++block)
            for (int i = 0; i < 4; ++i)
                surface.setPixel(block * 2 + i % 2, i / 2,
                                 colourValue(reds[block][i], 255 - reds[block][i], 7));
        // A 4 × 2 surface in a 2 × 2 bound halves to 2 × 1, so each output pixel averages one
        // whole block. Block 1 greens sum to 465, and 465 / 4 = 116.25 rounds to 116.
        const QImage thumb = Thumbnail::Make(surface, QSize(2, 2));
        QCOMPARE(thumb.size(), QSize(2, 1));
        QCOMPARE(thumb.pixelColor(0, 0), QColor(25, 230, 7));  // 101 / 4 rounds to 25
        QCOMPARE(thumb.pixelColor(1, 0), QColor(139, 116, 7)); // 555 / 4 rounds to 139
    }

    void atItsOwnSizeItIsAnExactCopy()
    {
        const QImage image = patternImage(37, 23, 4);
        const Surface surface = Surface::fromImage(image);
        // The bound is larger than the surface and nothing is enlarged, so all 37 × 23 pixels must
        // match the pattern exactly.
        const QImage thumb = Thumbnail::Make(surface, QSize(1000, 1000));
        QCOMPARE(thumb.convertToFormat(QImage::Format_RGB32), image);
    }

    void largeSurfaceKeepsItsColours()
    {
        Surface surface(3000, 2000);
        surface.fill(colourValue(QColor(250, 0, 5)));
        // 3000 × 2000 into 300 × 300 is a factor of ten, giving 300 × 200. A uniform fill averages
        // to itself, which the two opposite corners confirm.
        const QImage thumb = Thumbnail::Make(surface, QSize(300, 300));
        QCOMPARE(thumb.size(), QSize(300, 200));
        QCOMPARE(thumb.pixelColor(0, 0), QColor(250, 0, 5));
        QCOMPARE(thumb.pixelColor(299, 199), QColor(250, 0, 5));
    }
};

QTEST_MAIN(TestThumbnail)
#include "tst_thumbnail.moc"
