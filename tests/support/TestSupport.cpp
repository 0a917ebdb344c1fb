/*
 * Helpers shared by the tests. They build solid and patterned images, write files and abort the
 * run on failure, and write the little-endian fields that PictureFixtures uses. They also encode
 * GIF LZW data, build whole GIFs from QImages and pack colours into red-low integers. For expected
 * results, composites are computed by averaging channels with ties rounded to even, and surfaces
 * are compared within a tolerance. readBitmap reads back only plain 24-bit BMPs.
 */
#include "tests/support/TestSupport.h"

#include "tests/support/PictureFixtures.h"

#include <QFile>
#include <QImageWriter>
#include <QtEndian>
#include <QTest>

#include <cstdlib>
#include <map>

namespace TestSupport {

QImage solidImage(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QImage patternImage(int width, int height, int seed)
{
    // Red follows x, green follows y, and blue follows x·y, each shifted by the seed and wrapped
    // to 0–255.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           qRgb((x * 7 + seed * 31) & 255, (y * 13 + seed * 17) & 255,
                                (x * y + seed * 5) & 255));
    }
    return image;
}

QString writeImage(const QString &path, const QImage &image, const char *format, int quality)
{
    QImageWriter writer(path, format);
    // A negative quality leaves the writer's default; a failed write aborts the run.
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image))
        qFatal("could not write %s: %s", qPrintable(path), qPrintable(writer.errorString()));
    return path;
}

void le16(QByteArray &out, int value)
{
    // Low byte first; only the low 16 bits of value are written.
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void le32(QByteArray &out, qint64 value)
{
    // Low byte first, low 32 bits only: 0x12345678 is written 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// LZW with a clear code before the table would grow past 9-bit codes: simple and valid.
QByteArray gifLzw(const QByteArray &indices)
{
    // With code size 8, clear is 256 and end is 257. After a clear the decoder's next entry is
    // 258, so 254 literals add entries only up to 510, and every code fits in 9 bits.
    const int clear = 256, end = 257;
    QByteArray out;
    quint32 bitBuffer = 0;
    int bits = 0;
    // Packs each 9-bit code least significant bit first and emits whole bytes as they fill.
    auto putCode = [&](int code) {
        bitBuffer |= quint32(code) << bits;
        bits += 9;
        while (bits >= 8) {
            out.append(char(bitBuffer & 0xFF));
            bitBuffer >>= 8;
            bits -= 8;
        }
    };
    int sinceClear = 0;
    putCode(clear);
    for (char index : indices) {
        if (sinceClear == 254) {
            putCode(clear);
            sinceClear = 0;
        }
        putCode(quint8(index));
        ++sinceClear;
    }
    putCode(end);
    // The last partial byte is written with its unused high bits zero.
    if (bits > 0)
        out.append(char(bitBuffer & 0xFF));
    return out;
}

QByteArray gifBytes(const QList<QImage> &frames, int transparentIndex)
{
    // One global palette built from every frame's colours.
    std::map<QRgb, int> palette;
    PictureFixtures::Gif gif;
    QList<std::pair<QSize, QByteArray>> indexed;
    for (const QImage &frame : frames) {
        QByteArray indices;
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                const QRgb c = frame.pixel(x, y) | 0xFF000000;
                const auto [entry, added] = palette.try_emplace(c, int(gif.palette.size()));
                if (added)
                    gif.palette << c;
                indices.append(char(entry->second));
            }
        }
        indexed.append({frame.size(), indices});
    }
    Q_ASSERT(gif.palette.size() <= 256);
    while (gif.palette.size() < 256)
        gif.palette << qRgb(0, 0, 0);
    // The screen takes the first frame's size; later frames keep their own sizes at the origin,
    // each shown for 10 hundredths of a second.
    gif.screen = gif.frame = indexed.first().first;
    gif.indices = indexed.first().second;
    gif.laterFrames = indexed.mid(1);
    gif.transparent = transparentIndex;
    gif.delay = 10;
    return PictureFixtures::gifFile(gif);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // An open failure or a short write aborts the run.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("could not write %s", qPrintable(path));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

std::int32_t colourValue(QColor colour)
{
    return colourValue(colour.red(), colour.green(), colour.blue());
}

std::int32_t colourValue(int red, int green, int blue)
{
    // Red in the low byte, blue in bits 16–23: (1, 2, 3) gives 0x030201.
    return red | green << 8 | blue << 16;
}

// Halves are rounded to the even neighbour: a sum of 5 gives 2, and a sum of 7 gives 4.
int average(int a, int b)
{
    const int sum = a + b;
    if (sum % 2 == 0)
        return sum / 2;
    const int low = (sum - 1) / 2;
    return low % 2 == 0 ? low : low + 1;
}

// Averages each later picture into the running result, channel by channel. A pixel value of -1 in
// a later picture counts as white, so black and -1 give average(0, 255) = 128. The list must not
// be empty, and later pictures must be at least as large as the first.
Surface expectedComposite(const QList<Surface> &pictures)
{
    Surface composite = pictures.first();
    for (qsizetype k = 1; k < pictures.size(); ++k) {
        for (int y = 0; y < composite.height(); ++y) {
            for (int x = 0; x < composite.width(); ++x) {
                const std::int32_t a = composite.pixel(x, y), b = pictures[k].pixel(x, y);
                int out = 0;
                for (int shift = 0; shift < 24; shift += 8) {
                    const int channel = b == -1 ? 255 : (b >> shift) & 255;
                    out |= average((a >> shift) & 255, channel) << shift;
                }
                composite.setPixel(x, y, out);
            }
        }
    }
    return composite;
}

QString firstDifference(const Surface &actual, const Surface &expected, int tolerance)
{
    // Each of the three channels must lie within tolerance on its own.
    const auto near = [tolerance](std::int32_t a, std::int32_t b) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(((a >> shift) & 255) - ((b >> shift) & 255)) > tolerance)
                return false;
        return true;
    };
    // A size mismatch is reported before any pixel. Otherwise the first differing pixel in row
    // order is reported as six hex digits, and an empty string means a match.
    if (actual.width() != expected.width() || actual.height() != expected.height())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (!near(actual.pixel(x, y), expected.pixel(x, y)))
                return QStringLiteral("(%1, %2): %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(actual.pixel(x, y), 6, 16, QChar(u'0'))
                    .arg(expected.pixel(x, y), 6, 16, QChar(u'0'));
    return {};
}

Surface readBitmap(const QString &path)
{
    const QByteArray bytes = readFile(path);
    // Only a 24-bit file with a positive size, pixels at offset 54, a matching size field, and
    // exactly stride × height pixel bytes is accepted; anything else gives a null surface.
    if (bytes.size() < 54 || !bytes.startsWith("BM"))
        return {};
    const uchar *h = reinterpret_cast<const uchar *>(bytes.constData());
    const quint32 fileSize = qFromLittleEndian<quint32>(h + 2);
    const quint32 offset = qFromLittleEndian<quint32>(h + 10);
    const qint32 width = qFromLittleEndian<qint32>(h + 18);
    const qint32 height = qFromLittleEndian<qint32>(h + 22);
    const quint16 bpp = qFromLittleEndian<quint16>(h + 28);
    if (fileSize != quint32(bytes.size()) || offset != 54 || bpp != 24 || width <= 0 || height <= 0)
        return {};
    Surface surface(width, height);
    const qsizetype stride = Surface::strideFor(width);
    if (bytes.size() != 54 + stride * height)
        return {};
    // Stored rows run bottom-up, so surface row y comes from stored row height − 1 − y, and only
    // width × 3 bytes of each are copied.
    for (int y = 0; y < height; ++y) {
        const uchar *row = h + 54 + stride * (height - 1 - y);
        memcpy(surface.scanLine(y), row, size_t(width) * 3);
    }
    return surface;
}

// Converts the images to surfaces and composites them as expectedComposite does.
Surface runningComposite(const QList<QImage> &images)
{
    QList<Surface> pictures;
    for (const QImage &image : images)
        pictures << Surface::fromImage(image);
    return expectedComposite(pictures);
}

} // namespace TestSupport
