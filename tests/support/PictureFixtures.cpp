/*
 * Builds picture files for tests, byte by byte or through libpng and libjpeg, so that any header
 * field, palette, mask, sampling factor or chunk can be set to what a test needs. GIF streams take
 * their LZW data from TestSupport::gifLzw, and BMP, GIF and EXIF fields are written with
 * TestSupport's little-endian helpers. PNG and JPEG output goes into a QByteArray through write
 * callbacks that append to it; writeSolidPng alone writes straight to a file. The claiming helpers
 * take finished PNG or JPEG bytes and rewrite the size in their headers. pillowDecode runs
 * Python's Pillow in a child process to get a reference decoding, composited over white.
 */
#include "tests/support/PictureFixtures.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRect>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace PictureFixtures {

using TestSupport::le16;
using TestSupport::le32;

// Lays out the file header, the info header, any separate masks, the colour table and then the
// pixels, and derives the data offset from their sizes. For a 40-byte header, 24 bits, no palette
// and 4 pixel bytes, the offset is 14 + 40 = 54 and the file size field is 58.
QByteArray bitmapFile(const Bitmap &b)
{
    QByteArray info;
    le32(info, b.headerSize);
    // The 12-byte core header holds width and height as 16-bit fields and has no compression, size
    // or palette fields.
    if (b.headerSize == 12) {
        le16(info, b.width);
        le16(info, b.height);
        le16(info, 1);
        le16(info, b.bits);
    } else {
        le32(info, b.width);
        le32(info, b.height);
        le16(info, 1);
        le16(info, b.bits);
        le32(info, b.compression);
        // The image size field is the byte count of the pixels exactly as given, padding included.
        le32(info, b.pixels.size());
        // The horizontal and vertical resolution fields.
        le32(info, 2835);
        le32(info, 2835);
        // The colours-used count is the palette's length; the important-colours field after it is
        // 0.
        le32(info, b.palette.size());
        le32(info, 0);
        // Headers of 52 bytes or more hold the masks themselves: three, or four from 56 up, with
        // any mask not given written as 0.
        if (b.headerSize >= 52) {
            for (int i = 0; i < (b.headerSize >= 56 ? 4 : 3); ++i)
                le32(info, i < b.masks.size() ? b.masks[i] : 0);
        }
        // A larger header such as 108 or 124 bytes is filled with zeros past the masks; for 108
        // that is 108 - 56 = 52 zero bytes.
        while (info.size() < b.headerSize)
            info.append('\0');
    }
    QByteArray masks;
    // Only the 40-byte header takes its masks as a separate block after it, and every given mask
    // is written there.
    if (b.headerSize == 40) {
        for (quint32 m : b.masks)
            le32(masks, m);
    }
    QByteArray table;
    // Palette entries are stored blue, green, red, with a fourth zero byte except under the
    // 12-byte header, whose entries are three bytes.
    for (QRgb c : b.palette) {
        table.append(char(qBlue(c)));
        table.append(char(qGreen(c)));
        table.append(char(qRed(c)));
        if (b.headerSize != 12)
            table.append(char(0));
    }
    QByteArray file("BM");
    const qint64 offset = 14 + info.size() + masks.size() + table.size();
    // The file size counts everything up to and including the pixels; the two reserved 16-bit
    // fields follow as one 32-bit zero.
    le32(file, offset + b.pixels.size());
    le32(file, 0);
    le32(file, offset);
    return file + info + masks + table + b.pixels;
}

// Walks the rows from the last to the first so the bottom row is stored first, and pads each one
// with zeros to a multiple of four bytes; a 5-byte row becomes 8 bytes.
QByteArray bitmapRows(const QList<QByteArray> &topDownRows)
{
    QByteArray out;
    for (qsizetype i = topDownRows.size() - 1; i >= 0; --i) {
        QByteArray row = topDownRows[i];
        while (row.size() % 4)
            row.append('\0');
        out += row;
    }
    return out;
}

namespace {

// A frame's control block, image descriptor and LZW data.
void appendGifFrame(QByteArray &out, const Gif &g, QRect at, bool interlaced,
                    const QByteArray &rows)
{
    // The graphic control extension is written only when there is a delay or a transparent index,
    // and with the same values before every frame.
    if (g.transparent >= 0 || g.delay > 0) {
        out.append(QByteArray::fromHex("21F904"));
        // Bit 0 marks the transparent index as valid, and 0x04 sets disposal method 1 in bits 2 to
        // 4. A delay of 10 with transparent index 3 gives 0x05.
        out.append(char((g.delay > 0 ? 0x04 : 0) | (g.transparent >= 0 ? 0x01 : 0)));
        le16(out, g.delay);
        // The transparent index byte; with no transparency, -1 is clamped to 0 and the flag above
        // stays clear.
        out.append(char(std::max(g.transparent, 0)));
        out.append(char(0));
    }
    out.append(char(0x2C));
    le16(out, at.left());
    le16(out, at.top());
    le16(out, at.width());
    le16(out, at.height());
    // 0x40 is the interlace flag; no local colour table is given, so the global one applies.
    out.append(char(interlaced ? 0x40 : 0));
    // The LZW minimum code size is 8, which matches gifLzw's clear code 256 and end code 257.
    out.append(char(8));
    QByteArray indices;
    const int w = at.width(), h = at.height();
    // Interlaced rows are stored in four passes: every 8th row from row 0, every 8th from row 4,
    // every 4th from row 2, and every 2nd from row 1. For h = 5 the order is 0, 4, 2, 1, 3.
    if (interlaced) {
        for (const auto &[start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
            for (int y = start; y < h; y += step)
                indices += rows.mid(qsizetype(y) * w, w);
        }
    } else {
        indices = rows;
    }
    const QByteArray data = TestSupport::gifLzw(indices);
    // The LZW data goes out in sub-blocks of at most 255 bytes, each preceded by its length, and
    // ends with the zero-length block below.
    for (qsizetype offset = 0; offset < data.size(); offset += 255) {
        const QByteArray block = data.mid(offset, 255);
        out.append(char(block.size()));
        out.append(block);
    }
    out.append(char(0));
}

} // namespace

QByteArray gifFile(const Gif &g)
{
    // The smallest table size 2^tableBits that holds the palette, at least 2. A palette of 5 gives
    // 3 bits and 8 entries, and the last three entries are padded with black.
    int tableBits = 1;
    while ((1 << tableBits) < g.palette.size())
        ++tableBits;
    QByteArray out("GIF89a");
    le16(out, g.screen.width());
    le16(out, g.screen.height());
    // 0x80 flags a global colour table and the low bits give its size as tableBits - 1; the
    // background index and aspect ratio that follow are 0.
    out.append(char(0x80 | (tableBits - 1)));
    out.append(char(0));
    out.append(char(0));
    for (int i = 0; i < (1 << tableBits); ++i) {
        const QRgb c = i < g.palette.size() ? g.palette[i] : qRgb(0, 0, 0);
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    // The first frame sits at (left, top) and may be interlaced. Later frames sit at the origin,
    // are never interlaced, and share the first frame's control settings.
    appendGifFrame(out, g, QRect(QPoint(g.left, g.top), g.frame), g.interlaced, g.indices);
    for (const auto &[size, indices] : g.laterFrames)
        appendGifFrame(out, g, QRect(QPoint(0, 0), size), false, indices);
    out.append(char(0x3B));
    return out;
}

namespace {

// libpng's write callback: the io pointer is the QByteArray that pngFile hands to
// png_set_write_fn, and each block is appended to it.
void pngWrite(png_structp png, png_bytep data, size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

// Nothing is buffered outside the QByteArray, so there is nothing to flush.
void pngFlush(png_structp) {}

} // namespace

QByteArray pngFile(const Png &p)
{
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on any write error; the struct is freed and the test run is aborted.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        qFatal("libpng could not write the fixture");
    }
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), p.depth, p.colourType,
                 p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Palette colours are copied without their alpha; alpha reaches the file only through tRNS.
    std::vector<png_color> palette;
    for (QRgb c : p.palette)
        palette.push_back(png_color{png_byte(qRed(c)), png_byte(qGreen(c)), png_byte(qBlue(c))});
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    png_color_16 colour{};
    // A tRNS colour takes precedence over paletteAlpha. One value is read as grey, otherwise the
    // first three are read as red, green and blue.
    if (p.transparent) {
        const QList<quint16> &t = *p.transparent;
        if (t.size() == 1) {
            colour.gray = t[0];
        } else {
            colour.red = t[0];
            colour.green = t[1];
            colour.blue = t[2];
        }
        png_set_tRNS(png, info, nullptr, 0, &colour);
    } else if (!p.paletteAlpha.isEmpty()) {
        png_set_tRNS(png, info, reinterpret_cast<png_const_bytep>(p.paletteAlpha.constData()),
                     int(p.paletteAlpha.size()), nullptr);
    }
    // The iCCP chunk's profile is given uncompressed under the name "profile" and compressed by
    // libpng. Like eXIf, it is set before png_write_info so both come before the image data.
    if (!p.icc.isEmpty())
        png_set_iCCP(png, info, "profile", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(p.icc.constData()),
                     png_uint_32(p.icc.size()));
    if (!p.exif.isEmpty())
        png_set_eXIf_1(png, info, png_uint_32(p.exif.size()),
                       reinterpret_cast<png_bytep>(const_cast<char *>(p.exif.constData())));
    png_write_info(png, info);
    // Returns 7 passes for Adam7 and 1 otherwise. libpng expects every full row in each pass and
    // picks out that pass's pixels itself, so 4 interlaced rows mean 28 row writes.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (const QByteArray &row : p.rows)
            png_write_row(png, reinterpret_cast<png_const_bytep>(row.constData()));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

void writeSolidPng(const QString &path, int width, int height, QRgb colour)
{
    // This writes straight to a file rather than through a buffer, so the picture's size does not
    // cost memory.
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        qFatal("could not write %s", qPrintable(path));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
        qFatal("libpng could not write %s", qPrintable(path));
    png_init_io(png, file);
    // Fast compression and no filtering keep large fixtures quick to write. With a one-entry
    // palette, every row is all zero indices.
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color entry{png_byte(qRed(colour)), png_byte(qGreen(colour)), png_byte(qBlue(colour))};
    png_set_PLTE(png, info, &entry, 1);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(width), 0);
    for (int y = 0; y < height; ++y)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// Overwrites the width at bytes 16–19 and the height at bytes 20–23, big-endian, in the IHDR chunk
// that must open the file. The CRC is then recomputed over the chunk type and its 13 data bytes
// (17 bytes from offset 12) and stored at 29–32. A width of 300 becomes 00 00 01 2C.
QByteArray pngClaiming(const QByteArray &png, int width, int height)
{
    QByteArray out = png;
    for (int i = 0; i < 4; ++i) {
        out[16 + i] = char((quint32(width) >> (24 - 8 * i)) & 0xFF);
        out[20 + i] = char((quint32(height) >> (24 - 8 * i)) & 0xFF);
    }
    const uLong crc =
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(out.constData() + 12), 17);
    for (int i = 0; i < 4; ++i)
        out[29 + i] = char((crc >> (24 - 8 * i)) & 0xFF);
    return out;
}

QByteArray pngOfStream(int width, int height, const QByteArray &samples, qsizetype surplus,
                       qsizetype cutAt)
{
    // Big-endian 32-bit writer; chunk writes a length, the type and data, then a CRC over the type
    // and data only.
    const auto be32 = [](QByteArray &out, quint32 v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (24 - 8 * i)) & 0xFF));
    };
    const auto chunk = [&be32](QByteArray &out, const char *type, const QByteArray &data) {
        be32(out, quint32(data.size()));
        const QByteArray body = QByteArray(type, 4) + data;
        out += body;
        be32(out,
             quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(body.constData()),
                           uInt(body.size()))));
    };
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    QByteArray header;
    be32(header, quint32(width));
    be32(header, quint32(height));
    header += QByteArray::fromHex("0800000000"); // 8-bit grey, not interlaced
    chunk(png, "IHDR", header);
    // Stored, so the surplus costs as many bytes as it inflates to.
    const QByteArray stream = qCompress(samples + QByteArray(surplus, '\0'), 0).mid(4);
    // The stream above drops the 4-byte length that qCompress puts before its zlib data. What
    // remains is split into IDAT chunks: a 150000-byte stream gives chunks of 65536, 65536 and
    // 18928 bytes.
    QByteArray idat;
    constexpr qsizetype ChunkSize = 65536;
    for (qsizetype at = 0; at < stream.size(); at += ChunkSize)
        chunk(idat, "IDAT", stream.mid(at, ChunkSize));
    png += idat;
    chunk(png, "IEND", QByteArray());
    // Cutting can fall inside any chunk, IEND included.
    return cutAt >= 0 ? png.left(cutAt) : png;
}

// Tries SOF0, then SOF1, then SOF2, and rewrites only the first of these markers it finds. After
// the marker come two length bytes and one precision byte, so the height is at +5..+6 and the
// width at +7..+8, big-endian. Without any of these markers the bytes come back unchanged.
QByteArray jpegClaiming(const QByteArray &jpeg, int width, int height)
{
    QByteArray out = jpeg;
    for (const char *marker : {"\xFF\xC0", "\xFF\xC1", "\xFF\xC2"}) {
        const qsizetype sof = out.indexOf(QByteArray(marker, 2));
        if (sof < 0)
            continue;
        out[sof + 5] = char(height >> 8);
        out[sof + 6] = char(height & 0xFF);
        out[sof + 7] = char(width >> 8);
        out[sof + 8] = char(width & 0xFF);
        break;
    }
    return out;
}

namespace {

// The callbacks cast cinfo->dest back to JpegSink, so base must stay the first member.
struct JpegSink {
    jpeg_destination_mgr base;
    std::vector<JOCTET> buffer;
    QByteArray *out;
};

void jpegInit(j_compress_ptr cinfo)
{
    auto *sink = reinterpret_cast<JpegSink *>(cinfo->dest);
    // A 64 KiB staging buffer that libjpeg fills before empty_output_buffer is called.
    sink->buffer.resize(65536);
    sink->base.next_output_byte = sink->buffer.data();
    sink->base.free_in_buffer = sink->buffer.size();
}

// Called when the buffer is full. The whole buffer is appended and reset, and TRUE tells libjpeg
// to go on without suspending.
boolean jpegEmpty(j_compress_ptr cinfo)
{
    auto *sink = reinterpret_cast<JpegSink *>(cinfo->dest);
    sink->out->append(reinterpret_cast<const char *>(sink->buffer.data()),
                      qsizetype(sink->buffer.size()));
    sink->base.next_output_byte = sink->buffer.data();
    sink->base.free_in_buffer = sink->buffer.size();
    return TRUE;
}

// At the end, only the part of the buffer that was filled is appended.
void jpegTerm(j_compress_ptr cinfo)
{
    auto *sink = reinterpret_cast<JpegSink *>(cinfo->dest);
    sink->out->append(reinterpret_cast<const char *>(sink->buffer.data()),
                      qsizetype(sink->buffer.size() - sink->base.free_in_buffer));
}

} // namespace

QByteArray jpegFile(const Jpeg &j)
{
    QByteArray out;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // With libjpeg's standard error manager, a compression error ends the process.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    JpegSink sink;
    sink.base.init_destination = jpegInit;
    sink.base.empty_output_buffer = jpegEmpty;
    sink.base.term_destination = jpegTerm;
    sink.out = &out;
    cinfo.dest = &sink.base;
    cinfo.image_width = JDIMENSION(j.width);
    cinfo.image_height = JDIMENSION(j.height);
    cinfo.input_components = j.components;
    // The input colour space must be set before jpeg_set_defaults, which picks its defaults from
    // it.
    cinfo.in_color_space = j.components == 1   ? JCS_GRAYSCALE
                           : j.components == 3 ? JCS_RGB
                                               : JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    // TRUE limits the quantisation tables to baseline values.
    jpeg_set_quality(&cinfo, j.quality, TRUE);
    if (j.components == 4) {
        // jpeg_set_colorspace decides the Adobe marker itself, so the assignment after it is what
        // makes j.adobe take effect.
        jpeg_set_colorspace(&cinfo, j.ycck ? JCS_YCCK : JCS_CMYK);
        cinfo.write_Adobe_marker = j.adobe ? TRUE : FALSE;
    }
    // The first component gets the luma factors and the rest get 1: 2, 2 for RGB gives 4:2:0. For
    // YCCK, component 3 (K) also takes the luma factors.
    if (j.components > 1) {
        cinfo.comp_info[0].h_samp_factor = j.hSampling;
        cinfo.comp_info[0].v_samp_factor = j.vSampling;
        for (int i = 1; i < cinfo.num_components; ++i) {
            cinfo.comp_info[i].h_samp_factor = 1;
            cinfo.comp_info[i].v_samp_factor = 1;
        }
        // CMYK keeps every ink at full resolution; only YCCK's chroma is subsampled.
        if (j.components == 4 && !j.ycck) {
            for (int i = 0; i < 4; ++i)
                cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
        } else if (j.components == 4) {
            cinfo.comp_info[3].h_samp_factor = j.hSampling;
            cinfo.comp_info[3].v_samp_factor = j.vSampling;
        }
    }
    // Set after the colour space, since the progressive script depends on the number of
    // components.
    if (j.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // Rows are read straight out of samples, so samples must hold at least width × height ×
    // components bytes. The const_cast only meets libjpeg's non-const row type.
    const qsizetype stride = qsizetype(j.width) * j.components;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<char *>(j.samples.constData())) +
                       stride * cinfo.next_scanline;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return out;
}

// Each sample mixes x, y, the component and the seed, and from the second component on adds a step
// that changes every 7 columns and 5 rows. For x = 1, y = 2, c = 1, seed 0: 1·4 + 2·4 + 0 = 12.
QByteArray patternSamples(int width, int height, int components, int seed)
{
    QByteArray samples(qsizetype(width) * height * components, '\0');
    char *s = samples.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c)
                *s++ = char((x * (3 + c) + y * (5 - c) + seed * 37 + (x / 7) * (y / 5) * c) & 255);
        }
    }
    return samples;
}

QByteArray exifOrientation(int orientation, int type, int count)
{
    // The bytes after the little-endian TIFF header are one IFD entry: tag 0x0112 (Orientation),
    // then type, count, and the value in the low two bytes of the 4-byte value field. The
    // defaults, type 3 and count 1, give a single SHORT.
    QByteArray tiff = QByteArray::fromHex("49492A0008000000"); // little-endian, IFD at 8
    tiff += QByteArray::fromHex("0100");                       // one entry
    tiff += QByteArray::fromHex("1201");
    le16(tiff, type);
    le32(tiff, count);
    le16(tiff, orientation);
    le16(tiff, 0);
    tiff += QByteArray(4, '\0'); // no next IFD
    // A JPEG APP1 segment's EXIF payload starts with this six-byte identifier.
    return QByteArray("Exif\0\0", 6) + tiff;
}

QByteArray withExifSegment(const QByteArray &jpeg, const QByteArray &exif)
{
    QByteArray segment = QByteArray::fromHex("FFE1");
    // The segment length counts its own two bytes but not the marker: 40 bytes of EXIF give 42,
    // written 00 2A. The segment goes right after the two SOI bytes.
    const int length = int(exif.size()) + 2;
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += exif;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

Surface pillowDecode(const QString &path, QString *error)
{
    // The script prints "width height", a newline and then the RGBA bytes of the first frame.
    static const char script[] = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
im = im.convert('RGBA')
sys.stdout.buffer.write(b'%d %d\n' % im.size + im.tobytes())
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(script), path});
    // A failure is a run past 60 seconds, a crash or a non-zero exit; error then holds Pillow's
    // stderr followed by QProcess's own message.
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        if (error)
            *error = QString::fromLocal8Bit(python.readAllStandardError()).trimmed() +
                     python.errorString();
        return {};
    }
    const QByteArray out = python.readAllStandardOutput();
    const qsizetype newline = out.indexOf('\n');
    const QList<QByteArray> size = out.left(newline).split(' ');
    const int width = size.value(0).toInt(), height = size.value(1).toInt();
    // The output must have the size line and exactly width × height × 4 bytes after it; anything
    // else gives a null surface.
    if (newline < 0 || out.size() - newline - 1 != qsizetype(width) * height * 4) {
        if (error)
            *error = QStringLiteral("unexpected output from Pillow");
        return {};
    }
    Surface surface(width, height);
    const auto *rgba = reinterpret_cast<const uchar *>(out.constData() + newline + 1);
    for (int y = 0; y < height; ++y) {
        std::uint8_t *to = surface.scanLine(y);
        // Composites over white with rounding: (c·a + 255·(255 − a) + 127) / 255. For c = 0 and a
        // = 128, 32512 / 255 gives 127. Channels are stored blue first, three bytes a pixel.
        for (int x = 0; x < width; ++x, rgba += 4, to += 3) {
            const unsigned a = rgba[3];
            for (int i = 0; i < 3; ++i)
                to[2 - i] = std::uint8_t((rgba[i] * a + 255 * (255 - a) + 127) / 255);
        }
    }
    return surface;
}

} // namespace PictureFixtures
