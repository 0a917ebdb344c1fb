/*
 * Decodes JPEG streams with libjpeg-turbo into a surface and turns the result upright by the
 * stream's EXIF orientation. decode first walks the markers for the orientation, then decodeRaw
 * runs the library with an error manager whose handlers jump back to decodeRaw's setjmp, so
 * library errors, too many scans and an early end come back as an Outcome instead of leaving
 * through the library. A picture not stored upright is decoded into a temporary surface and then
 * copied through oriented. decode turns each outcome into a Result or raises an invalid picture.
 */
#include "platform/imageio/JpegDecoder.h"

#include "common/Failure.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace JpegDecoder {

namespace {

// Files with more scans than this are refused: each scan costs a pass, and
// crafted files use thousands of them to make decoding take minutes.
constexpr int MaxScans = 500;

enum class Outcome { Ok, Damaged, TooLarge, Unsupported };

// base must stay the first member: the library only holds cinfo->err, and the handlers cast that
// pointer back to the whole ErrorManager to reach jump and the flags.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool truncated;
    bool tooManyScans;
};

// Replaces the library's default exit, so every fatal library error lands on the setjmp in
// decodeRaw and is reported as Damaged.
void onError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(cinfo->err)->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    // A stream that ends early is decoded as grey by the library; we call it damaged.
    if (level < 0 && err->base.msg_code == JWRN_JPEG_EOF)
        err->truncated = true;
}

// Called by the library as it works; once the input passes MaxScans scans it jumps out, so the
// decode ends as Damaged.
void onProgress(j_common_ptr cinfo)
{
    auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    if (d->input_scan_number > MaxScans) {
        err->tooManyScans = true;
        std::longjmp(err->jump, 1);
    }
}

// Kept free of objects with destructors: a failure jumps back into it.
Outcome decodeRaw(const unsigned char *data, qsizetype size, qint64 budgetBytes, Surface *surface)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = onError;
    err.base.emit_message = onMessage;
    err.truncated = false;
    err.tooManyScans = false;
    progress.progress_monitor = onProgress;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return Outcome::Damaged;
    }
    jpeg_create_decompress(&cinfo);
    // Set after jpeg_create_decompress, which clears the struct apart from err and client_data.
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.jpeg_color_space != JCS_YCbCr && cinfo.jpeg_color_space != JCS_GRAYSCALE &&
        cinfo.jpeg_color_space != JCS_RGB) {
        jpeg_destroy_decompress(&cinfo);
        return Outcome::Unsupported;
    }
    // Each pixel counts as four bytes of the budget: a 400,000,000-byte budget admits at most
    // 100,000,000 pixels, so 10,000 by 10,001 is refused.
    if (qint64(cinfo.image_width) * cinfo.image_height > budgetBytes / 4 ||
        cinfo.image_width > 65500 || cinfo.image_height > 65500) {
        jpeg_destroy_decompress(&cinfo);
        return Outcome::TooLarge;
    }
    // Three bytes per pixel, blue first, so the library writes straight into the surface's rows.
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    surface->resizeForOverwrite(int(cinfo.output_width), int(cinfo.output_height));
    // Asks for up to eight rows per call: with 10 rows left it passes 8 rows, then 2, never a row
    // past the end.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[8];
        int count = 0;
        for (; count < 8 && cinfo.output_scanline + JDIMENSION(count) < cinfo.output_height;
             ++count)
            rows[count] = surface->scanLine(int(cinfo.output_scanline) + count);
        jpeg_read_scanlines(&cinfo, rows, JDIMENSION(count));
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // An early end is only a warning to the library, so a decode that ran to the end can still be
    // Damaged here.
    return err.truncated ? Outcome::Damaged : Outcome::Ok;
}

// Reads the TIFF header's byte order: little is "II", otherwise "MM".
unsigned read16(const unsigned char *p, bool little)
{
    return little ? unsigned(p[0] | p[1] << 8) : unsigned(p[0] << 8 | p[1]);
}

quint32 read32(const unsigned char *p, bool little)
{
    return little ? quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24
                  : quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

// tiff points at the TIFF header inside the EXIF payload. Offsets are relative to it: the first
// directory's offset is at byte 4, and each 12-byte entry follows a 2-byte count, so entry 1 of a
// directory at 8 starts at 8 + 2 + 12 = 22. Anything missing, out of bounds or outside 1 to 8
// gives 1.
int orientationFromExif(const unsigned char *tiff, qsizetype size)
{
    if (size < 8)
        return 1;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    const quint32 ifd = read32(tiff + 4, little);
    if (quint64(ifd) + 2 > quint64(size))
        return 1;
    const unsigned entries = read16(tiff + ifd, little);
    for (unsigned i = 0; i < entries; ++i) {
        const quint64 at = quint64(ifd) + 2 + quint64(i) * 12;
        if (at + 12 > quint64(size))
            break;
        if (read16(tiff + at, little) == 0x0112) {
            // A short value sits in the first two bytes of the entry's value field in either byte
            // order.
            const unsigned value = read16(tiff + at + 8, little);
            return value >= 1 && value <= 8 ? int(value) : 1;
        }
    }
    return 1;
}

// out(x, y) = in(map(x, y)) for each EXIF orientation.
Surface oriented(const Surface &in, int orientation)
{
    if (orientation == 1)
        return in;
    const int W = in.width(), H = in.height();
    // For orientation 6 and a 4 by 2 picture the output is 2 by 4, and out(0, 0) takes in(0, 1).
    const bool swaps = orientation >= 5;
    Surface out(swaps ? H : W, swaps ? W : H);
    for (int y = 0; y < out.height(); ++y) {
        std::uint8_t *dst = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x) {
            int sx = x, sy = y;
            switch (orientation) {
            case 2:
                sx = W - 1 - x;
                break;
            case 3:
                sx = W - 1 - x;
                sy = H - 1 - y;
                break;
            case 4:
                sy = H - 1 - y;
                break;
            case 5:
                sx = y;
                sy = x;
                break;
            case 6:
                sx = y;
                sy = H - 1 - x;
                break;
            case 7:
                sx = W - 1 - y;
                sy = H - 1 - x;
                break;
            case 8:
                sx = W - 1 - y;
                sy = x;
                break;
            }
            std::memcpy(dst + qsizetype(x) * 3, in.scanLine(sy) + qsizetype(sx) * 3, 3);
        }
    }
    return out;
}

} // namespace

// FF D8 is the start-of-image marker, and the next byte starts the following marker.
bool looksLikeJpeg(const char *data, qsizetype size)
{
    return size >= 3 && quint8(data[0]) == 0xFF && quint8(data[1]) == 0xD8 &&
           quint8(data[2]) == 0xFF;
}

int exifOrientation(const unsigned char *data, qsizetype size)
{
    // Walk the markers before the first scan, looking for "Exif" in APP1.
    qsizetype at = 2;
    // Four bytes are needed for the marker and its two-byte length. The length counts itself but
    // not the marker, so the next marker is 2 + length further on. Runs of FF fill bytes are
    // stepped over one byte at a time, and a scan (DA) or end of image (D9) ends the search with
    // 1.
    while (at + 4 <= size) {
        if (data[at] != 0xFF)
            return 1;
        const unsigned marker = data[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return 1;
        const qsizetype length = qsizetype(data[at + 2]) << 8 | data[at + 3];
        if (length < 2 || at + 2 + length > size)
            return 1;
        const unsigned char *payload = data + at + 4;
        // length >= 8 ensures the six "Exif\0\0" bytes lie within the segment; what follows them,
        // length - 8 bytes, is the TIFF header and its directories.
        if (marker == 0xE1 && length >= 8 && std::memcmp(payload, "Exif\0\0", 6) == 0)
            return orientationFromExif(payload + 6, length - 2 - 6);
        at += 2 + length;
    }
    return 1;
}

Result decode(const unsigned char *data, qsizetype size, qint64 budgetBytes, Surface &surface)
{
    // Read before decoding, because it decides whether the caller's surface or a temporary one
    // receives the pixels.
    const int orientation = exifOrientation(data, size);
    // Upright pictures, nearly all of them, are decoded straight into the surface.
    Surface turned;
    Surface &target = orientation == 1 ? surface : turned;
    switch (decodeRaw(data, size, budgetBytes, &target)) {
    case Outcome::Unsupported:
        return Result::Unsupported;
    case Outcome::TooLarge:
        Raise(Err::InvalidPicture, QStringLiteral("Picture too large"));
    case Outcome::Damaged:
        Raise(Err::InvalidPicture);
    case Outcome::Ok:
        break;
    }
    // The caller's surface is only replaced once the whole decode has succeeded.
    if (orientation != 1)
        surface = oriented(turned, orientation);
    return Result::Decoded;
}

} // namespace JpegDecoder
