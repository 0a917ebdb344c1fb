/*
 * Builds byte-exact metadata fixtures: little-endian TIFF directories holding orientation and
 * DateTimeOriginal, a tiny grey TIFF picture, and the splicing of such a block into a JPEG APP1
 * segment, a PNG eXIf chunk or a WebP EXIF chunk. TIFF and RIFF fields are written low byte first
 * through put16 and put32, while PNG lengths and CRCs are big-endian.
 */
#include "tests/support/ExifFixtures.h"

#include <QtEndian>

#include <algorithm>

namespace ExifFixtures {

namespace {

void put16(QByteArray &out, unsigned value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void put32(QByteArray &out, quint32 value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// One 12-byte directory entry; a SHORT value lands in the low two bytes of the value field, which
// put32 writes first.
void entry(QByteArray &out, unsigned tag, unsigned type, quint32 count, quint32 value)
{
    put16(out, tag);
    put16(out, type);
    put32(out, count);
    put32(out, value);
}

// The reflected CRC-32 that PNG uses, computed bit by bit without a table.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

} // namespace

QByteArray Tiff(int orientation, const QByteArray &taken)
{
    QByteArray tiff = QByteArray::fromHex("49492A0008000000"); // little-endian, IFD0 at 8
    const unsigned entries = taken.isEmpty() ? 1 : 2;
    // Offset just past IFD0: header 8, count 2, 12 per entry and a 4-byte next link, so 38 with
    // two entries; the date then starts 18 bytes later, at 56.
    const quint32 exifIfd = 8 + 2 + entries * 12 + 4;
    put16(tiff, entries);
    entry(tiff, 0x0112, 3, 1, quint32(orientation));
    if (!taken.isEmpty())
        entry(tiff, 0x8769, 4, 1, exifIfd);
    put32(tiff, 0); // no next IFD
    if (!taken.isEmpty()) {
        put16(tiff, 1);
        entry(tiff, 0x9003, 2, 20, exifIfd + 2 + 12 + 4);
        put32(tiff, 0);
        // Exactly 19 characters, cut or padded with spaces, plus the NUL make up the count of 20.
        tiff += taken.left(19).leftJustified(19, ' ');
        tiff += '\0';
    }
    return tiff;
}

QByteArray TiffPicture(int width, const QByteArray &taken)
{
    QByteArray tiff = QByteArray::fromHex("49492A0008000000");
    constexpr unsigned Entries = 10;
    // Ten entries put the Exif directory at 134, the date at 152 and the pixel row at 172, just
    // after the 20 date bytes.
    const quint32 exifIfd = 8 + 2 + Entries * 12 + 4;
    const quint32 date = exifIfd + 2 + 12 + 4;
    const quint32 pixels = date + 20;
    put16(tiff, Entries);
    entry(tiff, 256, 3, 1, quint32(width)); // ImageWidth
    entry(tiff, 257, 3, 1, 1);              // ImageLength
    entry(tiff, 258, 3, 1, 8);              // BitsPerSample
    entry(tiff, 259, 3, 1, 1);              // Compression: none
    entry(tiff, 262, 3, 1, 1);              // PhotometricInterpretation: black is zero
    entry(tiff, 273, 4, 1, pixels);         // StripOffsets
    entry(tiff, 277, 3, 1, 1);              // SamplesPerPixel
    entry(tiff, 278, 3, 1, 1);              // RowsPerStrip
    entry(tiff, 279, 4, 1, quint32(width)); // StripByteCounts
    entry(tiff, 0x8769, 4, 1, exifIfd);
    put32(tiff, 0);
    put16(tiff, 1);
    entry(tiff, 0x9003, 2, 20, date);
    put32(tiff, 0);
    tiff += taken.left(19).leftJustified(19, ' ');
    tiff += '\0';
    for (int x = 0; x < width; ++x)
        tiff += char(x * 255 / std::max(1, width - 1));
    return tiff;
}

QByteArray WebpWithExif(int width, int height, const QByteArray &tiff, bool prefixed)
{
    const auto chunk = [](const char type[4], const QByteArray &data) {
        QByteArray out(type, 4);
        put32(out, quint32(data.size()));
        out += data;
        // Odd data gets a pad byte that the size field does not count.
        if (data.size() % 2)
            out += '\0';
        return out;
    };
    QByteArray extended;
    extended += char(0x08); // EXIF present
    extended += QByteArray(3, '\0');
    const quint32 w = quint32(width - 1), h = quint32(height - 1);
    for (const quint32 side : {w, h}) {
        extended += char(side & 0xFF);
        extended += char((side >> 8) & 0xFF);
        extended += char((side >> 16) & 0xFF);
    }
    QByteArray lossless;
    lossless += char(0x2F);
    // The VP8L signature byte, then width-1 in the low 14 bits and height-1 in the next 14, so
    // each side must be 1 to 16384.
    put32(lossless, w | h << 14); // no alpha, version 0
    const QByteArray exif = prefixed ? QByteArray("Exif\0\0", 6) + tiff : tiff;
    const QByteArray body = QByteArray("WEBP") + chunk("VP8X", extended) + chunk("VP8L", lossless) +
                            chunk("EXIF", exif);
    QByteArray riff("RIFF");
    put32(riff, quint32(body.size()));
    return riff + body;
}

QByteArray IntoJpeg(const QByteArray &jpeg, const QByteArray &tiff)
{
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment = QByteArray::fromHex("FFE1");
    // The APP1 length counts its own two bytes but not the FFE1 marker.
    const int length = int(payload.size()) + 2;
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += payload;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QByteArray PngChunk(const char type[4], const QByteArray &data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    const QByteArray body = QByteArray(type, 4) + data;
    chunk += body;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(body), crc.data());
    return chunk + crc;
}

QByteArray IntoPng(const QByteArray &png, const QByteArray &tiff)
{
    // 33 bytes: the 8-byte signature, then the IHDR chunk with its length, type, 13 data bytes and
    // CRC.
    const qsizetype afterHeader = 8 + 8 + 13 + 4; // signature, then IHDR
    return png.left(afterHeader) + PngChunk("eXIf", tiff) + png.mid(afterHeader);
}

} // namespace ExifFixtures
