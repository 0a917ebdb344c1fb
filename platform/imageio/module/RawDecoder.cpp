#include "platform/imageio/module/RawDecoder.h"

#include "common/Failure.h"
#include "platform/imageio/Orientation.h"
#include "platform/imageio/PictureFormatsModule.h"
#include "platform/imageio/PixelRules.h"

#include <libraw/libraw.h>

#include <QRect>

#include <algorithm>
#include <memory>

namespace RawDecoder {

namespace {

// The file's bytes, noting every byte LibRaw asks for past their end: its readers
// take a short read as zeros, so a cut file or a tile beyond the end would
// otherwise develop into a picture.
class WatchedBytes : public LibRaw_buffer_datastream {
public:
    WatchedBytes(const uchar *data, qsizetype size)
        : LibRaw_buffer_datastream(const_cast<uchar *>(data), size_t(size))
    {
    }
    int read(void *to, size_t itemBytes, size_t items) override
    {
        const INT64 at = tell(), end = size();
        const INT64 wanted = INT64(itemBytes) * INT64(items);
        if (wanted > 0 && at >= end)
            m_readPastEnd = true;
        else if (at + wanted > end)
            m_bytesPastEnd += at + wanted - end;
        return LibRaw_buffer_datastream::read(to, itemBytes, items);
    }
    int get_char() override
    {
        if (tell() >= size())
            ++m_bytesPastEnd;
        return LibRaw_buffer_datastream::get_char();
    }
    // From here on reads past the end count: the header's parsers look around.
    void watch()
    {
        m_readPastEnd = false;
        m_bytesPastEnd = 0;
    }
    // A read that starts beyond the end (a tile or strip that is not there), or
    // more than the few bytes a bit reader looks ahead after the last code.
    bool cut() const { return m_readPastEnd || m_bytesPastEnd > 64; }

private:
    bool m_readPastEnd = false;
    INT64 m_bytesPastEnd = 0;
};

// How far the demosaicing and colour steps look around a pixel, and then some: a
// crop this much larger than the clip develops the clip as the whole picture does.
constexpr int Margin = 16;

void raiseFor(int status)
{
    if (status == LIBRAW_UNSUFFICIENT_MEMORY || status == LIBRAW_TOO_BIG)
        Raise(Err::OutOfMemory);
    Raise(Err::InvalidPicture);
}

void onDataError(void *damaged, const char *, const int)
{
    *static_cast<bool *>(damaged) = true;
}

// LibRaw's own handler prints to the standard error; its status says it already.
void onMemoryError(void *, const char *, const char *) {}

// LibRaw opened on the bytes with the fixed development settings; its header read.
struct Opened {
    std::unique_ptr<WatchedBytes> bytes;
    std::unique_ptr<LibRaw> raw; // after bytes: it reads them until it goes
    bool damaged = false;
};

void open(const uchar *data, qsizetype size, Opened &opened)
{
    opened.bytes = std::make_unique<WatchedBytes>(data, size);
    opened.raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    LibRaw &raw = *opened.raw;
    libraw_output_params_t &settings = raw.imgdata.params;
    settings.use_camera_wb = 1;
    settings.no_auto_bright = 1;
    settings.adjust_maximum_thr = 0.f;
    settings.user_qual = 3; // AHD
    settings.gamm[0] = 1 / 2.4;
    settings.gamm[1] = 12.92;
    settings.output_color = 1; // sRGB
    settings.output_bps = 8;
    raw.set_dataerror_handler(onDataError, &opened.damaged);
    raw.set_memerror_handler(onMemoryError, nullptr);
    const int status = raw.open_datastream(opened.bytes.get());
    if (status != LIBRAW_SUCCESS)
        raiseFor(status);
    const libraw_image_sizes_t &sizes = raw.imgdata.sizes;
    if (sizes.raw_width == 0 || sizes.raw_height == 0 || sizes.width == 0 || sizes.height == 0)
        Raise(Err::InvalidPicture);
}

// The stored (sensor) rectangle under the upright clip's top-left kept x h, grown
// by Margin towards the picture's inside, as LibRaw's crop box (x, y, width,
// height). LibRaw's flip: 4 swaps rows and columns, 2 turns rows, 1 columns.
QRect storedCrop(int flip, QSize stored, QSize kept)
{
    const QSize span = flip & 4 ? kept.transposed() : kept;
    const int width = std::min(stored.width(), span.width() + Margin);
    const int height = std::min(stored.height(), span.height() + Margin);
    return {flip & 1 ? stored.width() - width : 0, flip & 2 ? stored.height() - height : 0, width,
            height};
}

} // namespace

QSize headerSize(const uchar *data, qsizetype size)
{
    Opened opened;
    open(data, size, opened);
    // The sizes development gives: stretched to square pixels, Fuji's turned back,
    // turned upright.
    if (opened.raw->adjust_sizes_info_only() != LIBRAW_SUCCESS)
        Raise(Err::InvalidPicture);
    const libraw_image_sizes_t &sizes = opened.raw->imgdata.sizes;
    return {sizes.iwidth, sizes.iheight};
}

void decode(const uchar *data, qsizetype size, const DecodeRequest &request, Surface &out)
{
    Opened opened;
    open(data, size, opened);
    LibRaw &raw = *opened.raw;
    const libraw_image_sizes_t &sizes = raw.imgdata.sizes;
    const QSize stored(sizes.width, sizes.height);
    const QSize upright = sizes.flip & 4 ? stored.transposed() : stored;
    const QSize kept = request.kept(upright);
    // A DNG's plain Bayer mosaic of square pixels is developed only under the clip;
    // anything else (X-Trans, Fuji's turned sensors, stretched pixels) whole.
    const bool bayer = raw.imgdata.idata.filters > 1000 && raw.imgdata.idata.colors == 3;
    const bool crops =
        kept != upright && raw.imgdata.idata.dng_version != 0 && bayer && sizes.pixel_aspect == 1.0;
    const QRect crop = crops ? storedCrop(sizes.flip, stored, kept) : QRect(QPoint(), stored);
    if (crops) {
        libraw_output_params_t &settings = raw.imgdata.params;
        settings.cropbox[0] = unsigned(crop.x());
        settings.cropbox[1] = unsigned(crop.y());
        settings.cropbox[2] = unsigned(crop.width());
        settings.cropbox[3] = unsigned(crop.height());
    }
    // The mosaic is held whole; the rest of the working memory is the crop's.
    const qint64 sensorPixels = qint64(sizes.raw_width) * sizes.raw_height;
    const qint64 developedPixels = qint64(crop.width()) * crop.height();
    request.admitBytes(PixelRules::surfaceBytes(kept) + sensorPixels * MosaicBytesPerPixel +
                       developedPixels * (WorkingBytesPerPixel - MosaicBytesPerPixel));

    opened.bytes->watch();
    int status = raw.unpack();
    if (status == LIBRAW_SUCCESS && !opened.damaged && !opened.bytes->cut())
        status = raw.dcraw_process();
    if (status != LIBRAW_SUCCESS)
        raiseFor(status);
    if (opened.damaged || opened.bytes->cut())
        Raise(Err::InvalidPicture);
    const std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t *)> image(
        raw.dcraw_make_mem_image(&status), LibRaw::dcraw_clear_mem);
    if (!image)
        raiseFor(status);
    if (image->type != LIBRAW_IMAGE_BITMAP || image->colors != 3 || image->bits != 8 ||
        image->width == 0 || image->height == 0)
        Raise(Err::InvalidPicture);

    // Developed whole, the picture may differ from the header's size (stretched to
    // square pixels, Fuji's sensors turned back): the clip is of what came out.
    const QSize developed(image->width, image->height);
    const QSize keeping = crops ? kept : request.kept(developed);
    if (!QRect(QPoint(), developed).contains(QRect(QPoint(), keeping)))
        Raise(Err::InvalidPicture);
    out.resizeForOverwrite(keeping.width(), keeping.height());
    const qsizetype rowBytes = qsizetype(image->width) * 3;
    for (int y = 0; y < keeping.height(); ++y) {
        const uchar *from = image->data + y * rowBytes;
        uchar *to = out.scanLine(y);
        for (int x = 0; x < keeping.width(); ++x, from += 3, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
}

} // namespace RawDecoder

QUORVANE_PICTURE_FORMAT_ENTRY(raw, RawDecoder::decode, RawDecoder::headerSize)
