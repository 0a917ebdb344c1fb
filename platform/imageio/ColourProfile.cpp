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
    return fromProfile(in.get(), grey, nullptr);
}

double ColourProfile::hdrToneMapped(double candelas)
{
    constexpr double ReferenceWhite = 203, Knee = 0.8;
    const double x = std::max(0.0, candelas) / ReferenceWhite;
    if (x <= Knee)
        return x;
    return Knee + (1 - Knee) * (1 - std::exp(-(x - Knee) / (1 - Knee)));
}

std::unique_ptr<ColourProfile> ColourProfile::toSrgb(int primaries, int transfer)
{
    if (!enabled())
        return nullptr;
    // Unspecified is taken as sRGB's, as a picture without a profile is.
    const bool srgbPrimaries = primaries == 1 || primaries == 2;
    if (srgbPrimaries && (transfer == 13 || transfer == 2))
        return nullptr;
    cmsCIExyY white = {0.3127, 0.3290, 1};
    cmsCIExyYTRIPLE colorants;
    switch (primaries) {
    case 1:
    case 2:
        colorants = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
        break;
    case 9: // BT.2020 and BT.2100
        colorants = {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}};
        break;
    case 11: // DCI-P3, its own white
        white = {0.314, 0.351, 1};
        colorants = {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
        break;
    case 12: // Display P3
        colorants = {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
        break;
    default:
        return nullptr;
    }
    double (*decoded)(double) = nullptr;
    switch (transfer) {
    case 1: // BT.709, and BT.601 and BT.2020 with the same curve: the camera's
    case 6: // encoding undone
    case 14:
    case 15:
        decoded = [](double v) {
            return v < 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 1 / 0.45);
        };
        break;
    case 2:
    case 13:
        decoded = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        break;
    case 4:
        decoded = [](double v) { return std::pow(v, 2.2); };
        break;
    case 5:
        decoded = [](double v) { return std::pow(v, 2.8); };
        break;
    case 8:
        decoded = [](double v) { return v; };
        break;
    case 16: // PQ: absolute light up to 10000 cd/m^2
        decoded = [](double v) {
            constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
            constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
            const double p = std::pow(std::max(v, 0.0), 1 / m2);
            return hdrToneMapped(10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1));
        };
        break;
    case 18: // HLG: scene light, shown as a 1000 cd/m^2 display would (system gamma 1.2)
        decoded = [](double v) {
            constexpr double a = 0.17883277, b = 1 - 4 * a;
            const double c = 0.5 - a * std::log(4 * a);
            v = std::max(v, 0.0);
            const double scene = v <= 0.5 ? v * v / 3 : (std::exp((v - c) / a) + b) / 12;
            return hdrToneMapped(1000 * std::pow(scene, 1.2));
        };
        break;
    default:
        return nullptr;
    }
    // The same curve for lcms2, should the profile take its path.
    constexpr int Points = 4096;
    std::vector<float> table(Points);
    for (int i = 0; i < Points; ++i)
        table[size_t(i)] = float(decoded(double(i) / (Points - 1)));
    const std::unique_ptr<cmsToneCurve, void (*)(cmsToneCurve *)> curve(
        cmsBuildTabulatedToneCurveFloat(nullptr, Points, table.data()), cmsFreeToneCurve);
    if (!curve)
        return nullptr;
    cmsToneCurve *curves[3] = {curve.get(), curve.get(), curve.get()};
    const Profile in(cmsCreateRGBProfile(&white, &colorants, curves));
    if (!in)
        return nullptr;
    return fromProfile(in.get(), false, decoded);
}

std::unique_ptr<ColourProfile> ColourProfile::fromProfile(void *profile, bool grey,
                                                          double (*decoded)(double))
{
    const cmsHPROFILE in = profile;
    const Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb)
        return nullptr;
    std::unique_ptr<ColourProfile> conversion(new ColourProfile);
    conversion->m_grey = grey;
    std::array<std::array<float, 256>, 3> linear{}; // by stored channel R, G, B
    std::array<float, 9> matrix{};                  // linear RGB in, linear sRGB out

    double source[9], target[9], toTarget[9];
    if (!grey && cmsIsMatrixShaper(in) && !cmsIsCLUT(in, Intent, LCMS_USED_AS_INPUT) &&
        colorants(in, source) && colorants(srgb.get(), target) && inverted(target, toTarget)) {
        const cmsTagSignature trcs[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
        bool curves = true;
        for (int c = 0; c < 3 && curves; ++c) {
            const auto *curve = static_cast<const cmsToneCurve *>(cmsReadTag(in, trcs[c]));
            curves = curve != nullptr;
            for (int v = 0; curves && v < 256; ++v) {
                const float l = decoded ? float(decoded(double(v) / 255))
                                        : cmsEvalToneCurveFloat(curve, float(v) / 255);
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
            conversion->m_matrix = matrix;
            conversion->m_decoded = decoded;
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
    conversion->m_transform =
        cmsCreateTransform(in, grey ? GreyOfBgr : TYPE_BGR_8, srgb.get(), TYPE_BGR_8, Intent, 0);
    if (!conversion->m_transform)
        return nullptr;
    return conversion;
}

ColourProfile::~ColourProfile()
{
    if (m_transform)
        cmsDeleteTransform(m_transform);
}

bool ColourProfile::prepareDeep(int bits)
{
    if (!m_fast || !m_decoded || bits < 9 || bits > 16)
        return false;
    const int top = (1 << bits) - 1;
    for (size_t c = 0; c < 3; ++c) {
        std::vector<float> &table = m_deepLinear[c];
        table.resize(size_t(top) + 1);
        for (int v = 0; v <= top; ++v) {
            const float linear = float(m_decoded(double(v) / top));
            table[size_t(v)] = std::isfinite(linear) ? std::clamp(linear, -1.0f, 2.0f) : 0.0f;
        }
    }
    return true;
}

void ColourProfile::convertDeep(const std::uint16_t *rgb, int step, qsizetype pixels,
                                std::uint8_t *bgr) const
{
    const std::uint16_t top = std::uint16_t(m_deepLinear[0].size() - 1);
    const float *m = m_matrix.data();
    for (qsizetype i = 0; i < pixels; ++i, rgb += step, bgr += 3) {
        const float r = m_deepLinear[0][std::min(rgb[0], top)];
        const float g = m_deepLinear[1][std::min(rgb[1], top)];
        const float b = m_deepLinear[2][std::min(rgb[2], top)];
        for (int c = 0; c < 3; ++c) {
            const float v =
                std::clamp(m[c * 3] * r + m[c * 3 + 1] * g + m[c * 3 + 2] * b, 0.0f, 1.0f);
            bgr[2 - c] = m_encode[size_t(v * LinearSteps + 0.5f)];
        }
    }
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
