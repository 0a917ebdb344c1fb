#pragma once

#include "platform/imageio/Surface.h"

#include <QByteArray>
#include <QList>
#include <QRgb>
#include <QSize>
#include <QString>

#include <optional>
#include <utility>

// Picture files built field by field, so that any field can be what a test needs:
// odd depths, masks, run-length codes, interlacing, transparency, orientation.
namespace PictureFixtures {

// A bitmap: header size 12, 40, 56, 108 or 124; masks go after a 40-byte header
// (three, or four for compression 6) and into the larger ones.
struct Bitmap {
    int headerSize = 40;
    int width = 1;
    int height = 1; // negative: top-down
    int bits = 24;
    int compression = 0;
    QList<quint32> masks; // red, green, blue[, alpha]
    QList<QRgb> palette;
    QByteArray pixels;
};
QByteArray bitmapFile(const Bitmap &bitmap);
// Rows of a bitmap, given top row first, stored bottom-up, each padded to four bytes.
QByteArray bitmapRows(const QList<QByteArray> &topDownRows);

// A GIF from palette indices, row by row from the top, with one global palette: its
// first frame may lie at an offset on a larger screen and be stored interlaced; later
// frames lie at the screen's top left. The one GIF writer of the tests.
struct Gif {
    QSize screen;
    QSize frame;
    int left = 0;
    int top = 0;
    bool interlaced = false;
    QList<QRgb> palette;
    int transparent = -1;
    QByteArray indices; // frame.width() * frame.height()
    QList<std::pair<QSize, QByteArray>> laterFrames;
    // Hundredths of a second each frame shows. With a delay or a transparent index
    // every frame gets a control block; a delay leaves each frame under the next.
    int delay = 0;
};
QByteArray gifFile(const Gif &gif);

// A PNG written with libpng from raw samples (big-endian for 16 bits), rows top
// first; tRNS as libpng takes it; an eXIf payload and an ICC profile before the image data.
struct Png {
    int width = 1;
    int height = 1;
    int colourType = 2; // PNG_COLOR_TYPE_RGB
    int depth = 8;
    bool interlaced = false;
    QList<QByteArray> rows;
    QList<QRgb> palette;
    QByteArray paletteAlpha;                   // tRNS for a palette
    std::optional<QList<quint16>> transparent; // tRNS colour: grey, or red, green, blue
    QByteArray exif;
    QByteArray icc; // an iCCP chunk's profile
};
QByteArray pngFile(const Png &png);
// A large PNG of one colour (palette, fast compression), written row by row.
void writeSolidPng(const QString &path, int width, int height, QRgb colour);
// A PNG's bytes with its header's size changed and the header's checksum made right
// again: a well-formed file that claims another size than its data holds.
QByteArray pngClaiming(const QByteArray &png, int width, int height);
// A grey PNG whose one zlib stream holds these samples (a filter byte before each
// row) and then surplus bytes no row takes, in IDAT chunks of 64 KiB; cut after
// cutAt bytes when that is not negative.
QByteArray pngOfStream(int width, int height, const QByteArray &samples, qsizetype surplus = 0,
                       qsizetype cutAt = -1);

// A JPEG written with libjpeg from interleaved samples (1, 3 or 4 a pixel): grey,
// RGB stored as YCbCr, or CMYK (stored as CMYK or YCCK) with or without Adobe's
// marker. Subsampling is the luma's factors (2, 2 = 4:2:0).
struct Jpeg {
    int width = 8;
    int height = 8;
    int components = 3;
    bool ycck = false;
    bool adobe = true;
    bool progressive = false;
    int hSampling = 2;
    int vSampling = 2;
    int quality = 90;
    QByteArray samples;
};
QByteArray jpegFile(const Jpeg &jpeg);
// A JPEG's bytes with its frame header claiming another size.
QByteArray jpegClaiming(const QByteArray &jpeg, int width, int height);

// Samples of a picture: pixel (x, y) is a distinct, smooth-ish colour.
QByteArray patternSamples(int width, int height, int components, int seed);

// An EXIF block ("Exif\0\0" and a little-endian TIFF structure) with one
// orientation entry of the given type and count.
QByteArray exifOrientation(int orientation, int type = 3, int count = 1);
// The same block as a JPEG APP1 segment placed right after SOI.
QByteArray withExifSegment(const QByteArray &jpeg, const QByteArray &exif);

// The picture as Pillow decodes it (first frame, alpha over white), or a null
// surface with the reason in error when Pillow is not there or refuses the file.
Surface pillowDecode(const QString &path, QString *error = nullptr);

} // namespace PictureFixtures
