#pragma once

#include "platform/imageio/Surface.h"

#include <QSize>

#include <algorithm>
#include <cstdint>

// The rules every decoder follows when it turns samples into a surface's bytes, so
// that all formats give the same pixels for the same picture.
namespace PixelRules {

// A channel of a pixel with coverage a lying over white, as Surface::assignImage
// composites it.
inline std::uint8_t overWhite(unsigned channel, unsigned alpha)
{
    return std::uint8_t((channel * alpha + 255 * (255 - alpha) + 127) / 255);
}

// A sample of the given bit depth (1 to 16) rounded to the nearest 8-bit value.
inline std::uint8_t to8Bits(unsigned sample, int bits)
{
    const unsigned max = (1u << bits) - 1;
    return std::uint8_t((std::min(sample, max) * 255 + max / 2) / max);
}

// a x b bytes, held at 2^60 (more than any machine has) so that sums of a few such
// products cannot overflow either, whatever a header claims.
inline qint64 bytesTimes(qint64 a, qint64 b)
{
    constexpr qint64 Most = qint64(1) << 60;
    if (a <= 0 || b <= 0)
        return 0;
    return a > Most / b ? Most : a * b;
}

// Bytes a surface of this size holds.
inline qint64 surfaceBytes(QSize size)
{
    return Surface::strideFor(size.width()) * qint64(size.height());
}

} // namespace PixelRules
