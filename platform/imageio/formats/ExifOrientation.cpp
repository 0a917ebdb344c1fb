/*
 * Finds the orientation value in a TIFF-structured EXIF block by walking only the first image
 * directory's twelve-byte entries. Multi-byte fields are read in the block's own byte order, and
 * every failed bound or format check yields 1.
 */
#include "platform/imageio/formats/ExifOrientation.h"

#include <cstring>

namespace ExifOrientation {

namespace {

unsigned read16(const uchar *p, bool little)
{
    // Little-endian puts the low byte first: bytes 2A 00 read as 42 with "II" but as 10752 with
    // "MM".
    return little ? unsigned(p[0] | p[1] << 8) : unsigned(p[0] << 8 | p[1]);
}

quint32 read32(const uchar *p, bool little)
{
    return little ? quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24
                  : quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

constexpr unsigned OrientationTag = 0x0112;
constexpr unsigned TypeShort = 3;

} // namespace

int fromTiff(const uchar *data, qsizetype size)
{
    if (size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) {
        data += 6;
        size -= 6;
    }
    if (size < 8)
        return 1;
    const bool little = data[0] == 'I' && data[1] == 'I';
    if (!little && !(data[0] == 'M' && data[1] == 'M'))
        return 1;
    if (read16(data + 2, little) != 42)
        return 1;
    const quint32 ifd = read32(data + 4, little);
    // The entry count's two bytes must lie inside the block; quint64 keeps ifd + 2 from wrapping.
    if (quint64(ifd) + 2 > quint64(size))
        return 1;
    const unsigned entries = read16(data + ifd, little);
    for (unsigned i = 0; i < entries; ++i) {
        const quint64 at = quint64(ifd) + 2 + quint64(i) * 12;
        // A count larger than the data allows stops at the first entry that would run past the
        // end.
        if (at + 12 > quint64(size))
            break;
        if (read16(data + at, little) != OrientationTag)
            continue;
        // Anything but one short held in the entry itself is an offset or a list,
        // not an orientation.
        if (read16(data + at + 2, little) != TypeShort || read32(data + at + 4, little) != 1)
            return 1;
        // The short sits in the first two bytes of the entry's value field.
        const unsigned value = read16(data + at + 8, little);
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

} // namespace ExifOrientation
