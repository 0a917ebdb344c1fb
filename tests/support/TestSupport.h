#pragma once

#include "common/Indicators.h"
#include "common/ItemList.h"
#include "overlay/OverlayRun.h"
#include "platform/imageio/Surface.h"
#include "tests/support/ScriptedShell.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

#include <initializer_list>

// Small fixtures the tests build for themselves.
namespace TestSupport {

// An image of the given size filled with one colour.
QImage solidImage(int width, int height, QColor colour);
// An image whose pixel (x, y) is a distinct, easily predicted colour.
QImage patternImage(int width, int height, int seed);

// Writes an image in the given format ("bmp", "png", "jpg"); returns the path.
QString writeImage(const QString &path, const QImage &image, const char *format, int quality = -1);
// A GIF file of the given frames (at most 256 colours in all), written by
// PictureFixtures::gifFile; the transparent palette index, if any, is transparent
// in every frame.
QByteArray gifBytes(const QList<QImage> &frames, int transparentIndex = -1);
// GIF image data for 8-bit indices: 9-bit codes, cleared before the table would grow.
QByteArray gifLzw(const QByteArray &indices);
// Little-endian fields of hand-made file headers, appended to out.
void le16(QByteArray &out, int value);
void le32(QByteArray &out, qint64 value);

void writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

// The colour value red | green << 8 | blue << 16 of a QColor.
std::int32_t colourValue(QColor colour);
std::int32_t colourValue(int red, int green, int blue);

// The expected channel average with ties to even.
int average(int a, int b);

// Decodes a 24-bit bitmap file into a surface, checking its header strictly.
Surface readBitmap(const QString &path);

// The first pixel where actual differs from expected (or their sizes), for a readable
// failure; empty when they are equal. With a tolerance, channels may differ by that
// many levels.
QString firstDifference(const Surface &actual, const Surface &expected, int tolerance = 0);

// The composite an overlay run must give, computed pixel by pixel: the running
// average of the pictures in order at the first one's size, white outside each
// later one.
Surface expectedComposite(const QList<Surface> &pictures);
// The same of images.
Surface runningComposite(const QList<QImage> &images);

// One headless overlay run's world: a scripted shell, a list, an output folder,
// recorded bars and pointer, and surfaces as a first run finds them.
struct OverlayHarness {
    ScriptedShell shell;
    StringItemList list;
    QString folder;
    ProgressRecorder bar1, bar2;
    PointerRecorder pointer;
    Surface P{DesignSurfaceWidth, DesignSurfaceHeight};
    Surface P2{DesignSurfaceWidth, DesignSurfaceHeight};
    Surface P3{DesignSurfaceWidth, DesignSurfaceHeight};

    // Optional watchers handed to the run.
    std::function<void(const Surface &, const QString &, int, int)> stepSaved;
    std::function<bool()> stopRequested;
    std::function<void(int)> imageInHand;
    std::function<void(int, const QString &)> failureReported;

    OverlayHarness() { shell.setApplicationTitle(QStringLiteral("Quorvane")); }
    OverlayOutcome run()
    {
        OverlayContext context{.shell = shell,
                               .list = list,
                               .outputFolder = [this] { return folder; },
                               .bar1 = bar1,
                               .bar2 = bar2,
                               .pointer = pointer,
                               .P = P,
                               .P2 = P2,
                               .P3 = P3,
                               .stepSaved = stepSaved,
                               .stopRequested = stopRequested,
                               .imageInHand = imageInHand,
                               .failureReported = failureReported};
        return RunOverlay(context);
    }
};

} // namespace TestSupport
