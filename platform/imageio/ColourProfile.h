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

    // Converts `pixels` BGR pixels in place. Grey pictures come as BGR with equal
    // channels and may leave with unequal ones.
    void convert(std::uint8_t *bgr, qsizetype pixels) const;
    // Every pixel of a surface.
    void convert(Surface &surface) const;

    // Off for the whole process, for people who want the stored values
    // (quorvane-overlay --no-colour-management). On by default.
    static void setEnabled(bool enabled);
    static bool enabled();

    ~ColourProfile();
    ColourProfile(const ColourProfile &) = delete;
    ColourProfile &operator=(const ColourProfile &) = delete;

private:
    ColourProfile() = default;
    void convertFast(std::uint8_t *bgr, qsizetype pixels) const;

    // Matrix/TRC at both ends: input curve tables to linear light, one 3 x 3 matrix,
    // one output table from linear light; within a level of lcms2's own result. The
    // curves and the matrix are one table per stored channel R, G, B: the value in
    // linear light times the matrix column it meets, so that a pixel is three rows
    // added (the fourth lane is zero).
    bool m_fast = false;
    alignas(16) std::array<std::array<std::array<float, 4>, 256>, 3> m_columns{};
    std::vector<std::uint8_t> m_encode; // linear sRGB, in LinearSteps, to 8 bits
    // Anything else: lcms2's transform, BGR in and out.
    void *m_transform = nullptr;
    bool m_grey = false;

public:
    // Steps of linear light the output table resolves.
    static constexpr int LinearSteps = 1 << 14;
};
