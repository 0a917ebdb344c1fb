#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class Surface;

// Pixels described by an embedded ICC profile turned into sRGB, the colour space
// output.bmp is read in by every viewer. Relative colorimetric intent: for the
// matrix/TRC profiles cameras, phones and editors embed it is the only one they
// define (perceptual falls back to it), it keeps in-gamut colours exactly, and the
// picture's white stays white. Profiles that are absent, broken, sRGB already or of
// another colour space than the picture's samples leave the pixels unchanged.
class ColourProfile {
public:
    // What the decoded samples are before conversion: the profile must describe them.
    enum class Samples { Rgb, Grey };

    // A conversion to sRGB for pixels under `icc`, or null when none is needed or
    // possible (see above) or colour management is off.
    static std::unique_ptr<ColourProfile> toSrgb(const QByteArray &icc, Samples samples);

    // A conversion to sRGB for RGB pixels whose colour is given as ITU-T H.273 code
    // points (HEIF and AVIF nclx), built as the matrix/TRC profile they describe.
    // Null when the code points say sRGB (BT.709 primaries, sRGB transfer, either
    // unspecified), name primaries or a transfer not followed, or colour management
    // is off. Followed: primaries BT.709, BT.2020, DCI-P3 and Display P3; transfers
    // sRGB, BT.709 (and BT.601, BT.2020, the same curve), linear, gamma 2.2 and 2.8,
    // and the HDR ones PQ and HLG, tone mapped (hdrToneMapped).
    static std::unique_ptr<ColourProfile> toSrgb(int primaries, int transfer);

    // HDR light in cd/m^2 to SDR linear light, 0 to 1: 203 cd/m^2 (BT.2408's
    // reference white) is 1, kept linear up to 0.8 and rolled off above it along
    // 0.8 + 0.2 (1 - exp(-(x - 0.8) / 0.2)), so highlights keep their detail and the
    // reference white comes out at 0.926 (level 247).
    static double hdrToneMapped(double candelas);

    // Converts `pixels` BGR pixels in place. Grey pictures come as BGR with equal
    // channels and may leave with unequal ones.
    void convert(std::uint8_t *bgr, qsizetype pixels) const;
    // Every pixel of a surface.
    void convert(Surface &surface) const;

    // Samples deeper than 8 bits converted before they are narrowed, so that
    // coarse steps (PQ's above all) do not show: prepares tables for `bits` bits
    // (9 to 16); false unless the conversion is one of code points on the table
    // path (embedded profiles are converted after narrowing).
    bool prepareDeep(int bits);
    // `pixels` pixels of R, G, B samples of the prepared depth, `step` samples from
    // one pixel to the next, into `bgr`.
    void convertDeep(const std::uint16_t *rgb, int step, qsizetype pixels, std::uint8_t *bgr) const;

    // Off for the whole process, for people who want the stored values
    // (quorvane-overlay --no-colour-management). On by default.
    static void setEnabled(bool enabled);
    static bool enabled();

    ~ColourProfile();
    ColourProfile(const ColourProfile &) = delete;
    ColourProfile &operator=(const ColourProfile &) = delete;

private:
    ColourProfile() = default;
    // The conversion from an lcms2 profile of the samples' colour space; `decoded`,
    // when given, is the profile's transfer to linear light evaluated exactly.
    static std::unique_ptr<ColourProfile> fromProfile(void *profile, bool grey,
                                                      double (*decoded)(double));
    void convertFast(std::uint8_t *bgr, qsizetype pixels) const;

    // Matrix/TRC at both ends: input curve tables to linear light, one 3 x 3 matrix,
    // one output table from linear light; within a level of lcms2's own result. The
    // curves and the matrix are one table per stored channel R, G, B: the value in
    // linear light times the matrix column it meets, so that a pixel is three rows
    // added (the fourth lane is zero).
    bool m_fast = false;
    alignas(16) std::array<std::array<std::array<float, 4>, 256>, 3> m_columns{};
    std::array<float, 9> m_matrix{};    // linear RGB in, linear sRGB out (deep samples)
    std::vector<std::uint8_t> m_encode; // linear sRGB, in LinearSteps, to 8 bits
    // Code points' transfer to linear light, kept for deeper tables, and those
    // tables once prepared.
    double (*m_decoded)(double) = nullptr;
    std::array<std::vector<float>, 3> m_deepLinear;
    // Anything else: lcms2's transform, BGR in and out.
    void *m_transform = nullptr;
    bool m_grey = false;

public:
    // Steps of linear light the output table resolves.
    static constexpr int LinearSteps = 1 << 14;
};
