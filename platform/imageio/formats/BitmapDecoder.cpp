#include "platform/imageio/formats/BitmapDecoder.h"

#include "common/Failure.h"
#include "platform/imageio/PictureFile.h"
#include "platform/imageio/RowSink.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace BitmapDecoder {

namespace {

enum Compression { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, AlphaBitFields = 6 };

// One colour mask: the masked bits, whatever their width, scaled to 0-255.
class Channel {
public:
    Channel() = default;
    explicit Channel(quint32 mask) : m_mask(mask)
    {
        if (!mask)
            return;
        while (!((mask >> m_shift) & 1))
            ++m_shift;
        m_max = mask >> m_shift;
        if (m_max <= 0xFFFF) {
            m_table.resize(size_t(m_max) + 1);
            for (quint32 v = 0; v <= m_max; ++v)
                m_table[v] = scale(v);
        }
    }
    bool present() const { return m_mask != 0; }
    std::uint8_t operator()(quint32 pixel) const
    {
        if (!m_mask)
            return 0; // a channel the masks leave out
        const quint32 v = (pixel & m_mask) >> m_shift;
        return m_table.empty() ? scale(v) : m_table[v];
    }

private:
    std::uint8_t scale(quint32 v) const
    {
        return std::uint8_t((quint64(v) * 255 + m_max / 2) / m_max);
    }
    quint32 m_mask = 0;
    int m_shift = 0;
    quint32 m_max = 0;
    std::vector<std::uint8_t> m_table;
};

struct Header {
    qint64 pixelOffset = 0;
    int width = 0;
    int rows = 0;
    bool topDown = false;
    int bits = 0;
    quint32 compression = Rgb;
    Channel red, green, blue, alpha;
    bool masked = false;
    std::vector<std::array<std::uint8_t, 3>> palette; // BGR
};

// The info header's kind, told by its size: OS/2 1.x's core header with 16-bit
// sizes, the Windows headers, and OS/2 2.x's headers of any length between.
enum class InfoKind { Core, Windows, Os2 };

InfoKind infoKindOf(quint32 infoSize)
{
    if (infoSize == 12)
        return InfoKind::Core;
    if (infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 108 || infoSize == 124)
        return InfoKind::Windows;
    if (infoSize >= 16 && infoSize <= 64)
        return InfoKind::Os2;
    Raise(Err::InvalidPicture);
}

// What was read from the start of the file: everything before the pixels.
struct HeaderBytes {
    const uchar *b;
    qint64 got;
    quint32 infoSize;
    InfoKind kind;
    const uchar *info() const { return b + 14; }
};

// Size, depth and coding; a negative height marks rows stored top-down.
void readGeometry(const HeaderBytes &in, Header &h)
{
    const uchar *info = in.info();
    qint64 height = 0;
    if (in.kind == InfoKind::Core) {
        h.width = qFromLittleEndian<quint16>(info + 4);
        height = qFromLittleEndian<quint16>(info + 6);
        h.bits = qFromLittleEndian<quint16>(info + 10);
    } else {
        h.width = qFromLittleEndian<qint32>(info + 4);
        height = qFromLittleEndian<qint32>(info + 8);
        h.bits = qFromLittleEndian<quint16>(info + 14);
        h.compression = in.infoSize >= 20 ? qFromLittleEndian<quint32>(info + 16) : quint32(Rgb);
    }
    h.topDown = height < 0;
    const qint64 rows = height < 0 ? -height : height;
    if (h.width <= 0 || rows <= 0 || rows > std::numeric_limits<int>::max())
        Raise(Err::InvalidPicture);
    h.rows = int(rows);
}

// True when the coding is one we decode at this depth. OS/2's compressions 3 and 4
// are Huffman and 24-bit runs, which nobody writes, so masks are Windows' alone.
bool codingKnown(const Header &h, InfoKind kind)
{
    switch (h.compression) {
    case Rgb:
        return h.bits == 1 || h.bits == 2 || h.bits == 4 || h.bits == 8 || h.bits == 16 ||
               h.bits == 24 || h.bits == 32;
    case Rle8:
        return h.bits == 8 && !h.topDown;
    case Rle4:
        return h.bits == 4 && !h.topDown;
    case BitFields:
    case AlphaBitFields:
        return kind == InfoKind::Windows && (h.bits == 16 || h.bits == 32);
    }
    return false;
}

// The colour masks, inside a long info header or after a plain one; 16-bit pixels
// without masks are 5-5-5. Returns where the palette would start.
qint64 readMasks(const HeaderBytes &in, qint64 at, Header &h)
{
    if (h.compression != BitFields && h.compression != AlphaBitFields) {
        if (h.bits == 16) {
            h.red = Channel(0x7C00);
            h.green = Channel(0x03E0);
            h.blue = Channel(0x001F);
            h.masked = true;
        }
        return at;
    }
    quint32 m[4] = {};
    if (in.infoSize >= 52) {
        for (int i = 0; i < 3; ++i)
            m[i] = qFromLittleEndian<quint32>(in.info() + 40 + qptrdiff(4) * i);
        if (in.infoSize >= 56)
            m[3] = qFromLittleEndian<quint32>(in.info() + 52);
    } else {
        // Masks after a plain info header: three, or four with alpha.
        const qint64 count = h.compression == AlphaBitFields ? 4 : 3;
        if (in.got < at + 4 * count)
            Raise(Err::InvalidPicture);
        for (int i = 0; i < count; ++i)
            m[i] = qFromLittleEndian<quint32>(in.b + at + qptrdiff(4) * i);
        at += 4 * count;
    }
    h.red = Channel(m[0]);
    h.green = Channel(m[1]);
    h.blue = Channel(m[2]);
    h.alpha = Channel(m[3]);
    h.masked = true;
    return at;
}

// The palette of a depth up to 8 bits: three bytes an entry after a core header,
// four after the others. Returns where the pixels would start.
qint64 readPalette(const HeaderBytes &in, qint64 at, Header &h)
{
    if (h.bits > 8)
        return at;
    const qint64 entry = in.kind == InfoKind::Core ? 3 : 4;
    const quint32 used = in.infoSize >= 36 ? qFromLittleEndian<quint32>(in.info() + 32) : 0;
    qint64 count = 1 << h.bits;
    if (used > 0 && used < quint32(count))
        count = used;
    // A palette cut short by where the pixels start holds what fits.
    if (h.pixelOffset >= at)
        count = std::min(count, (h.pixelOffset - at) / entry);
    if (in.got < at + count * entry)
        Raise(Err::InvalidPicture);
    h.palette.resize(size_t(count));
    for (qint64 i = 0; i < count; ++i)
        std::memcpy(h.palette[size_t(i)].data(), in.b + at + i * entry, 3);
    return at + count * entry;
}

Header readHeader(PictureFile &file)
{
    // File header, the largest info header and a full palette: all that comes
    // before the pixels.
    std::array<uchar, 14 + 124 + 16 + 256 * 4> bytes{};
    file.seek(0);
    const qint64 got = file.read(bytes.data(), qint64(bytes.size()));
    const uchar *b = bytes.data();
    if (got < 26 || b[0] != 'B' || b[1] != 'M')
        Raise(Err::InvalidPicture);
    const quint32 infoSize = qFromLittleEndian<quint32>(b + 14);
    const HeaderBytes in{b, got, infoSize, infoKindOf(infoSize)};
    if (got < 14 + qint64(infoSize))
        Raise(Err::InvalidPicture);
    Header h;
    h.pixelOffset = qFromLittleEndian<quint32>(b + 10);
    readGeometry(in, h);
    if (!codingKnown(h, in.kind))
        Raise(Err::InvalidPicture);
    const qint64 at = readPalette(in, readMasks(in, 14 + infoSize, h), h);
    // Some writers leave the offset out; the pixels then follow the palette.
    if (h.pixelOffset < at)
        h.pixelOffset = at;
    return h;
}

// The colour of a palette index; one past the palette is black.
const std::uint8_t *paletteColour(const Header &h, unsigned index)
{
    static const std::uint8_t black[3] = {0, 0, 0};
    return index < h.palette.size() ? h.palette[index].data() : black;
}

// Converts columns [0, count) of one stored row into BGR.
void convertRow(const Header &h, const uchar *row, std::uint8_t *bgr, int count, bool withAlpha)
{
    switch (h.bits) {
    case 1:
    case 2:
    case 4:
    case 8: {
        const int perByte = 8 / h.bits;
        const unsigned mask = (1u << h.bits) - 1;
        for (int x = 0; x < count; ++x, bgr += 3) {
            const int shift = 8 - h.bits * (x % perByte + 1);
            std::memcpy(bgr, paletteColour(h, (row[x / perByte] >> shift) & mask), 3);
        }
        return;
    }
    case 24:
        std::memcpy(bgr, row, size_t(count) * 3);
        return;
    }
    const int bytes = h.bits / 8;
    for (int x = 0; x < count; ++x, bgr += 3, row += bytes) {
        if (!h.masked) { // 32 bits without masks: blue, green, red and an unused byte
            std::memcpy(bgr, row, 3);
            continue;
        }
        const quint32 pixel =
            bytes == 2 ? qFromLittleEndian<quint16>(row) : qFromLittleEndian<quint32>(row);
        std::uint8_t c[3] = {h.blue(pixel), h.green(pixel), h.red(pixel)};
        if (withAlpha) {
            const unsigned a = h.alpha(pixel);
            for (std::uint8_t &v : c)
                v = std::uint8_t((v * a + 255 * (255 - a) + 127) / 255);
        }
        std::memcpy(bgr, c, 3);
    }
}

// True when some pixel has alpha; all-zero alpha marks a file whose writer did not
// mean any. The whole pixel block is looked at, so a clipped decode decides alike.
bool anyAlpha(PictureFile &file, const Header &h, qsizetype stride)
{
    const int bytes = h.bits / 8;
    std::vector<uchar> row(static_cast<size_t>(stride));
    file.seek(h.pixelOffset);
    for (int r = 0; r < h.rows; ++r) {
        file.readExactly(row.data(), stride);
        for (int x = 0; x < h.width; ++x) {
            const uchar *p = row.data() + qsizetype(x) * bytes;
            const quint32 pixel =
                bytes == 2 ? qFromLittleEndian<quint16>(p) : qFromLittleEndian<quint32>(p);
            if (h.alpha(pixel))
                return true;
        }
    }
    return false;
}

qsizetype strideOf(const Header &h)
{
    return qsizetype((qint64(h.width) * h.bits + 31) / 32 * 4);
}

// A cut-off pixel block is known from the sizes alone, before anything is taken.
bool pixelsFit(const PictureFile &file, const Header &h)
{
    if (h.pixelOffset > file.size())
        return false;
    if (h.compression == Rle8 || h.compression == Rle4)
        return true; // known only from the codes
    return qint64(h.rows) <= (file.size() - h.pixelOffset) / strideOf(h);
}

void decodeUncompressed(PictureFile &file, const Header &h, RowSink &sink, Surface &surface)
{
    const qsizetype stride = strideOf(h);
    const bool withAlpha = h.alpha.present() && anyAlpha(file, h, stride);
    const int kept = sink.endColumn();
    const qint64 firstFileRow = h.topDown ? sink.firstRow() : h.rows - sink.endRow();
    const qint64 endFileRow = h.topDown ? sink.endRow() : h.rows - sink.firstRow();
    file.seek(h.pixelOffset + firstFileRow * stride);
    if (h.bits == 24 && !h.topDown && kept == h.width && sink.firstRow() == 0 &&
        sink.endRow() == h.rows) {
        // Already in a surface's layout: one read.
        file.readExactly(surface.bits(), stride * h.rows);
        const qsizetype used = qsizetype(h.width) * 3;
        for (int y = 0; used < stride && y < h.rows; ++y)
            std::memset(surface.scanLine(y) + used, 0xFF, size_t(stride - used));
        return;
    }
    std::vector<uchar> row(static_cast<size_t>(stride));
    std::vector<std::uint8_t> bgr(size_t(kept) * 3);
    for (qint64 r = firstFileRow; r < endFileRow; ++r) {
        const int y = int(h.topDown ? r : h.rows - 1 - r);
        if (std::uint8_t *direct = h.bits == 24 ? sink.direct(y) : nullptr) {
            file.readExactly(direct, qsizetype(h.width) * 3);
            file.seek(file.position() + stride - qsizetype(h.width) * 3);
            continue;
        }
        file.readExactly(row.data(), stride);
        convertRow(h, row.data(), bgr.data(), kept, withAlpha);
        sink.put(y, bgr.data());
    }
}

// Run-length bitmaps go bottom-up through codes that set runs, skip ahead or end
// lines; whatever they skip stays white. The whole stream is read, since only its
// end-of-bitmap code shows that it is complete.
void decodeRunLength(PictureFile &file, const Header &h, RowSink &sink)
{
    const bool four = h.compression == Rle4;
    const int kept = sink.endColumn();
    std::vector<std::uint8_t> line(size_t(kept) * 3, 0xFF);
    int x = 0, fileRow = 0;
    bool dirty = false;
    const auto flush = [&] {
        if (dirty) {
            sink.put(h.rows - 1 - fileRow, line.data());
            std::fill(line.begin(), line.end(), std::uint8_t(0xFF));
            dirty = false;
        }
    };
    const auto set = [&](unsigned index) {
        if (x < kept) {
            std::memcpy(line.data() + qsizetype(x) * 3, paletteColour(h, index), 3);
            dirty = true;
        }
        ++x;
    };
    const auto byte = [&file]() {
        uchar b;
        file.readExactly(&b, 1);
        return unsigned(b);
    };
    file.seek(h.pixelOffset);
    while (fileRow < h.rows) {
        const unsigned count = byte();
        const unsigned code = byte();
        if (count > 0) {
            for (unsigned i = 0; i < count && x <= h.width; ++i)
                set(four ? (i % 2 ? code & 15 : code >> 4) : code);
            continue;
        }
        if (code == 0) { // end of line
            flush();
            x = 0;
            ++fileRow;
        } else if (code == 1) { // end of bitmap
            flush();
            return;
        } else if (code == 2) { // skip right and up
            const unsigned dx = byte();
            const unsigned dy = byte();
            if (dy > 0) {
                flush();
                fileRow += int(dy);
            }
            x += int(dx);
        } else { // a literal run, padded to a whole word
            const unsigned bytes = four ? (code + 1) / 2 : code;
            uchar literal[256];
            file.readExactly(literal, qint64(bytes) + qint64(bytes & 1));
            for (unsigned i = 0; i < code; ++i)
                set(four ? (i % 2 ? literal[i / 2] & 15 : literal[i / 2] >> 4) : literal[i]);
        }
        x = std::min(x, h.width + 1);
    }
    flush();
}

} // namespace

void decode(PictureFile &file, const DecodeRequest &request, Surface &surface)
{
    const Header h = readHeader(file);
    if (!pixelsFit(file, h))
        Raise(Err::InvalidPicture);
    RowSink sink(QSize(h.width, h.rows), 1, request);
    request.headerRead(sink.upright());
    const qint64 rowBytes = (qint64(h.width) * h.bits + 31) / 32 * 4 + qint64(h.width) * 3;
    request.admitBytes(sink.keptBytes() + rowBytes + qint64(64) * 1024);
    const bool runLength = h.compression == Rle8 || h.compression == Rle4;
    sink.start(surface, runLength);
    if (runLength)
        decodeRunLength(file, h, sink);
    else
        decodeUncompressed(file, h, sink, surface);
}

} // namespace BitmapDecoder
