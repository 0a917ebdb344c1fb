#include "overlay/BlendKernel.h"

#include "common/Failure.h"
#include "platform/Indicators.h"
#include "platform/Shell.h"
#include "platform/Surface.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr int MaxCounter = 32767;
// Columns are blended in blocks of about this many pixels; a block takes a
// millisecond or two, well under the interval in which a yield may return at once.
constexpr long BlockPixels = 1L << 20;

// dst = average(a, b) byte by byte; a null source is white.
void averageSpan(std::uint8_t *dst, const std::uint8_t *a, const std::uint8_t *b, std::size_t n)
{
    if (a && b) {
        for (std::size_t i = 0; i < n; ++i)
            dst[i] = AverageChannel(a[i], b[i]);
    } else if (a || b) {
        const std::uint8_t *src = a ? a : b;
        for (std::size_t i = 0; i < n; ++i)
            dst[i] = AverageChannel(src[i], 255u);
    } else {
        std::fill_n(dst, n, std::uint8_t(255));
    }
}

// Blends columns [x0, x1) of rows [0, rows) into P3; everything outside a source is white.
void blendBlock(const Surface &P, const Surface &P2, Surface &P3, int x0, int x1, int rows)
{
    x1 = std::min(x1, P3.width());
    rows = std::min(rows, P3.height());
    if (x0 >= x1)
        return;
    // Column boundaries where a source starts or stops covering the row.
    int cuts[4] = {x0, std::clamp(P.width(), x0, x1), std::clamp(P2.width(), x0, x1), x1};
    std::sort(cuts + 1, cuts + 3);
    for (int y = 0; y < rows; ++y) {
        std::uint8_t *out = P3.scanLine(y);
        const std::uint8_t *base = y < P.height() ? P.scanLine(y) : nullptr;
        const std::uint8_t *incoming = y < P2.height() ? P2.scanLine(y) : nullptr;
        for (int c = 0; c < 3; ++c) {
            const int from = cuts[c];
            const int to = cuts[c + 1];
            if (from >= to)
                continue;
            const std::size_t offset = std::size_t(from) * 3;
            averageSpan(out + offset, base && from < P.width() ? base + offset : nullptr,
                        incoming && from < P2.width() ? incoming + offset : nullptr,
                        std::size_t(to - from) * 3);
        }
    }
}

} // namespace

ColorParts SplitColor(std::int32_t colour)
{
    // Arithmetic shifts floor towards minus infinity, as the division does.
    ColorParts parts;
    parts.red = std::int16_t(colour & 255);
    parts.green = std::int16_t((colour >> 8) & 255);
    parts.blue = std::int16_t((colour >> 16) & 255);
    return parts;
}

std::int32_t BlendColors(std::int32_t base, std::int32_t incoming)
{
    const ColorParts a = SplitColor(base);
    const ColorParts b = SplitColor(incoming);
    const std::int32_t red = AverageChannel(unsigned(a.red), unsigned(b.red));
    const std::int32_t green = AverageChannel(unsigned(a.green), unsigned(b.green));
    const std::int32_t blue = AverageChannel(unsigned(a.blue), unsigned(b.blue));
    return red + 256 * green + 65536 * blue;
}

void BlendPictures(const Surface &P, const Surface &P2, Surface &P3, ProgressIndicator &bar2,
                   Shell &shell)
{
    P3.resize(P.width(), P.height());
    if (P.width() > MaxCounter)
        Raise(Err::Overflow);
    const int W = P.width();

    int x = 0;
    while (x <= W) {
        shell.yieldEvents();
        // The surfaces may have changed while events ran; read the sizes again.
        const int H = P.height();
        if (H > MaxCounter)
            Raise(Err::Overflow);
        if (H == MaxCounter) {
            // The row counter passes its limit after this column's last row.
            blendBlock(P, P2, P3, x, x + 1, H);
            Raise(Err::Overflow);
        }
        const long perBlock = std::max(1L, BlockPixels / std::max(H, 1));
        const int last = int(std::min<long>(W, x + perBlock - 1));
        blendBlock(P, P2, P3, x, last + 1, H);
        for (int column = x; column <= last; ++column) {
            const float w = float(P.width());
            bar2.setProgress(double(float(column + 1) / (w + 1.0f) * 100.0f));
        }
        if (last == MaxCounter)
            Raise(Err::Overflow); // the column counter would pass its limit
        x = last + 1;
    }
}
