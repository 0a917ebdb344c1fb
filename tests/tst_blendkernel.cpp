/*
 * Checks the picture-blending kernel. SplitColor takes a colour value apart, AverageChannel and
 * BlendColors average two values with halves rounded to even, and BlendPictures averages two whole
 * surfaces into a third. Each surface test is compared with referenceBlend, a plain pixel-by-pixel
 * loop, so the vector forms and the two-thread row sharing must match it bit for bit. main runs
 * the whole class once for each of the scalar, SSE2 and AVX2 paths. initTestCase forces that path
 * or skips a path the processor lacks, and cleanupTestCase restores the previous one.
 */
#include "common/Failure.h"
#include "common/Indicators.h"
#include "overlay/BlendKernel.h"
#include "platform/imageio/Surface.h"
#include "tests/support/ScriptedShell.h"
#include "tests/support/TestSupport.h"

#include <QTest>

#include <cmath>

using TestSupport::colourValue;

namespace {

// The kernel as first written down: two reads and one write per pixel, column by column.
Surface referenceBlend(const Surface &P, const Surface &P2, Surface P3)
{
    // P3 arrives as a copy, so the test's own output, or the base itself in place, stays untouched
    // until BlendPictures runs. Where the incoming is smaller, reads fall outside it, and the
    // expected pixels count those as white, as narrowerIncomingBlendsWithWhite checks.
    P3.resize(P.width(), P.height());
    for (int x = 0; x <= P.width(); ++x) {
        for (int y = 0; y <= P.height(); ++y)
            P3.setPixel(x, y, BlendColors(P.pixel(x, y), P2.pixel(x, y)));
    }
    return P3;
}

Surface fromPattern(int width, int height, int seed)
{
    // Base, incoming and old output each use their own seed (1, 2 and 3).
    return Surface::fromImage(TestSupport::patternImage(width, height, seed));
}

const char *pathName(BlendPath path)
{
    // Names a path for the log line and the skip message; "?" covers any value outside the three
    // cases.
    switch (path) {
    case BlendPath::Scalar:
        return "scalar";
    case BlendPath::Sse2:
        return "SSE2";
    case BlendPath::Avx2:
        return "AVX2";
    }
    return "?";
}

} // namespace

// Every table runs once per form of the averaging loops (main below), each form
// forced in turn: a machine only ever runs its widest one.
class TestBlendKernel : public QObject {
    Q_OBJECT
public:
    // Each instance fixes one path, and main creates one per path.
    explicit TestBlendKernel(BlendPath path) : m_path(path) {}

private:
    BlendPath m_path;
    // Path active before this run forced its own; it is set only once initTestCase has forced a
    // path.
    BlendPath m_before = BlendPath::Scalar;

private slots:
    void initTestCase()
    {
        qInfo("blend path: %s", pathName(m_path));
        // The run skips before forcing, so cleanupTestCase repeats this check rather than restore
        // a value that was never set.
        if (!BlendPathAvailable(m_path))
            QSKIP(qPrintable(QStringLiteral("this processor does not run the %1 path")
                                 .arg(QLatin1String(pathName(m_path)))));
        m_before = ForceBlendPathForTesting(m_path);
        // Confirms the force took effect, so no table runs on another path unnoticed.
        QCOMPARE(ActiveBlendPath(), m_path);
    }
    void cleanupTestCase()
    {
        if (BlendPathAvailable(m_path))
            ForceBlendPathForTesting(m_before);
    }

    void splitColor_data()
    {
        QTest::addColumn<int>("colour");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        QTest::newRow("black") << 0 << 0 << 0 << 0;
        // Red sits in the low byte, as the next rows show.
        QTest::newRow("ordinary") << colourValue(10, 20, 30) << 10 << 20 << 30;
        QTest::newRow("white") << 0xFFFFFF << 255 << 255 << 255;
        QTest::newRow("invalid colour is white") << -1 << 255 << 255 << 255;
        // -256 is 0xFFFFFF00 in two's complement: red, taken from the low byte, is 0, and green
        // and blue are 255.
        QTest::newRow("negative, floors down") << -256 << 0 << 255 << 255;
        // Only the low three bytes count: 0x7F010203 gives red 3, green 2 and blue 1, and the top
        // byte 0x7F is dropped.
        QTest::newRow("high bits ignored") << int(0x7F010203) << 3 << 2 << 1;
    }
    void splitColor()
    {
        QFETCH(int, colour);
        const ColorParts parts = SplitColor(colour);
        QTEST(int(parts.red), "red");
        QTEST(int(parts.green), "green");
        QTEST(int(parts.blue), "blue");
    }

    void blendColors_data()
    {
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("incoming");
        QTest::addColumn<int>("expected");
        // 10.5, 20.5 and 30.5 go to the even 10, 20 and 30.
        QTest::newRow("halves go to even")
            << colourValue(10, 20, 30) << colourValue(11, 21, 31) << colourValue(10, 20, 30);
        // 255 / 2 = 127.5, and the half goes to the even 128.
        QTest::newRow("white over black")
            << colourValue(255, 255, 255) << colourValue(0, 0, 0) << colourValue(128, 128, 128);
        // 1.5, 3.5 and 5.5 round to 2, 4 and 6, here the larger neighbours.
        QTest::newRow("odd sums round up to even")
            << colourValue(1, 3, 5) << colourValue(2, 4, 6) << colourValue(2, 4, 6);
        // 254.5 goes down to 254, and 0.5 down to 0.
        QTest::newRow("254 and 255")
            << colourValue(254, 0, 0) << colourValue(255, 1, 0) << colourValue(254, 0, 0);
        // -1 counts as white: (0+255)/2 = 127.5 gives 128, (100+255)/2 = 177.5 gives 178, and
        // (201+255)/2 = 228.
        QTest::newRow("outside the incoming is white")
            << colourValue(0, 100, 201) << -1 << colourValue(128, 178, 228);
        // Swapped channels would show here: red 200 becomes 100 and blue 100 becomes 50.
        QTest::newRow("channels keep their places")
            << colourValue(200, 0, 0) << colourValue(0, 0, 100) << colourValue(100, 0, 50);
    }
    void blendColors()
    {
        QFETCH(int, base);
        QFETCH(int, incoming);
        QTEST(int(BlendColors(base, incoming)), "expected");
    }

    void averageChannelMatchesTiesToEven()
    {
        // All 65536 channel pairs are checked against TestSupport::average.
        for (int a = 0; a < 256; ++a) {
            for (int b = 0; b < 256; ++b)
                QCOMPARE(int(AverageChannel(unsigned(a), unsigned(b))), TestSupport::average(a, b));
        }
    }

    // Large blocks are blended by two threads, each taking runs of rows: rows above
    // half a megapixel a block, with odd heights so that the last run is short. In
    // turn, the helper surely takes every other run. Blended in place, a row blended
    // twice is averaged twice; out of place onto an old output at the same size, a
    // row left out keeps the old pixels.
    void surfacesMatchPixelByPixelBlend_data()
    {
        QTest::addColumn<QSize>("base");
        QTest::addColumn<QSize>("incoming");
        QTest::addColumn<QSize>("oldOutput");
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<bool>("inTurn");
        // Here the old output differs in size from the base, so it must be resized before it is
        // written.
        QTest::newRow("equal") << QSize(37, 23) << QSize(37, 23) << QSize(5, 5) << false << false;
        QTest::newRow("incoming narrower")
            << QSize(40, 20) << QSize(13, 20) << QSize(40, 20) << false << false;
        QTest::newRow("incoming shorter")
            << QSize(40, 20) << QSize(40, 7) << QSize(1, 1) << false << false;
        QTest::newRow("incoming larger, cropped")
            << QSize(9, 11) << QSize(50, 60) << QSize(70, 70) << false << false;
        QTest::newRow("incoming smaller both ways")
            << QSize(31, 17) << QSize(3, 2) << QSize(31, 17) << false << false;
        QTest::newRow("one pixel") << QSize(1, 1) << QSize(1, 1) << QSize(3, 3) << false << false;
        // In place the old output size is unused, because the blend reads and writes the base
        // itself.
        QTest::newRow("in place, small")
            << QSize(37, 23) << QSize(30, 25) << QSize() << true << false;
        QTest::newRow("wider than one block")
            << QSize(1500, 1000) << QSize(1400, 1100) << QSize(10, 10) << false << false;
        QTest::newRow("several blocks, incoming narrower")
            << QSize(2101, 2100) << QSize(1800, 2200) << QSize(5, 5) << false << false;
        // The shared-block rows run twice: once with rows split normally, and once with the helper
        // taking every other run.
        for (const bool inTurn : {false, true}) {
            const char *how = inTurn ? "shared in turn" : "shared";
            QTest::addRow("%s, odd height", how)
                << QSize(1201, 1001) << QSize(1201, 1001) << QSize(1201, 1001) << false << inTurn;
            QTest::addRow("%s, odd height, in place", how)
                << QSize(1201, 1001) << QSize(1201, 1001) << QSize() << true << inTurn;
            QTest::addRow("%s, incoming smaller both ways", how)
                << QSize(1103, 999) << QSize(700, 517) << QSize(1103, 999) << false << inTurn;
            QTest::addRow("%s, incoming smaller both ways, in place", how)
                << QSize(1103, 999) << QSize(700, 517) << QSize() << true << inTurn;
            QTest::addRow("%s, incoming larger, cropped, in place", how)
                << QSize(997, 1203) << QSize(1500, 1500) << QSize() << true << inTurn;
            // 23 by 30001 keeps the block large while each row stays short.
            QTest::addRow("%s, few columns, many rows", how)
                << QSize(23, 30001) << QSize(19, 30001) << QSize(23, 30001) << false << inTurn;
            QTest::addRow("%s, several blocks, odd height, in place", how)
                << QSize(2101, 2099) << QSize(1800, 2200) << QSize() << true << inTurn;
        }
    }
    void surfacesMatchPixelByPixelBlend()
    {
        QFETCH(QSize, base);
        QFETCH(QSize, incoming);
        QFETCH(QSize, oldOutput);
        QFETCH(bool, inPlace);
        QFETCH(bool, inTurn);
        Surface P = fromPattern(base.width(), base.height(), 1);
        const Surface P2 = fromPattern(incoming.width(), incoming.height(), 2);
        Surface old = inPlace ? Surface() : fromPattern(oldOutput.width(), oldOutput.height(), 3);
        Surface &P3 = inPlace ? P : old;
        // Computed before BlendPictures, because in place BlendPictures overwrites P.
        const Surface expected = referenceBlend(P, P2, P3);
        ProgressRecorder bar2;
        ScriptedShell shell;
        // Fails the row when no helper thread is available to share rows.
        QVERIFY2(ShareBlendRowsInTurnForTesting(inTurn), "no helper thread");
        BlendPictures(P, P2, P3, bar2, shell);
        // Reset so that the next row starts with the usual sharing.
        ShareBlendRowsInTurnForTesting(false);
        QCOMPARE(P3.width(), base.width());
        QCOMPARE(P3.height(), base.height());
        // Surface equality compares every pixel, so one stray row or column fails the row.
        QVERIFY2(P3 == expected, "blend differs from the pixel-by-pixel blend");
        QCOMPARE(bar2.progress(), 100.0);
        // The kernel must yield to the shell at least once.
        QVERIFY(shell.yieldCount >= 1);
    }

    // Every pair of channel values, through the short-row and the long-row paths.
    void everyChannelPairRoundsHalfToEven_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("short rows") << 100;
        QTest::newRow("long rows") << 1100;
    }
    void everyChannelPairRoundsHalfToEven()
    {
        QFETCH(int, width);
        Surface P(width, 256), P2(width, 256), P3;
        for (int y = 0; y < 256; ++y) {
            std::uint8_t *base = P.scanLine(y);
            std::uint8_t *incoming = P2.scanLine(y);
            // For one byte position, as y runs from 0 to 255 the pair (i*7+y, y) keeps the fixed
            // difference 7i mod 256. Because 7 is odd, the 300 or more positions cover every
            // difference, so all 65536 pairs occur.
            for (int i = 0; i < width * 3; ++i) {
                base[i] = std::uint8_t(i * 7 + y);
                incoming[i] = std::uint8_t(y);
            }
        }
        ProgressRecorder bar2;
        ScriptedShell shell;
        BlendPictures(P, P2, P3, bar2, shell);
        int wrong = 0;
        for (int y = 0; y < 256; ++y) {
            for (int i = 0; i < width * 3; ++i) {
                const int a = P.scanLine(y)[i], b = P2.scanLine(y)[i];
                // Under the default rounding mode nearbyint rounds halves to even, the rule the
                // kernel must follow.
                if (P3.scanLine(y)[i] != int(std::nearbyint((a + b) / 2.0)))
                    ++wrong;
            }
        }
        QCOMPARE(wrong, 0);
    }

    void narrowerIncomingBlendsWithWhite()
    {
        // Base 4 wide and incoming 2 wide, so columns 2 and 3 have no incoming pixel.
        const Surface P = Surface::fromImage(TestSupport::solidImage(4, 2, QColor(0, 101, 200)));
        const Surface P2 = Surface::fromImage(TestSupport::solidImage(2, 2, QColor(0, 0, 0)));
        Surface P3;
        ProgressRecorder bar2;
        ScriptedShell shell;
        BlendPictures(P, P2, P3, bar2, shell);
        // Inside the incoming: (0+0)/2 = 0, 101/2 = 50.5 gives 50, and 200/2 = 100.
        QCOMPARE(P3.pixel(1, 1), colourValue(0, 50, 100));
        QCOMPARE(P3.pixel(2, 0), colourValue(128, 178, 228)); // (c + 255) / 2, ties to even
        QCOMPARE(P3.pixel(3, 1), colourValue(128, 178, 228));
    }

    void progressPerColumn_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<double>>("values");
        // A width w yields w+1 values, (x+1)/(w+1)×100 for x from 0 to w: one pixel gives 50 and
        // then 100, three columns give 25, 50, 75 and 100.
        QTest::newRow("one pixel") << 1 << QList<double>{50.0, 100.0};
        QTest::newRow("three columns") << 3 << QList<double>{25.0, 50.0, 75.0, 100.0};
        QList<double> six;
        for (int x = 0; x <= 7; ++x)
            six << double(float(x + 1) / 8.0f * 100.0f);
        QTest::newRow("seven columns, single precision") << 7 << six;
    }
    void progressPerColumn()
    {
        QFETCH(int, width);
        QFETCH(QList<double>, values);
        const Surface P(width, 1), P2(width, 1);
        Surface P3;
        ProgressRecorder bar2;
        // With history kept, every reported value is compared in order, not just the last.
        bar2.keepHistory = true;
        ScriptedShell shell;
        BlendPictures(P, P2, P3, bar2, shell);
        QCOMPARE(bar2.values, values);
    }

    void overflow_data()
    {
        QTest::addColumn<QSize>("base");
        QTest::addColumn<int>("columnsWritten");
        QTest::addColumn<bool>("progressReachedEnd");
        // Sizes below 32767 both ways are processed. At 32767 the failure comes after some columns
        // are written, and at 32768 before any.
        QTest::newRow("32766 wide is processed") << QSize(32766, 1) << 32766 << true;
        QTest::newRow("32767 wide fails after the last column") << QSize(32767, 1) << 32767 << true;
        QTest::newRow("32767 wide, shared block, fails after the last column")
            << QSize(32767, 31) << 32767 << true;
        QTest::newRow("32768 wide fails before any column") << QSize(32768, 1) << 0 << false;
        QTest::newRow("32767 high fails after the first column") << QSize(2, 32767) << 1 << false;
        QTest::newRow("32768 high fails before any column") << QSize(2, 32768) << 0 << false;
    }
    void overflow()
    {
        QFETCH(QSize, base);
        QFETCH(int, columnsWritten);
        QFETCH(bool, progressReachedEnd);
        const Surface P = Surface::fromImage(
            TestSupport::solidImage(base.width(), base.height(), QColor(0, 0, 0)));
        // Black blended onto itself keeps every written pixel at 0.
        const Surface &P2 = P; // the picture blended onto itself
        Surface P3;
        ProgressRecorder bar2;
        ScriptedShell shell;
        // Success is expected only when both sides are below 32767.
        const bool fits = base.width() < 32767 && base.height() < 32767;
        try {
            BlendPictures(P, P2, P3, bar2, shell);
            QVERIFY2(fits, "expected an overflow");
        } catch (const Failure &failure) {
            QVERIFY2(!fits, "unexpected failure");
            // The failure carries number 6 and the description "Overflow".
            QCOMPARE(failure.Number, 6);
            QCOMPARE(failure.Description, QStringLiteral("Overflow"));
        }
        // The output takes the base's size before anything else.
        QCOMPARE(P3.width(), base.width());
        QCOMPARE(P3.height(), base.height());
        const int lastRow = base.height() - 1;
        // The last written column of the last row is black.
        if (columnsWritten > 0)
            QCOMPARE(P3.pixel(columnsWritten - 1, lastRow), 0);
        // The first column not written still holds Surface::White, which shows where the run
        // stopped.
        if (columnsWritten < base.width())
            QCOMPARE(P3.pixel(columnsWritten, lastRow), Surface::White);
        // Progress reaches 100 only in rows where every column was written.
        QCOMPARE(bar2.progress() == 100.0, progressReachedEnd);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int failed = 0;
    // Each path runs the full class, and a path the processor lacks is skipped in its
    // initTestCase.
    for (const BlendPath path : {BlendPath::Scalar, BlendPath::Sse2, BlendPath::Avx2}) {
        TestBlendKernel test(path);
        // qExec returns non-zero when tests fail, so the sum is non-zero if any path failed.
        failed += QTest::qExec(&test, argc, argv);
    }
    return failed;
}
#include "tst_blendkernel.moc"
