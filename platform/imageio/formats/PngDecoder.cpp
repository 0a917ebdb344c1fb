#include "platform/imageio/formats/PngDecoder.h"

#include "common/Failure.h"
#include "platform/imageio/ColourProfile.h"
#include "platform/imageio/formats/ExifOrientation.h"
#include "platform/imageio/PictureFile.h"
#include "platform/imageio/RowSink.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>

namespace PngDecoder {

namespace {

// Plain data only: a failure jumps across the functions that use it.
struct Context {
    png_structp png;
    png_infop info;
    PictureFile *file;
    bool outOfMemory;
    // After the header
    png_uint_32 width, height;
    int channels; // 3 (BGR) or 4 (BGRA) once transformed
    bool interlaced;
    bool grey; // as stored, before the samples are widened to BGR
    int orientation;
    // Once every row is inflated libpng reads on to the stream's end; past a little
    // of that the rest is no picture data, and reading stops (surplus).
    bool readingRows;
    qint64 readAfterRows;
    bool surplus;
};

// Bytes read after the last row that may still end the stream: its checksum, the
// rest of the chunk, a few chunk headers.
constexpr qint64 SurplusAllowance = qint64(1) << 20;

void onError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

png_voidp allocate(png_structp png, png_alloc_size_t bytes)
{
    void *block = std::malloc(bytes);
    if (!block)
        static_cast<Context *>(png_get_mem_ptr(png))->outOfMemory = true;
    return block;
}

void release(png_structp, png_voidp block)
{
    std::free(block);
}

void readData(png_structp png, png_bytep to, size_t bytes)
{
    auto *c = static_cast<Context *>(png_get_io_ptr(png));
    const bool rowsDone = c->interlaced ? png_get_current_pass_number(png) >= 7
                                        : png_get_current_row_number(png) >= c->height;
    if (c->readingRows && rowsDone) {
        c->readAfterRows += qint64(bytes);
        if (c->readAfterRows > SurplusAllowance) {
            c->surplus = true;
            png_error(png, "surplus");
        }
    }
    if (c->file->read(to, qint64(bytes)) != qint64(bytes))
        png_error(png, "cut off");
}

// Each phase is kept free of objects with destructors: a failure jumps back into it.
bool readHeader(Context &c)
{
    if (setjmp(png_jmpbuf(c.png)))
        return false;
    png_structp png = c.png;
    png_set_read_fn(png, &c, readData);
    // Text and the like are passed over unread: a flood of them costs nothing. The
    // transparent colour, the orientation and the colour profile (one, inflated to
    // at most libpng's own limit) are kept.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    static const png_byte wanted[] = {'e', 'X', 'I', 'f', 0, 'i', 'C', 'C', 'P', 0};
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, wanted, 2);
    png_read_info(png, c.info);
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, c.info, &c.width, &c.height, &depth, &colourType, &interlace, nullptr,
                 nullptr);
    c.grey = !(colourType & PNG_COLOR_MASK_COLOR);
    c.interlaced = interlace != PNG_INTERLACE_NONE;
    if (depth == 16)
        png_set_scale_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, c.info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_read_update_info(png, c.info);
    c.channels = png_get_channels(png, c.info);
    if (c.channels != 3 && c.channels != 4)
        png_error(png, "unexpected layout");
    png_uint_32 exifLength = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, c.info, &exifLength, &exif) && exif)
        c.orientation = ExifOrientation::fromTiff(exif, qsizetype(exifLength));
    return true;
}

void overWhite(const png_byte *bgra, std::uint8_t *bgr, int pixels)
{
    for (int x = 0; x < pixels; ++x, bgra += 4, bgr += 3) {
        const unsigned a = bgra[3];
        for (int i = 0; i < 3; ++i)
            bgr[i] = std::uint8_t((bgra[i] * a + 255 * (255 - a) + 127) / 255);
    }
}

struct Buffers {
    png_bytep row;               // one whole row as libpng gives it
    std::uint8_t *bgr;           // one row in a surface's layout
    png_bytep region;            // interlaced pictures: the kept part until the last pass
    const ColourProfile *colour; // to sRGB, or null
};

// A row of BGR pixels as they go to the sink, in sRGB.
std::uint8_t *inSrgb(const Buffers &b, std::uint8_t *bgr, int pixels)
{
    if (b.colour)
        b.colour->convert(bgr, pixels);
    return bgr;
}

// One row; false when the file fails. Reading stopped at a surplus after the last
// row is no failure: the row is whole by then.
bool readRow(Context &c, png_bytep to)
{
    if (setjmp(png_jmpbuf(c.png)))
        return c.surplus;
    png_read_row(c.png, to, nullptr);
    return true;
}

// Every row is read, so that damage anywhere refuses the file whatever is kept;
// nothing after the last row is.
bool readRows(Context &c, RowSink &sink, Buffers &b)
{
    c.readingRows = true;
    const int width = int(c.width), height = int(c.height), channels = c.channels;
    const int x0 = sink.firstColumn(), x1 = sink.endColumn();
    const int y0 = sink.firstRow(), y1 = sink.endRow();
    if (!c.interlaced) {
        for (int y = 0; y < height; ++y) {
            std::uint8_t *direct = channels == 3 ? sink.direct(y) : nullptr;
            if (!readRow(c, direct ? direct : b.row))
                return false;
            if (direct)
                inSrgb(b, direct, width);
            if (direct || !sink.needsRow(y))
                continue;
            if (channels == 4) {
                overWhite(b.row + qsizetype(x0) * 4, b.bgr, x1 - x0);
                sink.put(y, inSrgb(b, b.bgr, x1 - x0), x0);
            } else {
                sink.put(y, inSrgb(b, b.row + qsizetype(x0) * 3, x1 - x0), x0);
            }
        }
        return true;
    }
    const qsizetype regionStride = qsizetype(x1 - x0) * channels;
    for (int pass = 0; pass < 7; ++pass) {
        const int columns = int(PNG_PASS_COLS(png_uint_32(width), pass));
        const int rows = int(PNG_PASS_ROWS(png_uint_32(height), pass));
        if (columns == 0 || rows == 0)
            continue;
        const int dx = PNG_PASS_COL_OFFSET(pass), startX = PNG_PASS_START_COL(pass);
        for (int i = 0; i < rows; ++i) {
            if (!readRow(c, b.row))
                return false;
            const int y = PNG_PASS_START_ROW(pass) + i * PNG_PASS_ROW_OFFSET(pass);
            if (y < y0 || y >= y1)
                continue;
            png_bytep to = b.region + qsizetype(y - y0) * regionStride;
            for (int j = 0; j < columns; ++j) {
                const int x = startX + j * dx;
                if (x >= x0 && x < x1)
                    std::memcpy(to + qsizetype(x - x0) * channels, b.row + qsizetype(j) * channels,
                                size_t(channels));
            }
        }
    }
    for (int y = y0; y < y1; ++y) {
        png_bytep from = b.region + qsizetype(y - y0) * regionStride;
        if (channels == 4) {
            overWhite(from, b.bgr, x1 - x0);
            sink.put(y, inSrgb(b, b.bgr, x1 - x0), x0);
        } else {
            sink.put(y, inSrgb(b, from, x1 - x0), x0);
        }
    }
    return true;
}

} // namespace

void decode(PictureFile &file, const DecodeRequest &request, Surface &surface)
{
    Context c;
    std::memset(&c, 0, sizeof c);
    c.file = &file;
    c.orientation = 1;
    c.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &c, onError, onWarning, &c, allocate,
                                     release);
    if (!c.png)
        Raise(Err::OutOfMemory);
    c.info = png_create_info_struct(c.png);
    struct Destroy {
        Context &c;
        ~Destroy() { png_destroy_read_struct(&c.png, c.info ? &c.info : nullptr, nullptr); }
    } destroy{c};
    if (!c.info)
        Raise(Err::OutOfMemory);
    const auto failed = [&c] { Raise(c.outOfMemory ? Err::OutOfMemory : Err::InvalidPicture); };
    file.seek(0);
    if (!readHeader(c))
        failed();
    if (c.width > 0x7FFFFFFF / 8 || c.height > 0x7FFFFFFF)
        Raise(Err::InvalidPicture);
    RowSink sink(QSize(int(c.width), int(c.height)), c.orientation, request);
    request.headerRead(sink.upright());
    // libpng keeps two rows of the file's samples (up to 8 bytes a pixel), the
    // row handed out and its inflate window.
    const qint64 rowBytes = qint64(c.width) * 8 + 64;
    const qint64 region = c.interlaced ? qint64(sink.endColumn() - sink.firstColumn()) *
                                             (sink.endRow() - sink.firstRow()) * c.channels
                                       : 0;
    request.admitBytes(sink.keptBytes() + 4 * rowBytes + region + qint64(256) * 1024);
    sink.start(surface);
    std::vector<png_byte> row(static_cast<size_t>(rowBytes));
    std::vector<std::uint8_t> bgr(size_t(c.width) * 3 + 16);
    std::vector<png_byte> regionBuffer(static_cast<size_t>(region));
    // The embedded profile; gAMA and cHRM alone are not followed (see the README).
    png_charp name = nullptr;
    int compression = 0;
    png_bytep icc = nullptr;
    png_uint_32 iccBytes = 0;
    const bool hasIcc =
        png_get_iCCP(c.png, c.info, &name, &compression, &icc, &iccBytes) && icc && iccBytes;
    const std::unique_ptr<ColourProfile> colour =
        hasIcc ? ColourProfile::toSrgb(
                     QByteArray(reinterpret_cast<const char *>(icc), qsizetype(iccBytes)),
                     c.grey ? ColourProfile::Samples::Grey : ColourProfile::Samples::Rgb)
               : nullptr;
    Buffers buffers{row.data(), bgr.data(), regionBuffer.data(), colour.get()};
    if (!readRows(c, sink, buffers))
        failed();
}

} // namespace PngDecoder
