// Writes a small seed corpus of our own pictures for the loader fuzzer: every
// format and the odd corners of each (run-length and masked bitmaps, interlaced
// GIFs, 16-bit and interlaced PNGs, progressive and CMYK JPEGs, orientations,
// embedded colour profiles).
// With --formats it lists the format table's names instead, one a line: the
// fuzzer's per-format entries.
#include "platform/imageio/PictureFormat.h"
#include "tests/support/IccFixtures.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using namespace PictureFixtures;
using namespace TestSupport;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // With no argument there is neither an output folder nor "--formats", so the run ends with
    // status 2 before touching the disk.
    if (argc < 2)
        return 2;
    // This lists each format table name on its own line and writes no files; these are the names
    // QUORVANE_FUZZ_FORMAT accepts.
    if (qstrcmp(argv[1], "--formats") == 0) {
        for (const PictureFormat &format : PictureFormats::all())
            std::printf("%s\n", format.name);
        return 0;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath(".") creates the output folder and any missing parents, so a fresh path works.
    out.mkpath(QStringLiteral("."));
    // put writes bytes the fixtures built by hand, while writeImage has Qt encode a QImage in the
    // named format.
    const auto put = [&](const char *name, const QByteArray &bytes) {
        writeFile(out.filePath(QString::fromLatin1(name)), bytes);
    };
    // One 9 by 7 pattern picture seeds the plain encodings; its grey and indexed conversions give
    // the one-channel and palette variants.
    const QImage small = patternImage(9, 7, 1);
    writeImage(out.filePath("seed.bmp"), small, "bmp");
    writeImage(out.filePath("seed.png"), small, "png");
    writeImage(out.filePath("seed.jpg"), small, "jpg", 80);
    writeImage(out.filePath("seed-gray.jpg"), small.convertToFormat(QImage::Format_Grayscale8),
               "jpg");
    writeImage(out.filePath("seed-indexed.bmp"), small.convertToFormat(QImage::Format_Indexed8),
               "bmp");
    // The GIF gets two frames from different patterns, so more than one image is decoded.
    writeFile(out.filePath("seed.gif"), gifBytes({small, patternImage(9, 7, 2)}, 3));

    // One Bitmap serves both run-length seeds: only bits, compression and pixels change for the
    // second, so size and palette carry over.
    Bitmap rle;
    rle.width = 6;
    rle.height = 4;
    rle.bits = 8;
    rle.compression = 1;
    rle.palette = {qRgb(1, 2, 3), qRgb(200, 0, 0), qRgb(0, 90, 0)};
    rle.pixels = QByteArray::fromHex("0301"
                                     "000302010200"
                                     "0000"
                                     "00020101"
                                     "0202"
                                     "0001");
    put("seed-rle8.bmp", bitmapFile(rle));
    rle.bits = 4;
    rle.compression = 2;
    rle.pixels = QByteArray::fromHex("0312"
                                     "00031020"
                                     "0000"
                                     "0621"
                                     "0001");
    put("seed-rle4.bmp", bitmapFile(rle));
    // The second masked seed keeps the size and pixels but takes a larger header and a fourth
    // mask.
    Bitmap masked;
    masked.width = 5;
    masked.height = 3;
    masked.bits = 32;
    masked.compression = 3;
    masked.masks = {0x3FF00000, 0x000FFC00, 0x000003FF};
    masked.pixels = patternSamples(5, 3, 4, 3);
    put("seed-masks.bmp", bitmapFile(masked));
    masked.headerSize = 124;
    masked.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    put("seed-alpha.bmp", bitmapFile(masked));

    // A 5 by 3 frame at offset 1,1 inside a 7 by 5 screen leaves a border the frame does not
    // cover; the 15 index bytes give one per frame pixel.
    Gif gif;
    gif.screen = QSize(7, 5);
    gif.frame = QSize(5, 3);
    gif.left = 1;
    gif.top = 1;
    gif.interlaced = true;
    gif.palette = {qRgb(1, 2, 3), qRgb(200, 0, 0), qRgb(0, 90, 0), qRgb(0, 0, 255)};
    gif.transparent = 2;
    gif.indices = QByteArray::fromHex("000102030001020300010203000102");
    put("seed-interlaced.gif", gifFile(gif));

    // This Png is reused for three seeds, and its exif block is never cleared, so every PNG seed
    // carries it.
    Png png;
    png.width = 4;
    png.height = 3;
    png.depth = 16;
    png.transparent = QList<quint16>{0x1234, 0x5678, 0x9ABC};
    png.rows = QList<QByteArray>(3, patternSamples(4, 1, 6, 4));
    png.exif = exifOrientation(6).mid(6);
    put("seed-deep.png", pngFile(png));
    png.depth = 8;
    png.colourType = 6;
    png.interlaced = true;
    // The transparency list is dropped before the colour type 6 seed is written, so it does not
    // carry over.
    png.transparent.reset();
    png.rows = QList<QByteArray>(3, patternSamples(4, 1, 4, 5));
    put("seed-interlaced.png", pngFile(png));

    // This Jpeg is reused for four seeds, each changing only some fields.
    Jpeg jpeg;
    jpeg.width = 19;
    jpeg.height = 11;
    jpeg.samples = patternSamples(19, 11, 3, 6);
    jpeg.progressive = true;
    put("seed-progressive.jpg", withExifSegment(jpegFile(jpeg), exifOrientation(3)));
    jpeg.progressive = false;
    jpeg.components = 4;
    jpeg.samples = patternSamples(19, 11, 4, 7);
    put("seed-cmyk.jpg", jpegFile(jpeg));
    jpeg.ycck = true;
    put("seed-ycck.jpg", jpegFile(jpeg));

    // Embedded colour profiles: a matrix one in two JPEG chunks, a table one in PNG.
    jpeg.components = 3;
    // Components and ycck are put back so the profile seed is a plain three-component JPEG.
    jpeg.ycck = false;
    jpeg.samples = patternSamples(19, 11, 3, 8);
    put("seed-profile.jpg",
        IccFixtures::withIccSegments(jpegFile(jpeg),
                                     IccFixtures::rgbProfile(IccFixtures::Space::AdobeRgb), 300));
    // The last PNG undoes interlacing and switches to colour type 2 with three samples a pixel
    // before adding the profile.
    png.interlaced = false;
    png.colourType = 2;
    png.rows = QList<QByteArray>(3, patternSamples(4, 1, 3, 9));
    png.icc = IccFixtures::rgbTableProfile(IccFixtures::Space::DisplayP3);
    put("seed-profile.png", pngFile(png));
    return 0;
}
