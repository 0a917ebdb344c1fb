#include "platform/imageio/module/WebpDecoder.h"

#include "common/Failure.h"
#include "common/Owned.h"
#include "platform/imageio/ColourProfile.h"
#include "platform/imageio/PictureFormatsModule.h"
#include "platform/imageio/PixelRules.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace WebpDecoder {

namespace {

// Fancy upsampling takes each pixel's chroma from its neighbours: a crop that ends
// inside the picture is decoded this much larger, so its edge is the whole
// picture's edge.
constexpr int CropMargin = 2;

} // namespace

QSize headerSize(const uchar *data, qsizetype size)
{
    int width = 0, height = 0;
    if (!WebPGetInfo(data, size_t(size), &width, &height) || width <= 0 || height <= 0)
        Raise(Err::InvalidPicture);
    return {width, height};
}

namespace {

void decodeFirstFrame(const uchar *data, qsizetype size, const DecodeRequest &request, Surface &out)
{
    // One path for still and animated files: a still picture is a single frame
    // covering its canvas.
    const WebPData whole{data, size_t(size)};
    const Owned<WebPDemuxer, WebPDemuxDelete> demux(WebPDemux(&whole));
    if (!demux)
        Raise(Err::InvalidPicture);
    const int canvasWidth = int(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
    const int canvasHeight = int(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
    WebPIterator frame;
    if (canvasWidth <= 0 || canvasHeight <= 0 || !WebPDemuxGetFrame(demux.get(), 1, &frame))
        Raise(Err::InvalidPicture);
    const Owned<WebPIterator, WebPDemuxReleaseIterator> releasing(&frame);
    if (!frame.complete)
        Raise(Err::InvalidPicture);

    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        Raise(Err::InvalidPicture);
    const auto *bytes = frame.fragment.bytes;
    const size_t length = frame.fragment.size;
    if (WebPGetFeatures(bytes, length, &config.input) != VP8_STATUS_OK ||
        config.input.width != frame.width || config.input.height != frame.height)
        Raise(Err::InvalidPicture);

    const QSize kept = request.kept(QSize(canvasWidth, canvasHeight));
    // The part of the frame under the kept rectangle, decoded with a margin.
    const int needWidth = std::clamp(kept.width() - frame.x_offset, 0, frame.width);
    const int needHeight = std::clamp(kept.height() - frame.y_offset, 0, frame.height);
    const int cropWidth = std::min(frame.width, needWidth + CropMargin);
    const int cropHeight = std::min(frame.height, needHeight + CropMargin);
    const bool alpha = config.input.has_alpha;
    const bool straight = !alpha && frame.x_offset == 0 && frame.y_offset == 0 &&
                          cropWidth == kept.width() && cropHeight == kept.height();
    // Lossless data is held whole while it decodes (four bytes a pixel); lossy data
    // a few rows of macroblocks and, with transparency, a plane of alpha.
    const qint64 frameArea = qint64(frame.width) * frame.height;
    qint64 library = qint64(1) << 20;
    if (config.input.format == 2)
        library += frameArea * 4 + qint64(frame.width) * 64;
    else
        library += qint64(frame.width) * 256 + (alpha ? qint64(frame.width) * cropHeight : 0);
    const qint64 staging = straight ? 0 : qint64(cropWidth) * cropHeight * (alpha ? 4 : 3);
    request.admitBytes(PixelRules::surfaceBytes(kept) + library + staging);

    out.resizeForOverwrite(kept.width(), kept.height());
    if (needWidth == 0 || needHeight == 0) {
        out.fill(Surface::White);
        return;
    }
    config.options.use_cropping = cropWidth != frame.width || cropHeight != frame.height;
    config.options.crop_left = 0;
    config.options.crop_top = 0;
    config.options.crop_width = cropWidth;
    config.options.crop_height = cropHeight;
    config.output.is_external_memory = 1;
    std::vector<uint8_t> staged;
    if (straight) {
        // Rows go straight into the surface, bottom row first as it keeps them.
        config.options.flip = 1;
        config.output.colorspace = MODE_BGR;
        config.output.u.RGBA.rgba = out.bits();
        config.output.u.RGBA.stride = int(out.stride());
        config.output.u.RGBA.size = size_t(out.byteCount());
    } else {
        const int channels = alpha ? 4 : 3;
        staged.resize(size_t(cropWidth) * size_t(cropHeight) * size_t(channels));
        config.output.colorspace = alpha ? MODE_BGRA : MODE_BGR;
        config.output.u.RGBA.rgba = staged.data();
        config.output.u.RGBA.stride = cropWidth * channels;
        config.output.u.RGBA.size = staged.size();
    }
    const VP8StatusCode status = WebPDecode(bytes, length, &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        Raise(Err::InvalidPicture);
    if (straight)
        return;

    // The canvas around the first frame is transparent: white here.
    if (needWidth < kept.width() || needHeight < kept.height())
        out.fill(Surface::White);
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < needHeight; ++y) {
        const uint8_t *src = staged.data() + qsizetype(y) * cropWidth * channels;
        uint8_t *dst = out.scanLine(frame.y_offset + y) + qsizetype(frame.x_offset) * 3;
        if (!alpha) {
            std::memcpy(dst, src, size_t(needWidth) * 3);
            continue;
        }
        for (int x = 0; x < needWidth; ++x, src += 4, dst += 3) {
            dst[0] = PixelRules::overWhite(src[0], src[3]);
            dst[1] = PixelRules::overWhite(src[1], src[3]);
            dst[2] = PixelRules::overWhite(src[2], src[3]);
        }
    }
}

} // namespace

void decode(const uchar *data, qsizetype size, const DecodeRequest &request, Surface &out)
{
    decodeFirstFrame(data, size, request, out);
    // The embedded profile (ICCP chunk) followed: to sRGB.
    const WebPData whole{data, size_t(size)};
    const Owned<WebPDemuxer, WebPDemuxDelete> demux(WebPDemux(&whole));
    WebPChunkIterator chunk;
    if (!demux || !WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk))
        return;
    const QByteArray icc(reinterpret_cast<const char *>(chunk.chunk.bytes),
                         qsizetype(chunk.chunk.size));
    WebPDemuxReleaseChunkIterator(&chunk);
    if (const auto colour = ColourProfile::toSrgb(icc, ColourProfile::Samples::Rgb))
        colour->convert(out);
}

} // namespace WebpDecoder

QUORVANE_PICTURE_FORMAT_ENTRY(webp, WebpDecoder::decode, WebpDecoder::headerSize)
