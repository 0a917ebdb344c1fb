/*
 * Finds bitmaps and GIFs that are cut short by reading only their headers and block structure.
 * isTruncatedBitmap compares the rows the header promises with the bytes after the pixel offset.
 * isTruncatedGif steps over colour tables, extensions and the first image's sub-blocks until the
 * data ends or a terminator is met. Both return false for whatever they cannot judge.
 */
#include "platform/imageio/FormatChecks.h"

#include <QtEndian>

#include <cstdlib>
#include <cstring>

namespace FormatChecks {

bool isTruncatedBitmap(const uchar *data, qsizetype size)
{
    if (size < 26 || data[0] != 'B' || data[1] != 'M')
        return false;
    const quint32 offset = qFromLittleEndian<quint32>(data + 10);
    const quint32 headerSize = qFromLittleEndian<quint32>(data + 14);
    qint64 width = 0, height = 0;
    unsigned bits = 0, compression = 0;
    // A 12-byte core header holds 16-bit sizes; longer headers hold signed 32-bit ones, where a
    // negative height marks top-down rows, hence the absolute value.
    if (headerSize == 12) {
        width = qFromLittleEndian<quint16>(data + 18);
        height = qFromLittleEndian<quint16>(data + 20);
        bits = qFromLittleEndian<quint16>(data + 24);
    } else {
        if (size < 34)
            return true;
        width = qFromLittleEndian<qint32>(data + 18);
        height = std::llabs(qFromLittleEndian<qint32>(data + 22));
        bits = qFromLittleEndian<quint16>(data + 28);
        compression = qFromLittleEndian<quint32>(data + 30);
    }
    // Run-length and embedded formats have no fixed size to check against.
    if (compression != 0 && compression != 3 && compression != 6)
        return false;
    if (width <= 0 || height <= 0 || bits == 0)
        return false;
    // Rows are padded to 4 bytes: width 10 at 24 bits gives (240 + 31) / 32 * 4 = 32 bytes.
    const qint64 stride = ((width * bits + 31) / 32) * 4;
    const qint64 available = qint64(size) - qint64(offset);
    // Divided rather than multiplied: a lying header must not overflow the sum.
    return available < 0 || height > available / stride;
}

bool isTruncatedGif(const uchar *data, qsizetype size)
{
    if (size < 13 || std::memcmp(data, "GIF", 3) != 0)
        return false;
    qsizetype at = 13;
    // The high bit of the packed byte marks a colour table of 2^(n+1) three-byte entries: low bits
    // 7 give 256 entries, or 768 bytes.
    if (data[10] & 0x80)
        at += 3 * (qsizetype(1) << ((data[10] & 7) + 1));
    // Skips data sub-blocks; false when the data ends first.
    auto skipBlocks = [&]() {
        while (at < size) {
            const uchar length = data[at++];
            if (length == 0)
                return true;
            // at may jump past size here; the loop condition then reports the data as ended.
            at += length;
        }
        return false;
    };
    while (at < size) {
        const uchar kind = data[at++];
        if (kind == 0x21) {
            ++at; // label
            if (!skipBlocks())
                return true;
        } else if (kind == 0x2C) {
            if (at + 9 > size)
                return true;
            const uchar packed = data[at + 8];
            at += 9;
            if (packed & 0x80)
                at += 3 * (qsizetype(1) << ((packed & 7) + 1));
            ++at; // minimum code size
            // Only the first image is checked: it is complete once its sub-blocks end with a
            // zero-length block inside the data.
            return !skipBlocks();
        } else {
            return false; // trailer or something the reader will judge itself
        }
    }
    return true;
}

} // namespace FormatChecks
