#include "platform/imageio/module/HeifDecoder.h"

#include "common/Failure.h"
#include "common/Owned.h"
#include "platform/imageio/ColourProfile.h"
#include "platform/imageio/module/HeifGrids.h"
#include "platform/imageio/PictureFormatsModule.h"
#include "platform/imageio/PixelRules.h"

#include <libheif/heif.h>

#include <QtEndian>

#include <algorithm>
#include <memory>
#include <vector>

namespace HeifDecoder {

namespace {

// Larger sides are refused by libheif before it allocates anything.
constexpr int LargestSide = 65535;

void check(const heif_error &error)
{
    if (error.code != heif_error_Ok)
        Raise(Err::InvalidPicture);
}

// libheif is set up once, the first time a HEIF file is read.
void initialise()
{
    static const bool initialised = [] {
        heif_init(nullptr);
        return true;
    }();
    Q_UNUSED(initialised);
}

// The file's primary image. Limited, larger sides are refused before anything is
// allocated for them.
struct Primary {
    Owned<heif_context, heif_context_free> context;
    Owned<heif_image_handle, heif_image_handle_release> handle;
};

Primary openPrimary(const uchar *data, qsizetype size, bool limited)
{
    initialise();
    Primary opened;
    opened.context.reset(heif_context_alloc());
    if (!opened.context)
        Raise(Err::OutOfMemory);
    if (limited)
        heif_context_set_maximum_image_size_limit(opened.context.get(), LargestSide);
    check(heif_context_read_from_memory_without_copy(opened.context.get(), data, size_t(size),
                                                     nullptr));
    // Grids are judged from the file's own boxes before any tile is decoded.
    HeifGrids::check(data, size);
    heif_image_handle *primary = nullptr;
    check(heif_context_get_primary_image_handle(opened.context.get(), &primary));
    opened.handle.reset(primary);
    return opened;
}

// The conversion of the picture's colour to sRGB, or null. An embedded ICC profile
// (colr prof or rICC) is followed; a file with both a profile and code points is
// taken by its profile. Code points (colr nclx) give the same conversion, from the
// profile they describe; libheif has already undone their matrix coefficients.
std::unique_ptr<ColourProfile> colourOf(const heif_image_handle *primary)
{
    const heif_color_profile_type profileType = heif_image_handle_get_color_profile_type(primary);
    if (profileType == heif_color_profile_type_prof ||
        profileType == heif_color_profile_type_rICC) {
        QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(primary)), '\0');
        if (icc.isEmpty() ||
            heif_image_handle_get_raw_color_profile(primary, icc.data()).code != heif_error_Ok)
            return nullptr;
        return ColourProfile::toSrgb(icc, ColourProfile::Samples::Rgb);
    }
    if (profileType != heif_color_profile_type_nclx)
        return nullptr;
    heif_color_profile_nclx *given = nullptr;
    if (heif_image_handle_get_nclx_color_profile(primary, &given).code != heif_error_Ok)
        return nullptr;
    const Owned<heif_color_profile_nclx, heif_nclx_color_profile_free> nclx(given);
    return ColourProfile::toSrgb(int(nclx->color_primaries), int(nclx->transfer_characteristics));
}

} // namespace

QSize headerSize(const uchar *data, qsizetype size)
{
    const Primary opened = openPrimary(data, size, false);
    heif_image_handle *primary = opened.handle.get();
    // The handle's size is the upright one, after rotation and cropping.
    const int width = heif_image_handle_get_width(primary);
    const int height = heif_image_handle_get_height(primary);
    if (width <= 0 || height <= 0)
        Raise(Err::InvalidPicture);
    return {width, height};
}

void decode(const uchar *data, qsizetype size, const DecodeRequest &request, Surface &out)
{
    const Primary opened = openPrimary(data, size, true);
    heif_image_handle *primary = opened.handle.get();

    // The handle's size is the upright one, after rotation and cropping.
    const int width = heif_image_handle_get_width(primary);
    const int height = heif_image_handle_get_height(primary);
    const int ispeWidth = heif_image_handle_get_ispe_width(primary);
    const int ispeHeight = heif_image_handle_get_ispe_height(primary);
    if (width <= 0 || height <= 0 || ispeWidth <= 0 || ispeHeight <= 0)
        Raise(Err::InvalidPicture);
    const bool alpha = heif_image_handle_has_alpha_channel(primary);
    const int bits = std::max(heif_image_handle_get_luma_bits_per_pixel(primary),
                              heif_image_handle_get_chroma_bits_per_pixel(primary));
    if (bits < 1 || bits > 16)
        Raise(Err::InvalidPicture);
    const bool deep = bits > 8;

    const QSize kept = request.kept(QSize(width, height));
    // libheif decodes the whole picture: the coded planes (at most three samples and
    // alpha a pixel; the grid's tiles are assembled into them), converted into
    // interleaved RGB, and turned in one more copy when the file says so.
    const qint64 coded = qint64(ispeWidth) * ispeHeight;
    const qint64 sampleBytes = deep ? 2 : 1;
    const qint64 planes = coded * sampleBytes * (3 + (alpha ? 1 : 0));
    const qint64 interleaved = coded * sampleBytes * (alpha ? 4 : 3);
    request.admitBytes(PixelRules::surfaceBytes(kept) + planes + 2 * interleaved +
                       (qint64(16) << 20));

    const Owned<heif_decoding_options, heif_decoding_options_free> options(
        heif_decoding_options_alloc());
    options->strict_decoding = 1;
    const heif_chroma chroma =
        deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
             : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image *decoded = nullptr;
    check(heif_decode_image(primary, &decoded, heif_colorspace_RGB, chroma, options.get()));
    const Owned<heif_image, heif_image_release> image(decoded);
    heif_error warning;
    if (heif_image_get_decoding_warnings(decoded, 0, &warning, 1) > 0)
        Raise(Err::InvalidPicture);
    // Judged against the whole picture, not the clip: whether a file loads never
    // depends on how much of it a caller keeps.
    if (heif_image_get_width(decoded, heif_channel_interleaved) < width ||
        heif_image_get_height(decoded, heif_channel_interleaved) < height)
        Raise(Err::InvalidPicture);
    int rowBytes = 0;
    const uint8_t *pixels =
        heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &rowBytes);
    if (!pixels)
        Raise(Err::InvalidPicture);
    const int depth =
        deep ? heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved) : 8;
    if (depth < 1 || depth > 16)
        Raise(Err::InvalidPicture);
    const bool premultiplied = alpha && heif_image_is_premultiplied_alpha(decoded);

    std::unique_ptr<ColourProfile> colour = colourOf(primary);
    // Deep samples are converted before they are narrowed: in 8 bits PQ's steps show.
    const bool deepColour = deep && !premultiplied && colour && colour->prepareDeep(depth);

    out.resizeForOverwrite(kept.width(), kept.height());
    const int channels = alpha ? 4 : 3;
    std::vector<quint16> samples(deepColour ? size_t(kept.width()) * size_t(channels) : 0);
    for (int y = 0; y < kept.height(); ++y) {
        const uint8_t *row = pixels + qsizetype(y) * rowBytes;
        uint8_t *dst = out.scanLine(y);
        if (deepColour) {
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = qFromLittleEndian<quint16>(row + i * 2);
            colour->convertDeep(samples.data(), channels, kept.width(), dst);
            for (int x = 0; alpha && x < kept.width(); ++x, dst += 3) {
                const unsigned a = PixelRules::to8Bits(samples[size_t(x) * 4 + 3], depth);
                for (int i = 0; i < 3; ++i)
                    dst[i] = PixelRules::overWhite(dst[i], a);
            }
            continue;
        }
        if (!deep && !alpha) {
            for (int x = 0; x < kept.width(); ++x, dst += 3, row += 3) {
                dst[0] = row[2];
                dst[1] = row[1];
                dst[2] = row[0];
            }
            continue;
        }
        for (int x = 0; x < kept.width(); ++x, dst += 3) {
            unsigned c[4] = {0, 0, 0, 255};
            for (int i = 0; i < channels; ++i) {
                if (!deep) {
                    c[i] = row[qsizetype(x) * channels + i];
                    continue;
                }
                // Straight from the decoded depth: widening to 16 bits by shifting first
                // would not give the nearest 8-bit value (259 of 1023 is 65, not 64).
                const unsigned v =
                    qFromLittleEndian<quint16>(row + (qsizetype(x) * channels + i) * 2);
                c[i] = PixelRules::to8Bits(v, depth);
            }
            if (premultiplied) {
                const unsigned lack = 255 - c[3];
                dst[0] = uint8_t(std::min(255u, c[2] + lack));
                dst[1] = uint8_t(std::min(255u, c[1] + lack));
                dst[2] = uint8_t(std::min(255u, c[0] + lack));
            } else if (alpha) {
                dst[0] = PixelRules::overWhite(c[2], c[3]);
                dst[1] = PixelRules::overWhite(c[1], c[3]);
                dst[2] = PixelRules::overWhite(c[0], c[3]);
            } else {
                dst[0] = uint8_t(c[2]);
                dst[1] = uint8_t(c[1]);
                dst[2] = uint8_t(c[0]);
            }
        }
    }
    if (colour && !deepColour)
        colour->convert(out);
}

} // namespace HeifDecoder

QUORVANE_PICTURE_FORMAT_ENTRY(heif, HeifDecoder::decode, HeifDecoder::headerSize)
