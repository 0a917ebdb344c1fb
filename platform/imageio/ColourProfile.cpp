#include "platform/imageio/ColourProfile.h"

#include "platform/imageio/Surface.h"

#include <lcms2.h>

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

std::atomic<bool> colourManagement{true};

constexpr cmsUInt32Number Intent = INTENT_RELATIVE_COLORIMETRIC;
// Grey samples arrive as BGR with equal channels: lcms2 reads the first of three.
constexpr cmsUInt32Number GreyOfBgr =
    COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(2);

struct ProfileClose {
    void operator()(cmsHPROFILE p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileClose>;

// The sRGB transfer function's inverse: linear light to the stored value, 0 to 1.
double srgbEncoded(double linear)
{
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// A matrix/TRC profile's colorants as the columns of RGB -> XYZ, or false.
bool colorants(cmsHPROFILE profile, double m[9])
{
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                     cmsSigBlueColorantTag};
    for (int c = 0; c < 3; ++c) {
        const auto *xyz = static_cast<const cmsCIEXYZ *>(cmsReadTag(profile, tags[c]));
        if (!xyz)
            return false;
        m[c] = xyz->X;
        m[3 + c] = xyz->Y;
        m[6 + c] = xyz->Z;
    }
    return true;
}

bool inverted(const double m[9], double out[9])
{
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    if (!std::isfinite(det) || std::abs(det) < 1e-9)
        return false;
    out[0] = (m[4] * m[8] - m[5] * m[7]) / det;
    out[1] = (m[2] * m[7] - m[1] * m[8]) / det;
    out[2] = (m[1] * m[5] - m[2] * m[4]) / det;
    out[3] = (m[5] * m[6] - m[3] * m[8]) / det;
    out[4] = (m[0] * m[8] - m[2] * m[6]) / det;
    out[5] = (m[2] * m[3] - m[0] * m[5]) / det;
    out[6] = (m[3] * m[7] - m[4] * m[6]) / det;
    out[7] = (m[1] * m[6] - m[0] * m[7]) / det;
    out[8] = (m[0] * m[4] - m[1] * m[3]) / det;
    return true;
}

} // namespace

void ColourProfile::setEnabled(bool enabled)
{
    colourManagement = enabled;
}

bool ColourProfile::enabled()
{
    return colourManagement;
}

std::unique_ptr<ColourProfile> ColourProfile::toSrgb(const QByteArray &icc, Samples samples)
{
    if (icc.isEmpty() || !enabled())
        return nullptr;
    const Profile in(cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size())));
    if (!in)
        return nullptr;
    const bool grey = samples == Samples::Grey;
    // A profile of another colour space than the samples (grey, CMYK or Lab on an RGB
    // picture) describes some other picture: the samples are taken as they are.
    if (cmsGetColorSpace(in.get()) != (grey ? cmsSigGrayData : cmsSigRgbData))
        return nullptr;
    const Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb)
        return nullptr;
    std::unique_ptr<ColourProfile> conversion(new ColourProfile);
    conversion->m_grey = grey;
    std::array<std::array<float, 256>, 3> linear{}; // by stored channel R, G, B
    std::array<float, 9> matrix{};                  // linear RGB in, linear sRGB out

    double source[9], target[9], toTarget[9];
    if (!grey && cmsIsMatrixShaper(in.get()) && !cmsIsCLUT(in.get(), Intent, LCMS_USED_AS_INPUT) &&
        colorants(in.get(), source) && colorants(srgb.get(), target) &&
        inverted(target, toTarget)) {
        const cmsTagSignature trcs[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
        bool curves = true;
        for (int c = 0; c < 3 && curves; ++c) {
            const auto *curve = static_cast<const cmsToneCurve *>(cmsReadTag(in.get(), trcs[c]));
            curves = curve != nullptr;
            for (int v = 0; curves && v < 256; ++v) {
                const float l = cmsEvalToneCurveFloat(curve, float(v) / 255);
                curves = std::isfinite(l);
                linear[size_t(c)][size_t(v)] = std::clamp(l, -1.0f, 2.0f);
            }
        }
        for (int r = 0; r < 3 && curves; ++r) {
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int k = 0; k < 3; ++k)
                    sum += toTarget[r * 3 + k] * source[k * 3 + c];
                curves = curves && std::isfinite(sum) && std::abs(sum) < 64;
                matrix[size_t(r * 3 + c)] = float(sum);
            }
        }
        if (curves) {
            conversion->m_fast = true;
            // Each product rounded to float as a float matrix would round it.
            for (size_t c = 0; c < 3; ++c)
                for (size_t v = 0; v < 256; ++v)
                    for (size_t o = 0; o < 3; ++o)
                        conversion->m_columns[c][v][o] = matrix[o * 3 + c] * linear[c][v];
            conversion->m_encode.resize(LinearSteps + 1);
            for (int i = 0; i <= LinearSteps; ++i)
                conversion->m_encode[size_t(i)] =
                    std::uint8_t(std::lround(255 * srgbEncoded(double(i) / LinearSteps)));
            // sRGB already (the profile most files carry): nothing to do, so the
            // pixels stay exactly as stored.
            bool identity = true;
            for (int i = 0; i < 9; ++i)
                identity =
                    identity && std::abs(matrix[size_t(i)] - (i % 4 == 0 ? 1.0f : 0.0f)) < 2e-3f;
            for (int c = 0; c < 3 && identity; ++c) {
                for (int v = 0; v < 256 && identity; ++v) {
                    const float l = std::clamp(linear[size_t(c)][size_t(v)], 0.0f, 1.0f);
                    identity = conversion->m_encode[size_t(std::lround(l * LinearSteps))] == v;
                }
            }
            if (identity)
                return nullptr;
            return conversion;
        }
    }
    conversion->m_transform = cmsCreateTransform(in.get(), grey ? GreyOfBgr : TYPE_BGR_8,
                                                 srgb.get(), TYPE_BGR_8, Intent, 0);
    if (!conversion->m_transform)
        return nullptr;
    return conversion;
}

ColourProfile::~ColourProfile()
{
    if (m_transform)
        cmsDeleteTransform(m_transform);
}

void ColourProfile::convert(std::uint8_t *bgr, qsizetype pixels) const
{
    if (m_fast) {
        convertFast(bgr, pixels);
        return;
    }
    // lcms2 converts in place when a pixel takes as many bytes in as out.
    constexpr qsizetype Most = 1 << 20;
    for (qsizetype at = 0; at < pixels; at += Most)
        cmsDoTransform(m_transform, bgr + at * 3, bgr + at * 3,
                       cmsUInt32Number(std::min(Most, pixels - at)));
}

void ColourProfile::convert(Surface &surface) const
{
    for (int y = 0; y < surface.height(); ++y)
        convert(surface.scanLine(y), surface.width());
}

// A pixel at a time: three column rows added in the matrix's order (the sums of the
// matrix on linear values, bit for bit), clamped and scaled in SSE2, which every
// x86-64 has, then three output table reads. Runs through arrays measured slower,
// AVX2 with two pixels a register no faster and gathers slower: the table reads and
// the byte loads and stores set the pace.
void ColourProfile::convertFast(std::uint8_t *bgr, qsizetype pixels) const
{
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 steps = _mm_set1_ps(float(LinearSteps)), half = _mm_set1_ps(0.5f);
    const auto &t = m_columns;
    const std::uint8_t *encode = m_encode.data();
    std::uint8_t *p = bgr;
    for (qsizetype i = 0; i < pixels; ++i, p += 3) {
        const __m128 sum =
            _mm_add_ps(_mm_add_ps(_mm_load_ps(t[0][p[2]].data()), _mm_load_ps(t[1][p[1]].data())),
                       _mm_load_ps(t[2][p[0]].data()));
        const __m128 v = _mm_min_ps(_mm_max_ps(sum, zero), one);
        const __m128i at = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, steps), half));
        // The indices fit in 16 bits: R, G and B leave in one move.
        const auto rgb = std::uint64_t(_mm_cvtsi128_si64(_mm_packs_epi32(at, at)));
        p[0] = encode[(rgb >> 32) & 0xffff];
        p[1] = encode[(rgb >> 16) & 0xffff];
        p[2] = encode[rgb & 0xffff];
    }
}
