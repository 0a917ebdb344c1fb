#include "platform/imageio/module/TiffDecoder.h"

#include "common/Failure.h"
#include "common/Owned.h"
#include "platform/imageio/ColourProfile.h"
#include "platform/imageio/Orientation.h"
#include "platform/imageio/PictureFormatsModule.h"
#include "platform/imageio/PixelRules.h"

#include <QPoint>
#include <QRect>

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace TiffDecoder {

namespace {

// Reading the header never needs more than this in one allocation; the decode
// itself is given what its strips or tiles need once the header is known.
constexpr tmsize_t HeaderAllocationLimit = tmsize_t(64) << 20;

// The file in memory, seen by libtiff as a read-only file.
struct Source {
    const uchar *data;
    qsizetype size;
    qsizetype at = 0;
    bool failed = false;
};

tmsize_t readProc(thandle_t handle, void *buffer, tmsize_t bytes)
{
    auto *s = static_cast<Source *>(handle);
    const tmsize_t n = std::clamp<tmsize_t>(s->size - s->at, 0, std::max<tmsize_t>(bytes, 0));
    std::memcpy(buffer, s->data + s->at, size_t(n));
    s->at += n;
    return n;
}

tmsize_t writeProc(thandle_t, void *, tmsize_t)
{
    return -1;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto *s = static_cast<Source *>(handle);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = s->at;
    else if (whence == SEEK_END)
        base = s->size;
    if (offset > toff_t(std::numeric_limits<qint64>::max() - base))
        return toff_t(-1);
    s->at = base + qint64(offset);
    return toff_t(s->at);
}

int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    return toff_t(static_cast<Source *>(handle)->size);
}

int mapProc(thandle_t handle, void **base, toff_t *size)
{
    auto *s = static_cast<Source *>(handle);
    *base = const_cast<uchar *>(s->data);
    *size = toff_t(s->size);
    return 1;
}

void unmapProc(thandle_t, void *, toff_t) {}

// libtiff's errors mark the file as damaged; warnings (unknown tags and the like)
// do not. Neither is printed.
int onError(TIFF *, void *user, const char *, const char *, va_list)
{
    static_cast<Source *>(user)->failed = true;
    return 1;
}

int onWarning(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

using TiffHandle = Owned<TIFF, TIFFClose>;

TiffHandle open(Source &source, tmsize_t allocationLimit)
{
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, allocationLimit);
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &source);
    source.at = 0;
    TiffHandle tif(TIFFClientOpenExt("picture", "r", &source, readProc, writeProc, seekProc,
                                     closeProc, sizeProc, mapProc, unmapProc, options));
    TIFFOpenOptionsFree(options);
    if (!tif || source.failed)
        Raise(Err::InvalidPicture);
    return tif;
}

// Byte offset in a surface of the kept size for a stored pixel, upright.
struct Placement {
    int orientation, w, h;
    QSize kept;
    qsizetype stride;
    qsizetype at(int sx, int sy) const
    {
        const QPoint p = Orientation::uprightOf(orientation, w, h, sx, sy);
        return qsizetype(kept.height() - 1 - p.y()) * stride + qsizetype(p.x()) * 3;
    }
};

// How one stored pixel of the samples read here becomes BGR.
struct SampleRules {
    int bits = 8;    // 1, 2, 4, 8 or 16
    int samples = 1; // 1, or 2 with alpha
    bool minIsWhite = false;
    int alpha = EXTRASAMPLE_UNSPECIFIED;       // associated or unassociated when samples is 2
    std::vector<std::array<uchar, 3>> palette; // BGR by index, for palette pictures

    unsigned sample(const uchar *row, int index) const
    {
        if (bits == 16) {
            uint16_t v;
            std::memcpy(&v, row + qsizetype(index) * 2, 2); // libtiff gives host order
            return v;
        }
        if (bits == 8)
            return row[index];
        const qsizetype bit = qsizetype(index) * bits;
        return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
    }

    void put(const uchar *row, int x, uchar *p) const
    {
        const unsigned v = sample(row, x * samples);
        if (!palette.empty()) {
            const auto &c = palette[v];
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
            return;
        }
        unsigned g = PixelRules::to8Bits(minIsWhite ? (1u << bits) - 1 - v : v, bits);
        if (samples == 2) {
            const unsigned a = PixelRules::to8Bits(sample(row, x * 2 + 1), bits);
            g = alpha == EXTRASAMPLE_UNASSALPHA ? PixelRules::overWhite(g, a)
                                                : std::min(255u, g + 255 - a);
        }
        p[0] = p[1] = p[2] = uchar(g);
    }
};

// Grey of 1, 2, 4 or 16 bits, grey with alpha and palettes are read here. libtiff's
// own conversion misplaces rows of a clipped read of sub-byte or grey-alpha samples,
// keeps only the high byte of 16-bit grey and of palette maps, and takes
// unassociated grey alpha for associated.
void readSamples(TIFF *tif, const Source &source, const QRect &region, bool tiled,
                 uint32_t unitRows, const SampleRules &rules, const Placement &place, Surface &out)
{
    uint32_t unitCols = uint32_t(place.w);
    if (tiled)
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &unitCols);
    if (unitCols == 0)
        Raise(Err::InvalidPicture);
    const tmsize_t unitBytes = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    const qint64 rowBytes = (qint64(unitCols) * rules.bits * rules.samples + 7) / 8;
    if (unitBytes <= 0)
        Raise(Err::InvalidPicture);
    std::vector<uchar> unit(size_t(unitBytes) + 2);
    uchar *bits = out.bits();
    for (uint32_t top = uint32_t(region.y()) / unitRows * unitRows;
         top <= uint32_t(region.bottom()); top += unitRows) {
        for (uint32_t left = uint32_t(region.x()) / unitCols * unitCols;
             left <= uint32_t(region.right()); left += unitCols) {
            const uint32_t rowsHere = std::min<uint32_t>(unitRows, uint32_t(place.h) - top);
            const tmsize_t needed = tmsize_t(rowsHere * rowBytes);
            const tmsize_t got =
                tiled ? TIFFReadEncodedTile(tif, TIFFComputeTile(tif, left, top, 0, 0), unit.data(),
                                            unitBytes)
                      : TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, top, 0), unit.data(),
                                             unitBytes);
            if (got < needed || source.failed)
                Raise(Err::InvalidPicture);
            const int y0 = std::max<int>(region.y(), int(top));
            const int y1 = std::min<int>(region.bottom() + 1, int(top + rowsHere));
            const int x0 = std::max<int>(region.x(), int(left));
            const int x1 = std::min<int>(region.right() + 1, int(left + unitCols));
            for (int y = y0; y < y1; ++y) {
                const uchar *row = unit.data() + qsizetype(y - int(top)) * rowBytes;
                for (int x = x0; x < x1; ++x)
                    rules.put(row, x - int(left), bits + place.at(x, y));
            }
            if (!tiled)
                break;
        }
    }
}

// The rules for the pictures readSamples takes; none for the others.
std::optional<SampleRules> ownRules(TIFF *tif, uint16_t samples, uint16_t planar)
{
    uint16_t bits = 0, photometric = 0, format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    if (format != SAMPLEFORMAT_UINT || (samples > 1 && planar != PLANARCONFIG_CONTIG))
        return std::nullopt;
    SampleRules rules;
    rules.bits = bits;
    rules.samples = samples;
    const bool subByte = bits == 1 || bits == 2 || bits == 4;
    if (photometric == PHOTOMETRIC_PALETTE && samples == 1 && (subByte || bits == 8)) {
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
            Raise(Err::InvalidPicture);
        const size_t entries = size_t(1) << bits;
        // Old writers stored 8-bit values in the 16-bit map; libtiff reads those as they
        // are, and so does this.
        const bool eightBit =
            std::all_of(red, red + entries, [](uint16_t v) { return v < 256; }) &&
            std::all_of(green, green + entries, [](uint16_t v) { return v < 256; }) &&
            std::all_of(blue, blue + entries, [](uint16_t v) { return v < 256; });
        const auto to8 = [&](uint16_t v) {
            return eightBit ? uchar(v) : PixelRules::to8Bits(v, 16);
        };
        for (size_t i = 0; i < entries; ++i)
            rules.palette.push_back({to8(blue[i]), to8(green[i]), to8(red[i])});
        return rules;
    }
    if (photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_MINISWHITE)
        return std::nullopt;
    rules.minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
    if (samples == 1 && (subByte || bits == 16))
        return rules;
    if (samples == 2 && (bits == 8 || bits == 16)) {
        uint16_t count = 0;
        uint16_t *kinds = nullptr;
        if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds) && count == 1 && kinds &&
            (kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA)) {
            rules.alpha = kinds[0];
            return rules;
        }
    }
    return std::nullopt;
}

// The picture's embedded profile (tag 34675) followed: to sRGB.
void inSrgb(TIFF *tif, Surface &out)
{
    uint32_t bytes = 0;
    void *icc = nullptr;
    uint16_t photometric = 0;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    if (!TIFFGetField(tif, TIFFTAG_ICCPROFILE, &bytes, &icc) || !icc || bytes == 0 ||
        photometric == PHOTOMETRIC_SEPARATED)
        return;
    const bool grey =
        photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    if (const auto colour = ColourProfile::toSrgb(
            QByteArray(static_cast<const char *>(icc), qsizetype(bytes)),
            grey ? ColourProfile::Samples::Grey : ColourProfile::Samples::Rgb))
        colour->convert(out);
}

} // namespace

void decode(const uchar *data, qsizetype size, const DecodeRequest &request, Surface &out)
{
    Source source{data, size};
    TiffHandle tif = open(source, HeaderAllocationLimit);

    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif.get(), message))
        Raise(Err::InvalidPicture);
    uint32_t width = 0, height = 0;
    uint16_t orientation = ORIENTATION_TOPLEFT, planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        Raise(Err::InvalidPicture);
    if (orientation < ORIENTATION_TOPLEFT || orientation > ORIENTATION_LEFTBOT)
        orientation = ORIENTATION_TOPLEFT;
    const int w = int(width), h = int(height);
    const QSize kept =
        request.kept(Orientation::swapsAxes(orientation) ? QSize(h, w) : QSize(w, h));
    const QRect region = Orientation::storedRegion(orientation, QSize(w, h), kept);
    // Subsampled YCbCr is read in whole blocks: start on a multiple of four.
    const int rx = region.x() & ~3, ry = region.y() & ~3;
    const int rw = region.right() + 1 - rx;

    // The rows read at once: whole strips or a row of tiles, so each is decoded once.
    const bool tiled = TIFFIsTiled(tif.get());
    uint32_t unitRows = 0;
    qint64 unitBytes = 0;
    if (tiled) {
        uint32_t tileWidth = 0;
        TIFFGetField(tif.get(), TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif.get(), TIFFTAG_TILELENGTH, &unitRows);
        unitBytes = qint64(TIFFTileSize64(tif.get()));
    } else {
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &unitRows);
        unitBytes = qint64(TIFFStripSize64(tif.get()));
    }
    if (unitRows == 0 || unitBytes <= 0 || source.failed)
        Raise(Err::InvalidPicture);
    // Never more rows than the clip needs, however tall the strips claim to be.
    const int bandRows =
        int(std::min<qint64>(std::max<uint32_t>(unitRows, 16), qint64(region.bottom()) + 1 - ry));
    const qint64 planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
    const qint64 libraryBytes = PixelRules::bytesTimes(unitBytes, planes) + (qint64(1) << 20);
    const qint64 bandBytes = qint64(rw) * bandRows * 4;
    request.admitBytes(PixelRules::surfaceBytes(kept) + libraryBytes + bandBytes);

    // Opened again with a limit that fits this picture's own strips or tiles.
    tif.reset();
    tif = open(source, tmsize_t(std::max<qint64>(libraryBytes, HeaderAllocationLimit)));
    if (const std::optional<SampleRules> rules = ownRules(tif.get(), samples, planar)) {
        out.resizeForOverwrite(kept.width(), kept.height());
        readSamples(tif.get(), source, region, tiled, unitRows, *rules,
                    {orientation, w, h, kept, out.stride()}, out);
        inSrgb(tif.get(), out);
        return;
    }

    TIFFRGBAImage image;
    std::memset(&image, 0, sizeof image);
    if (!TIFFRGBAImageBegin(&image, tif.get(), 1, message))
        Raise(Err::InvalidPicture);
    const Owned<TIFFRGBAImage, TIFFRGBAImageEnd> ending(&image);
    // Rows come as stored; turning them upright is done here, for all eight values.
    image.req_orientation = image.orientation;

    out.resizeForOverwrite(kept.width(), kept.height());
    std::vector<uint32_t> band(size_t(rw) * size_t(bandRows));
    const int regionBottom = region.bottom() + 1;
    // Bands follow the strips or tiles: the first ends where its unit ends.
    for (int top = ry; top < regionBottom;) {
        const int unitEnd = int(std::min<qint64>((qint64(top) / unitRows + 1) * unitRows, h));
        const int rows = std::min({unitEnd, regionBottom, top + bandRows}) - top;
        image.row_offset = top;
        image.col_offset = rx;
        if (!TIFFRGBAImageGet(&image, band.data(), uint32_t(rw), uint32_t(rows)) || source.failed)
            Raise(Err::InvalidPicture);
        for (int r = std::max(top, region.y()); r < top + rows; ++r) {
            const uint32_t *src = band.data() + qsizetype(r - top) * rw + (region.x() - rx);
            const QPoint first = Orientation::uprightOf(orientation, w, h, region.x(), r);
            const QPoint second = Orientation::uprightOf(orientation, w, h, region.x() + 1, r);
            // Byte offsets in the surface, which keeps its rows bottom-up; from one
            // stored column to the next is one step along an upright row or column.
            const qsizetype stride = out.stride();
            const auto offset = [&](QPoint p) {
                return qsizetype(kept.height() - 1 - p.y()) * stride + qsizetype(p.x()) * 3;
            };
            const qsizetype step = offset(second) - offset(first);
            uchar *bits = out.bits();
            qsizetype at = offset(first);
            for (int c = 0; c < region.width(); ++c, at += step) {
                // Premultiplied by libtiff: over white each channel gains what alpha lacks.
                const uint32_t p = src[c];
                const unsigned lack = 255 - TIFFGetA(p);
                bits[at] = uchar(std::min(255u, TIFFGetB(p) + lack));
                bits[at + 1] = uchar(std::min(255u, TIFFGetG(p) + lack));
                bits[at + 2] = uchar(std::min(255u, TIFFGetR(p) + lack));
            }
        }
        top += rows;
    }
    inSrgb(tif.get(), out);
}

} // namespace TiffDecoder

// The program reads a TIFF directory itself.
QUORVANE_PICTURE_FORMAT_ENTRY(tiff, TiffDecoder::decode, nullptr)
