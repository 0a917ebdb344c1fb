#include "overlay/BlendKernel.h"

#include "common/Failure.h"
#include "common/Indicators.h"
#include "common/Shell.h"
#include "platform/imageio/Surface.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr int MaxCounter = 32767;
// Columns are blended in blocks of about this many pixels (a third of a 12-megapixel
// canvas): a block takes about two milliseconds, under the interval in which a yield
// may return at once, and its rows are long enough to stream through memory.
constexpr long BlockPixels = 1L << 22;

// dst = the channel average of a and b, byte by byte (of a and white below).
void averageScalar(std::uint8_t *dst, const std::uint8_t *a, const std::uint8_t *b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = AverageChannel(a[i], b[i]);
}

void averageWhiteScalar(std::uint8_t *dst, const std::uint8_t *a, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = AverageChannel(a[i], 255u);
}

void noFence() {}

#if defined(__x86_64__)

// Spans at least this long are written past the cache when the output is a
// surface of its own: it is not read again soon, and it saves reading each line
// before it is written. Shorter spans would leave partly filled write-combining
// lines.
constexpr std::size_t StreamingSpan = 3072;

// The channel average with ties to the even neighbour, many bytes at a time: the
// rounded-up average, less one where the sum was odd and that value is odd.
inline __m128i average16(__m128i a, __m128i b)
{
    const __m128i up = _mm_avg_epu8(a, b);
    const __m128i odd = _mm_and_si128(_mm_and_si128(_mm_xor_si128(a, b), up), _mm_set1_epi8(1));
    return _mm_sub_epi8(up, odd);
}

void averageSse2(std::uint8_t *dst, const std::uint8_t *a, const std::uint8_t *b, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), average16(va, vb));
    }
    averageScalar(dst + i, a + i, b + i, n - i);
}

void averageWhiteSse2(std::uint8_t *dst, const std::uint8_t *a, std::size_t n)
{
    const __m128i white = _mm_set1_epi8(char(0xFF));
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), average16(va, white));
    }
    averageWhiteScalar(dst + i, a + i, n - i);
}

void storeFence()
{
    _mm_sfence();
}

__attribute__((target("avx2"))) inline __m256i average32(__m256i a, __m256i b)
{
    const __m256i up = _mm256_avg_epu8(a, b);
    const __m256i odd =
        _mm256_and_si256(_mm256_and_si256(_mm256_xor_si256(a, b), up), _mm256_set1_epi8(1));
    return _mm256_sub_epi8(up, odd);
}

__attribute__((target("avx2"))) void averageAvx2(std::uint8_t *dst, const std::uint8_t *a,
                                                 const std::uint8_t *b, std::size_t n)
{
    std::size_t i = 0;
    // In place the line was just read into the cache: writing it there is cheaper.
    if (n >= StreamingSpan && dst != a && dst != b) {
        const std::size_t head = (32 - reinterpret_cast<std::uintptr_t>(dst) % 32) % 32;
        averageScalar(dst, a, b, head);
        for (i = head; i + 32 <= n; i += 32) {
            const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + i));
            const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + i));
            _mm256_stream_si256(reinterpret_cast<__m256i *>(dst + i), average32(va, vb));
        }
    } else {
        for (; i + 32 <= n; i += 32) {
            const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + i));
            const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + i));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i), average32(va, vb));
        }
    }
    averageScalar(dst + i, a + i, b + i, n - i);
}

__attribute__((target("avx2"))) void averageWhiteAvx2(std::uint8_t *dst, const std::uint8_t *a,
                                                      std::size_t n)
{
    const __m256i white = _mm256_set1_epi8(char(0xFF));
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i), average32(va, white));
    }
    averageWhiteScalar(dst + i, a + i, n - i);
}

#endif

struct Averagers {
    void (*both)(std::uint8_t *, const std::uint8_t *, const std::uint8_t *, std::size_t);
    void (*white)(std::uint8_t *, const std::uint8_t *, std::size_t);
    // Orders streamed stores before anything later.
    void (*fence)();
};

const Averagers &averagersFor(BlendPath path)
{
    static const Averagers scalar{averageScalar, averageWhiteScalar, noFence};
#if defined(__x86_64__)
    static const Averagers sse2{averageSse2, averageWhiteSse2, noFence};
    static const Averagers avx2{averageAvx2, averageWhiteAvx2, storeFence};
    switch (path) {
    case BlendPath::Avx2:
        return avx2;
    case BlendPath::Sse2:
        return sse2;
    case BlendPath::Scalar:
        break;
    }
#else
    (void)path;
#endif
    return scalar;
}

// The widest form this processor runs.
BlendPath widestPath()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return BlendPath::Avx2;
    return BlendPath::Sse2;
#else
    return BlendPath::Scalar;
#endif
}

// The path in use: the widest, chosen once, unless a test forced another.
std::atomic<BlendPath> &activePath()
{
    static std::atomic<BlendPath> path{widestPath()};
    return path;
}

// dst = average(a, b) byte by byte; a null source is white.
void averageSpan(const Averagers &averagers, std::uint8_t *dst, const std::uint8_t *a,
                 const std::uint8_t *b, std::size_t n)
{
    if (a && b)
        averagers.both(dst, a, b, n);
    else if (a || b)
        averagers.white(dst, a ? a : b, n);
    else
        std::fill_n(dst, n, std::uint8_t(255));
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
    const Averagers &averagers = averagersFor(activePath().load(std::memory_order_relaxed));
    // Bottom row first: that walks each strip upwards through memory.
    for (int y = rows - 1; y >= 0; --y) {
        std::uint8_t *out = P3.scanLine(y);
        const std::uint8_t *base = y < P.height() ? P.scanLine(y) : nullptr;
        const std::uint8_t *incoming = y < P2.height() ? P2.scanLine(y) : nullptr;
        for (int c = 0; c < 3; ++c) {
            const int from = cuts[c];
            const int to = cuts[c + 1];
            if (from >= to)
                continue;
            const std::size_t offset = std::size_t(from) * 3;
            averageSpan(averagers, out + offset, base && from < P.width() ? base + offset : nullptr,
                        incoming && from < P2.width() ? incoming + offset : nullptr,
                        std::size_t(to - from) * 3);
        }
    }
    averagers.fence();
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

bool BlendPathAvailable(BlendPath path)
{
    return path <= widestPath();
}

BlendPath ActiveBlendPath()
{
    return activePath().load(std::memory_order_relaxed);
}

BlendPath ForceBlendPathForTesting(BlendPath path)
{
    if (!BlendPathAvailable(path))
        path = widestPath();
    return activePath().exchange(path, std::memory_order_relaxed);
}

bool BlendSetsEveryPixel(const Surface &P)
{
    // A wider canvas fails before the first column, a taller one after it; at
    // exactly the width limit the failure comes only after the last pixel.
    return P.width() <= MaxCounter && P.height() < MaxCounter;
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
        // The columns left are shared evenly among the blocks they need, so that no
        // block is left with rows too short to stream.
        const long perBlock = std::max(1L, BlockPixels / std::max(H, 1));
        const long left = long(W) + 1 - x;
        const long blocks = (left + perBlock - 1) / perBlock;
        const int last = int(std::min<long>(W, x + (left + blocks - 1) / blocks - 1));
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
