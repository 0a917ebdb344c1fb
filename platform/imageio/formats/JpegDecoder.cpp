#include "platform/imageio/formats/JpegDecoder.h"

#include "common/Failure.h"
#include "platform/imageio/ColourProfile.h"
#include "platform/imageio/formats/ExifOrientation.h"
#include "platform/imageio/PictureFile.h"
#include "platform/imageio/RowSink.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace JpegDecoder {

namespace {

// Files with more scans than this are refused: each scan costs a pass, and
// crafted files use thousands of them to make decoding take minutes.
constexpr int MaxScans = 500;

constexpr qint64 ReadChunk = qint64(64) * 1024;

enum class Outcome { Ok, Damaged, CutOff, OutOfMemory };

struct Source {
    jpeg_source_mgr base;
    PictureFile *file;
    bool ended; // the data ran out before the stream did
};

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    Outcome failure;
};

// Everything one decode keeps in libjpeg's reach; plain data only, since a
// failure jumps across the functions that use it.
struct Context {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    Source source;
    jpeg_progress_mgr progress;
    unsigned componentsSeen; // bit per component that some scan carried
    bool scansComplete;
    int orientation;
    bool exifSeen;
    unsigned char *exif; // room for one APP1 payload
    // APP2: the ICC profile's chunks by sequence number (1 to 255), and how many the
    // first one said there are.
    unsigned char *iccChunk[256];
    unsigned iccChunkSize[256];
    int iccChunks;
};

Context &contextOf(j_common_ptr cinfo)
{
    return *reinterpret_cast<Context *>(cinfo);
}

void onError(j_common_ptr cinfo)
{
    Context &c = contextOf(cinfo);
    const int code = c.err.base.msg_code;
    c.err.failure = code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE
                        ? Outcome::OutOfMemory
                        : Outcome::Damaged;
    std::longjmp(c.err.jump, 1);
}

void onMessage(j_common_ptr cinfo, int level)
{
    Context &c = contextOf(cinfo);
    // The entropy decoder needed bits the scan does not have: its data is cut off,
    // by the end of the file or by a marker that came too soon. Stopping here spares
    // decoding the grey the library would make up for the rest.
    if (level < 0 && c.err.base.msg_code == JWRN_HIT_MARKER) {
        c.err.failure = Outcome::CutOff;
        std::longjmp(c.err.jump, 1);
    }
}

void onProgress(j_common_ptr cinfo)
{
    Context &c = contextOf(cinfo);
    auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > MaxScans) {
        c.err.failure = Outcome::Damaged;
        std::longjmp(c.err.jump, 1);
    }
    for (int i = 0; i < d->comps_in_scan; ++i) {
        if (d->cur_comp_info[i])
            c.componentsSeen |= 1u << (d->cur_comp_info[i]->component_index & 31);
    }
}

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo)
{
    Source &src = contextOf(reinterpret_cast<j_common_ptr>(cinfo)).source;
    const QByteArrayView bytes = src.file->next(ReadChunk);
    if (bytes.isEmpty()) {
        // An end marker stands in for the missing rest, as libjpeg's own sources do.
        static const JOCTET endOfImage[2] = {0xFF, JPEG_EOI};
        src.ended = true;
        src.base.next_input_byte = endOfImage;
        src.base.bytes_in_buffer = 2;
    } else {
        src.base.next_input_byte = reinterpret_cast<const JOCTET *>(bytes.data());
        src.base.bytes_in_buffer = size_t(bytes.size());
    }
    return TRUE;
}

// Skipped marker data is passed over in the file, never read.
void skipInput(j_decompress_ptr cinfo, long count)
{
    Source &src = contextOf(reinterpret_cast<j_common_ptr>(cinfo)).source;
    if (count <= 0)
        return;
    if (size_t(count) <= src.base.bytes_in_buffer) {
        src.base.next_input_byte += count;
        src.base.bytes_in_buffer -= size_t(count);
        return;
    }
    const qint64 beyond = qint64(count) - qint64(src.base.bytes_in_buffer);
    src.base.bytes_in_buffer = 0;
    src.file->seek(src.file->position() + beyond);
}

int nextByte(j_decompress_ptr cinfo)
{
    jpeg_source_mgr *src = cinfo->src;
    if (src->bytes_in_buffer == 0)
        src->fill_input_buffer(cinfo);
    --src->bytes_in_buffer;
    return *src->next_input_byte++;
}

// APP1: the first EXIF block is read for its orientation, every other one skipped;
// none is kept, so a flood of them costs neither memory nor time.
boolean readApp1(j_decompress_ptr cinfo)
{
    Context &c = contextOf(reinterpret_cast<j_common_ptr>(cinfo));
    int length = nextByte(cinfo) << 8;
    length |= nextByte(cinfo);
    length -= 2;
    if (length <= 0)
        return TRUE;
    if (c.exifSeen || length < 14) {
        cinfo->src->skip_input_data(cinfo, length);
        return TRUE;
    }
    for (int i = 0; i < length; ++i)
        c.exif[i] = JOCTET(nextByte(cinfo));
    if (std::memcmp(c.exif, "Exif\0\0", 6) == 0) {
        c.exifSeen = true;
        c.orientation = ExifOrientation::fromTiff(c.exif, length);
    }
    return TRUE;
}

// Returns libjpeg's CMYK samples as BGR. Every CMYK file is taken for Adobe's kind,
// inks stored inverted, marker or not: that is what nearly every writer makes, and
// tools that strip metadata drop the APP14 marker that says so.
void cmykToBgr(const JSAMPLE *cmyk, std::uint8_t *bgr, int pixels)
{
    const auto scaled = [](int a, int b) {
        const int t = a * b + 128;
        return ((t >> 8) + t) >> 8;
    };
    for (int x = 0; x < pixels; ++x, cmyk += 4, bgr += 3) {
        const int paper = cmyk[3];
        bgr[0] = std::uint8_t(paper - scaled(255 - cmyk[2], paper));
        bgr[1] = std::uint8_t(paper - scaled(255 - cmyk[1], paper));
        bgr[2] = std::uint8_t(paper - scaled(255 - cmyk[0], paper));
    }
}

bool isCmyk(const jpeg_decompress_struct &cinfo)
{
    return cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
}

// APP2: the chunks of an ICC profile are kept, one copy per sequence number; any
// other APP2 data is passed over. Held to 255 chunks of one marker each.
boolean readApp2(j_decompress_ptr cinfo)
{
    Context &c = contextOf(reinterpret_cast<j_common_ptr>(cinfo));
    int length = nextByte(cinfo) << 8;
    length |= nextByte(cinfo);
    length -= 2;
    static const char signature[] = "ICC_PROFILE"; // and its terminating zero
    constexpr int Head = int(sizeof signature) + 2;
    if (length <= Head) {
        cinfo->src->skip_input_data(cinfo, std::max(length, 0));
        return TRUE;
    }
    unsigned char head[Head];
    for (unsigned char &b : head)
        b = JOCTET(nextByte(cinfo));
    length -= Head;
    const int sequence = head[Head - 2], count = head[Head - 1];
    if (std::memcmp(head, signature, sizeof signature) != 0 || sequence == 0 || sequence > count ||
        (c.iccChunks && count != c.iccChunks) || c.iccChunk[sequence]) {
        cinfo->src->skip_input_data(cinfo, length);
        return TRUE;
    }
    auto *chunk = static_cast<unsigned char *>(std::malloc(size_t(length)));
    if (!chunk) {
        cinfo->src->skip_input_data(cinfo, length);
        return TRUE;
    }
    for (int i = 0; i < length; ++i)
        chunk[i] = JOCTET(nextByte(cinfo));
    c.iccChunks = count;
    c.iccChunk[sequence] = chunk;
    c.iccChunkSize[sequence] = unsigned(length);
    return TRUE;
}

// The profile the APP2 chunks make when all of them came; empty otherwise.
QByteArray iccProfile(const Context &c)
{
    QByteArray profile;
    for (int i = 1; i <= c.iccChunks; ++i) {
        if (!c.iccChunk[i])
            return {};
        profile.append(reinterpret_cast<const char *>(c.iccChunk[i]), qsizetype(c.iccChunkSize[i]));
    }
    return profile;
}

// Each phase is kept free of objects with destructors: a failure jumps back into it.
Outcome create(Context &c)
{
    if (setjmp(c.err.jump))
        return c.err.failure;
    jpeg_create_decompress(&c.cinfo);
    c.cinfo.progress = &c.progress;
    c.cinfo.src = &c.source.base;
    jpeg_set_marker_processor(&c.cinfo, JPEG_APP0 + 1, readApp1);
    jpeg_set_marker_processor(&c.cinfo, JPEG_APP0 + 2, readApp2);
    return Outcome::Ok;
}

Outcome readHeader(Context &c)
{
    if (setjmp(c.err.jump))
        return c.err.failure;
    jpeg_read_header(&c.cinfo, TRUE);
    switch (c.cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        c.cinfo.out_color_space = JCS_EXT_BGR;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        c.cinfo.out_color_space = JCS_CMYK;
        break;
    default:
        return Outcome::Damaged;
    }
    return Outcome::Ok;
}

// What libjpeg holds beside the picture: the whole picture's coefficients when the
// picture comes in several scans, and its row buffers.
qint64 workingBytes(const jpeg_decompress_struct &cinfo)
{
    qint64 rows = 0, coefficients = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info &comp = cinfo.comp_info[i];
        const qint64 across = qint64(comp.width_in_blocks) + comp.h_samp_factor;
        const qint64 down = qint64(comp.height_in_blocks) + comp.v_samp_factor;
        coefficients += across * down * qint64(sizeof(JBLOCK));
        rows += across * DCTSIZE * DCTSIZE * comp.v_samp_factor * 4;
    }
    const qint64 width = qint64(cinfo.image_width) + 64;
    rows += width * 4 * cinfo.max_v_samp_factor * DCTSIZE * 4;
    const bool buffered =
        cinfo.progressive_mode || jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&cinfo));
    return (buffered ? coefficients : 0) + rows + qint64(4) * 1024 * 1024;
}

// A stream that ran out without its end marker is whole only when every scan it
// needs arrived: each component in sequential files, each coefficient down to its
// last bit in progressive ones.
bool scansComplete(const jpeg_decompress_struct &cinfo, unsigned componentsSeen)
{
    if (cinfo.progressive_mode) {
        if (!cinfo.coef_bits)
            return false;
        for (int i = 0; i < cinfo.num_components; ++i) {
            for (int k = 0; k < DCTSIZE2; ++k) {
                if (cinfo.coef_bits[i][k] != 0)
                    return false;
            }
        }
        return true;
    }
    for (int i = 0; i < cinfo.num_components; ++i) {
        if (!(componentsSeen & (1u << i)))
            return false;
    }
    return true;
}

struct Rows {
    int firstColumn; // of what libjpeg hands out
    int width;
    JSAMPLE *scratch;            // one row as libjpeg gives it
    std::uint8_t *bgr;           // one row in a surface's layout, for CMYK
    const ColourProfile *colour; // to sRGB, or null
};

// Phase two: the rows the sink needs, then the rest of the data, checked but not
// converted, so that a cut-off file is refused whatever part of it is kept.
Outcome decodeRows(Context &c, RowSink &sink, Rows &rows)
{
    if (setjmp(c.err.jump))
        return c.err.failure;
    jpeg_decompress_struct &cinfo = c.cinfo;
    jpeg_start_decompress(&cinfo);
    const int width = int(cinfo.output_width), height = int(cinfo.output_height);
    JDIMENSION left = 0, across = JDIMENSION(width);
    if (sink.firstColumn() > 0 || sink.endColumn() < width) {
        // A margin on each side keeps the smoothing of subsampled colour exactly as
        // in a whole decode at the kept columns' edges.
        const int from = std::max(0, sink.firstColumn() - 32);
        const int to = std::min(width, sink.endColumn() + 32);
        left = JDIMENSION(from);
        across = JDIMENSION(to - from);
        jpeg_crop_scanline(&cinfo, &left, &across);
    }
    rows.firstColumn = int(left);
    rows.width = int(across);
    const bool cmyk = isCmyk(cinfo);
    // Rows above the kept ones are passed over, again with a margin for smoothing.
    const int skipTo = std::max(0, sink.firstRow() - 2 * DCTSIZE * cinfo.max_v_samp_factor);
    if (skipTo > 0)
        jpeg_skip_scanlines(&cinfo, JDIMENSION(skipTo));
    while (int(cinfo.output_scanline) < height) {
        const int y = int(cinfo.output_scanline);
        if (y >= sink.endRow() && y < height - 1) {
            // Passing over decodes the data without making pixels of it; the last
            // row is read to make the library go through to the end of the data.
            jpeg_skip_scanlines(&cinfo, JDIMENSION(height - 1 - y));
            continue;
        }
        std::uint8_t *direct = cmyk || left != 0 ? nullptr : sink.direct(y);
        JSAMPROW row = direct ? direct : rows.scratch;
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (direct && rows.colour)
            rows.colour->convert(direct, rows.width);
        if (direct || !sink.needsRow(y))
            continue;
        if (rows.colour)
            rows.colour->convert(rows.scratch, rows.width);
        if (cmyk) {
            cmykToBgr(rows.scratch, rows.bgr, rows.width);
            sink.put(y, rows.bgr, rows.firstColumn);
        } else {
            sink.put(y, rows.scratch, rows.firstColumn);
        }
    }
    // Known now: the library frees what it kept of the scans when it finishes.
    c.scansComplete = scansComplete(cinfo, c.componentsSeen);
    jpeg_finish_decompress(&cinfo);
    return Outcome::Ok;
}

void raiseFor(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Ok:
        return;
    case Outcome::OutOfMemory:
        Raise(Err::OutOfMemory);
    case Outcome::Damaged:
    case Outcome::CutOff:
        Raise(Err::InvalidPicture);
    }
}

} // namespace

void decode(PictureFile &file, const DecodeRequest &request, Surface &surface)
{
    std::vector<unsigned char> exif(65536);
    Context c;
    std::memset(&c, 0, sizeof c);
    c.cinfo.err = jpeg_std_error(&c.err.base);
    c.err.base.error_exit = onError;
    c.err.base.emit_message = onMessage;
    c.orientation = 1;
    c.exif = exif.data();
    c.progress.progress_monitor = onProgress;
    c.source.file = &file;
    c.source.base.init_source = initSource;
    c.source.base.fill_input_buffer = fillInput;
    c.source.base.skip_input_data = skipInput;
    c.source.base.resync_to_restart = jpeg_resync_to_restart;
    c.source.base.term_source = termSource;
    c.err.failure = Outcome::Damaged;
    struct Destroy {
        j_decompress_ptr cinfo;
        ~Destroy() { jpeg_destroy_decompress(cinfo); }
    } destroy{&c.cinfo};
    struct FreeChunks {
        Context &c;
        ~FreeChunks()
        {
            for (unsigned char *chunk : c.iccChunk)
                std::free(chunk);
        }
    } freeChunks{c};
    raiseFor(create(c));
    file.seek(0);

    raiseFor(readHeader(c));
    RowSink sink(QSize(int(c.cinfo.image_width), int(c.cinfo.image_height)), c.orientation,
                 request);
    request.headerRead(sink.upright());
    const qint64 working = workingBytes(c.cinfo);
    const qint64 rowBytes = (qint64(c.cinfo.image_width) + 64) * 7;
    request.admitBytes(sink.keptBytes() + working + rowBytes);
    // libjpeg itself stops at what was admitted instead of taking more.
    c.cinfo.mem->max_memory_to_use = long(working);
    sink.start(surface);
    std::vector<JSAMPLE> scratch(size_t(c.cinfo.image_width + 64) * 4);
    std::vector<std::uint8_t> bgr(isCmyk(c.cinfo) ? size_t(c.cinfo.image_width + 64) * 3 : 0);
    // CMYK profiles are not followed: the inks' rule above stands for every file.
    const std::unique_ptr<ColourProfile> colour =
        isCmyk(c.cinfo)
            ? nullptr
            : ColourProfile::toSrgb(iccProfile(c), c.cinfo.jpeg_color_space == JCS_GRAYSCALE
                                                       ? ColourProfile::Samples::Grey
                                                       : ColourProfile::Samples::Rgb);
    Rows rows{0, 0, scratch.data(), bgr.data(), colour.get()};
    raiseFor(decodeRows(c, sink, rows));
    if (c.source.ended && !c.scansComplete)
        Raise(Err::InvalidPicture);
}

} // namespace JpegDecoder
