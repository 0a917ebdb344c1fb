/*
 * Builds a 24-bit bitmap header and writes it with the surface's pixel block as it stands. The
 * write either replaces a file at a path or goes as the next replacement in a ReplacementSeries.
 */
#include "platform/imageio/BitmapEncoder.h"

#include <QtEndian>

namespace BitmapEncoder {

namespace {

// A 14-byte file header followed by a 40-byte information header.
constexpr int HeaderSize = 54;

void put16(char *at, quint16 value)
{
    qToLittleEndian(value, at);
}

void put32(char *at, quint32 value)
{
    qToLittleEndian(value, at);
}

QByteArrayView pixelBlock(const Surface &surface)
{
    // A view over the surface's own bytes, so no copy of the pixels is made here.
    return QByteArrayView(reinterpret_cast<const char *>(surface.bits()), surface.byteCount());
}

} // namespace

QByteArray Header(const Surface &surface)
{
    QByteArray header(HeaderSize, '\0');
    char *h = header.data();
    const quint32 pixelBytes = quint32(surface.byteCount());
    h[0] = 'B';
    h[1] = 'M';
    // The total file size: for a block of two 12-byte rows, this is 54 + 24 = 78.
    put32(h + 2, HeaderSize + pixelBytes);
    put32(h + 10, HeaderSize);
    put32(h + 14, 40);
    put32(h + 18, quint32(surface.width()));
    put32(h + 22, quint32(surface.height())); // positive: rows bottom-up
    put16(h + 26, 1);
    put16(h + 28, 24);
    // A compression value of 0 means the pixel rows are stored uncompressed.
    put32(h + 30, 0);
    put32(h + 34, pixelBytes);
    put32(h + 38, 3780); // 96 dots per inch
    put32(h + 42, 3780);
    return header;
}

void Save(const Surface &surface, const QString &path, Sync sync)
{
    ReplaceFile(path, {Header(surface), pixelBlock(surface)}, sync);
}

void Save(const Surface &surface, ReplacementSeries &series, Sync sync)
{
    series.replace({Header(surface), pixelBlock(surface)}, sync);
}

} // namespace BitmapEncoder
