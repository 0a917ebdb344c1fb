/*
 * Decodes JPEG XL with libjxl and writes the first frame straight from the decoder's row callback
 * into a Surface of three bytes a pixel in blue, green, red order. decode drives libjxl's event
 * loop. Basic info sets the kept size and pixel format and admits the memory estimate. The colour
 * encoding picks a conversion to sRGB, the output-buffer request installs takeRow with the shared
 * Target, and the full image applies the conversion and returns. headerSize runs the basic-info
 * step alone on its own decoder.
 */
#include "platform/imageio/module/JpegXlDecoder.h"

#include "common/Failure.h"
#include "common/Owned.h"
#include "platform/imageio/ColourProfile.h"
#include "platform/imageio/PictureFormatsModule.h"
#include "platform/imageio/PixelRules.h"

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace JpegXlDecoder {

namespace {

// Where the decoder's rows go: only the kept rectangle is written.
struct Target {
    // kept is the clip's size: rows and columns at or beyond it are dropped. channels and deep
    // match the pixel format handed to libjxl.
    Surface *out;
    QSize kept;
    int channels;
    bool deep;
};

// Called by the decoder's threads with pieces of rows, never twice for a pixel.
void takeRow(void *opaque, size_t x, size_t y, size_t count, const void *pixels)
{
    const auto &t = *static_cast<const Target *>(opaque);
    // A piece that starts outside kept is ignored; one that crosses the right edge is cut to n
    // pixels.
    if (y >= size_t(t.kept.height()) || x >= size_t(t.kept.width()))
        return;
    const size_t n = std::min(count, size_t(t.kept.width()) - x);
    uint8_t *dst = t.out->scanLine(int(y)) + x * 3;
    const auto sample = [&](size_t i, int c) -> unsigned {
        if (!t.deep)
            return static_cast<const uint8_t *>(pixels)[i * size_t(t.channels) + size_t(c)];
        // Deep samples are 16-bit native-endian, as the format in decode sets. memcpy avoids an
        // unaligned read, and to8Bits scales the value down.
        uint16_t v;
        std::memcpy(
            &v, static_cast<const uint8_t *>(pixels) + (i * size_t(t.channels) + size_t(c)) * 2, 2);
        return PixelRules::to8Bits(v, 16);
    };
    for (size_t i = 0; i < n; ++i, dst += 3) {
        const unsigned r = sample(i, 0), g = sample(i, 1), b = sample(i, 2);
        // With alpha, each colour is composited onto white through overWhite; bytes are written as
        // B, G, R.
        if (t.channels == 4) {
            const unsigned a = sample(i, 3);
            dst[0] = PixelRules::overWhite(b, a);
            dst[1] = PixelRules::overWhite(g, a);
            dst[2] = PixelRules::overWhite(r, a);
        } else {
            dst[0] = uint8_t(b);
            dst[1] = uint8_t(g);
            dst[2] = uint8_t(r);
        }
    }
}

} // namespace

QSize headerSize(const uchar *data, qsizetype size)
{
    // Subscribes to basic info only, and closes the input so that a cut header fails instead of
    // asking for more.
    const Owned<JxlDecoder, JxlDecoderDestroy> decoder(JxlDecoderCreate(nullptr));
    if (!decoder ||
        JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder.get(), data, size_t(size)) != JXL_DEC_SUCCESS)
        Raise(Err::InvalidPicture);
    JxlDecoderCloseInput(decoder.get());
    JxlBasicInfo info;
    if (JxlDecoderProcessInput(decoder.get()) != JXL_DEC_BASIC_INFO ||
        JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
        Raise(Err::InvalidPicture);
    // Both sides must fit an int for QSize.
    if (info.xsize == 0 || info.ysize == 0 || info.xsize > 0x7FFFFFFF || info.ysize > 0x7FFFFFFF)
        Raise(Err::InvalidPicture);
    const QSize stored(int(info.xsize), int(info.ysize));
    // Orientations from JXL_ORIENT_TRANSPOSE on swap width and height.
    return info.orientation >= JXL_ORIENT_TRANSPOSE ? stored.transposed() : stored;
}

namespace {

// The pixels' own colour space (the file's profile, or what libjxl turned XYB into)
// to sRGB; none when they are sRGB already, as most files say by name.
std::unique_ptr<ColourProfile> toSrgb(const JxlDecoder *dec, bool grey)
{
    JxlColorEncoding named;
    // No conversion for an encoded profile with the sRGB transfer that is either grey, or RGB with
    // a D65 white point and sRGB primaries.
    if (JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &named) ==
            JXL_DEC_SUCCESS &&
        named.transfer_function == JXL_TRANSFER_FUNCTION_SRGB &&
        (named.color_space == JXL_COLOR_SPACE_GRAY ||
         (named.color_space == JXL_COLOR_SPACE_RGB && named.white_point == JXL_WHITE_POINT_D65 &&
          named.primaries == JXL_PRIMARIES_SRGB)))
        return nullptr;
    size_t bytes = 0;
    // Also no conversion when no ICC profile can be had or it is larger than 64 MiB.
    if (JxlDecoderGetICCProfileSize(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &bytes) !=
            JXL_DEC_SUCCESS ||
        bytes == 0 || bytes > (size_t(64) << 20))
        return nullptr;
    QByteArray icc(qsizetype(bytes), '\0');
    if (JxlDecoderGetColorAsICCProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                       reinterpret_cast<uint8_t *>(icc.data()),
                                       bytes) != JXL_DEC_SUCCESS)
        return nullptr;
    return ColourProfile::toSrgb(icc,
                                 grey ? ColourProfile::Samples::Grey : ColourProfile::Samples::Rgb);
}

} // namespace

void decode(const uchar *data, qsizetype size, const DecodeRequest &request, Surface &out)
{
    const Owned<JxlDecoder, JxlDecoderDestroy> decoder(JxlDecoderCreate(nullptr));
    // The runner uses libjxl's default worker count; failing to create it or the decoder is
    // reported as out of memory.
    const Owned<void, JxlThreadParallelRunnerDestroy> runner(
        JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
    if (!decoder || !runner)
        Raise(Err::OutOfMemory);
    JxlDecoder *dec = decoder.get();
    if (JxlDecoderSubscribeEvents(dec, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING |
                                           JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetParallelRunner(dec, JxlThreadParallelRunner, runner.get()) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSetUnpremultiplyAlpha(dec, JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(dec, data, size_t(size)) != JXL_DEC_SUCCESS)
        Raise(Err::InvalidPicture);
    JxlDecoderCloseInput(dec);

    // Defaults until basic info arrives: three 8-bit channels and an empty kept size.
    Target target{&out, {}, 3, false};
    JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    std::unique_ptr<ColourProfile> colour;
    bool grey = false;
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
        if (status == JXL_DEC_BASIC_INFO) {
            JxlBasicInfo info;
            if (JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS || info.xsize == 0 ||
                info.ysize == 0 || info.xsize > 0x7FFFFFFF || info.ysize > 0x7FFFFFFF)
                Raise(Err::InvalidPicture);
            const bool swaps = info.orientation >= JXL_ORIENT_TRANSPOSE;
            const QSize upright = swaps ? QSize(int(info.ysize), int(info.xsize))
                                        : QSize(int(info.xsize), int(info.ysize));
            // The clip is taken of the upright size, because libjxl hands out pixels already
            // turned by the orientation.
            target.kept = request.kept(upright);
            target.channels = info.alpha_bits > 0 ? 4 : 3;
            target.deep = info.bits_per_sample > 8;
            grey = info.num_color_channels == 1;
            format.num_channels = uint32_t(target.channels);
            format.data_type = target.deep ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8;
            // The decoder holds a whole frame as it works: every channel in 32-bit
            // samples and one more such plane for its transforms (measured: a 12 MP
            // photo takes 10 to 13 bytes a pixel).
            const qint64 area = qint64(info.xsize) * info.ysize;
            const qint64 planes = 3 + qint64(info.num_extra_channels) + 1;
            request.admitBytes(PixelRules::surfaceBytes(target.kept) +
                               PixelRules::bytesTimes(area, planes * 4) + (qint64(16) << 20));
            // Sized before any row arrives, since takeRow writes straight into it.
            out.resizeForOverwrite(target.kept.width(), target.kept.height());
        } else if (status == JXL_DEC_COLOR_ENCODING) {
            // grey is already set here because basic info comes before the colour encoding.
            colour = toSrgb(dec, grey);
        } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            // target lives on the stack until decode returns, after the last callback.
            if (JxlDecoderSetImageOutCallback(dec, &format, takeRow, &target) != JXL_DEC_SUCCESS)
                Raise(Err::InvalidPicture);
        } else if (status == JXL_DEC_FULL_IMAGE) {
            // The conversion runs on the finished surface, once every row is in.
            if (colour)
                colour->convert(out);
            return; // the first frame is enough
        } else {
            // An error, or input that ends before the first frame does.
            Raise(Err::InvalidPicture);
        }
    }
}

} // namespace JpegXlDecoder

QUORVANE_PICTURE_FORMAT_ENTRY(jxl, JpegXlDecoder::decode, JpegXlDecoder::headerSize)
