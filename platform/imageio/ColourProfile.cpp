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
                const float linear = cmsEvalToneCurveFloat(curve, float(v) / 255);
                curves = std::isfinite(linear);
                conversion->m_linear[size_t(c)][size_t(v)] = std::clamp(linear, -1.0f, 2.0f);
            }
        }
        for (int r = 0; r < 3 && curves; ++r) {
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int k = 0; k < 3; ++k)
                    sum += toTarget[r * 3 + k] * source[k * 3 + c];
                curves = curves && std::isfinite(sum) && std::abs(sum) < 64;
                conversion->m_matrix[size_t(r * 3 + c)] = float(sum);
            }
        }
        if (curves) {
            conversion->m_fast = true;
            conversion->m_encode.resize(LinearSteps + 1);
            for (int i = 0; i <= LinearSteps; ++i)
                conversion->m_encode[size_t(i)] =
                    std::uint8_t(std::lround(255 * srgbEncoded(double(i) / LinearSteps)));
            // sRGB already (the profile most files carry): nothing to do, so the
            // pixels stay exactly as stored.
            bool identity = true;
            for (int i = 0; i < 9; ++i)
                identity = identity && std::abs(conversion->m_matrix[size_t(i)] -
                                                (i % 4 == 0 ? 1.0f : 0.0f)) < 2e-3f;
            for (int c = 0; c < 3 && identity; ++c) {
                for (int v = 0; v < 256 && identity; ++v) {
                    const float l =
                        std::clamp(conversion->m_linear[size_t(c)][size_t(v)], 0.0f, 1.0f);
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

// In runs of a few dozen pixels: the table reads, then the matrix four pixels at a
// time (SSE2, which every x86-64 has), then the table writes.
void ColourProfile::convertFast(std::uint8_t *bgr, qsizetype pixels) const
{
    constexpr int Run = 64;
    alignas(16) float r[Run] = {}, g[Run] = {}, b[Run] = {};
    alignas(16) std::int32_t out[3][Run] = {};
    __m128 m[9];
    for (int i = 0; i < 9; ++i)
        m[i] = _mm_set1_ps(m_matrix[size_t(i)]);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 steps = _mm_set1_ps(float(LinearSteps)), half = _mm_set1_ps(0.5f);
    const std::uint8_t *encode = m_encode.data();
    for (qsizetype start = 0; start < pixels; start += Run) {
        const int n = int(std::min<qsizetype>(Run, pixels - start));
        std::uint8_t *p = bgr + start * 3;
        for (int i = 0; i < n; ++i) {
            b[i] = m_linear[2][p[3 * i]];
            g[i] = m_linear[1][p[3 * i + 1]];
            r[i] = m_linear[0][p[3 * i + 2]];
        }
        for (int i = 0; i < n; i += 4) {
            const __m128 vr = _mm_load_ps(r + i), vg = _mm_load_ps(g + i), vb = _mm_load_ps(b + i);
            for (int c = 0; c < 3; ++c) {
                __m128 v =
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(m[c * 3], vr), _mm_mul_ps(m[c * 3 + 1], vg)),
                               _mm_mul_ps(m[c * 3 + 2], vb));
                v = _mm_min_ps(_mm_max_ps(v, zero), one);
                _mm_store_si128(reinterpret_cast<__m128i *>(out[c] + i),
                                _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, steps), half)));
            }
        }
        for (int i = 0; i < n; ++i) {
            p[3 * i] = encode[out[2][i]];
            p[3 * i + 1] = encode[out[1][i]];
            p[3 * i + 2] = encode[out[0][i]];
        }
    }
}
