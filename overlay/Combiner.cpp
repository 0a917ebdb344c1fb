/*
 * Makes the combiners for the mean, lighten, darken and trails modes, hands the median to
 * MakeMedianCombiner, and holds the row kernels these combiners run. Each add walks the canvas
 * with overColumns, which cuts the columns into blocks, yields between blocks and moves bar2. For
 * every row of a block, the combiner's span takes from incomingRow the part of P2 that covers it
 * and treats the rest as white. Mean keeps running sums of its own across steps, while the
 * per-channel combiners keep nothing but P. AddAndDivide and FadeAndLighten run their AVX2 forms
 * only on x86-64 builds when ActiveBlendPath() is Avx2, and plain loops with the same rounding
 * otherwise.
 */
#include "overlay/Combiner.h"

#include "common/Failure.h"
#include "common/Indicators.h"
#include "common/Shell.h"
#include "overlay/BlendKernel.h"
#include "overlay/MedianRun.h"
#include "platform/imageio/Surface.h"

#include <algorithm>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// checkCanvas raises for a side above this, so for 32767 or more, the same bound BlendPictures
// states.
constexpr int MaxSide = 32766;
// As in the halving blend: columns go in blocks of about this many pixels, one
// yield a block.
constexpr long BlockPixels = 1L << 22;
// Sums of 8-bit values stay below 2^31 up to this many images.
constexpr std::uint32_t MaxMeanImages = 0x7FFFFFFFu / 255u;

// Only the base is checked: P2 may be larger, and incomingRow crops it to the canvas.
void checkCanvas(const Surface &P)
{
    if (P.width() > MaxSide || P.height() > MaxSide)
        Raise(Err::Overflow);
}

// The bytes of canvas row y, columns [x0, x1), that P2 covers: the rest is white.
struct Incoming {
    // Null with covered 0 when P2 reaches no part of the row; the kernels read bytes only below
    // covered.
    const std::uint8_t *bytes = nullptr;
    std::size_t covered = 0;
};

Incoming incomingRow(const Surface &P2, int y, int x0, int x1)
{
    // A row below P2, or a block that starts right of it, is all white.
    if (y >= P2.height() || x0 >= P2.width())
        return {};
    // covered counts bytes at three a pixel: with P2 100 pixels wide and the block [80, 120),
    // covered is (100 - 80) × 3 = 60 of the block's 120 bytes.
    const int to = std::min(x1, P2.width());
    return {P2.scanLine(y) + std::size_t(x0) * 3, std::size_t(to - x0) * 3};
}

// Runs span(x0, x1) over the canvas in blocks of columns, yielding once a block and
// moving bar2 once a column, as the halving blend does; the column just outside
// the canvas counts, so bar2 ends at 100. Sizes are read after each yield.
template <class Span>
void overColumns(const Surface &P, ProgressIndicator &bar2, Shell &shell, Span &&span)
{
    // x runs up to W inclusive. With W = 0 the single pass blends nothing and moves bar2 straight
    // to 100.
    int x = 0;
    while (x <= P.width()) {
        shell.yieldEvents();
        const int W = P.width();
        const int H = std::max(P.height(), 1);
        // The number of columns that makes a block of about BlockPixels pixels, and at least one
        // column.
        const long perBlock = std::max(1L, BlockPixels / H);
        const long left = long(W) + 1 - x;
        // The columns left are split into the fewest blocks of at most perBlock columns, as even
        // as can be. With W = 1000 and H = 10000, perBlock is 419, and the 1001 steps need 3
        // blocks: columns 0 to 333, 334 to 667 and 668 to 1000.
        const long blocks = (left + perBlock - 1) / perBlock;
        const int last = int(std::min<long>(W, x + (left + blocks - 1) / blocks - 1));
        // A block may reach column W, which lies outside the canvas, so the span stops at W; a
        // block made only of column W blends nothing.
        if (x < W)
            span(x, std::min(last + 1, W));
        for (int column = x; column <= last; ++column)
            bar2.setProgress(double(float(column + 1) / (float(W) + 1.0f) * 100.0f));
        x = last + 1;
    }
}

// Lighten, darken and trails: the result lives in P itself, one byte a channel.
class PerChannel : public Combiner {
public:
    enum Rule { Lighten, Darken, Trails };
    PerChannel(Rule rule, int fadePermille) : m_rule(rule), m_fadePermille(fadePermille) {}

    // Nothing to keep: the first image already is the result in P.
    void start(Surface &P) override { checkCanvas(P); }

    void add(Surface &P, const Surface &P2, ProgressIndicator &bar2, Shell &shell) override
    {
        // P.height() is read again in every block, so rows follow P as it stands after the latest
        // yield.
        overColumns(P, bar2, shell, [&](int x0, int x1) {
            const std::size_t n = std::size_t(x1 - x0) * 3;
            for (int y = 0; y < P.height(); ++y) {
                std::uint8_t *c = P.scanLine(y) + std::size_t(x0) * 3;
                const Incoming in = incomingRow(P2, y, x0, x1);
                switch (m_rule) {
                case Lighten:
                    lighten(c, in, n);
                    break;
                case Darken:
                    darken(c, in);
                    break;
                case Trails:
                    FadeAndLighten(c, in.bytes, in.covered, n, m_fadePermille);
                    break;
                }
            }
        });
    }

private:
    static void lighten(std::uint8_t *c, Incoming in, std::size_t n)
    {
        for (std::size_t i = 0; i < in.covered; ++i)
            c[i] = std::max(c[i], in.bytes[i]);
        // Uncovered channels meet white, and the larger of any value and 255 is 255.
        std::fill(c + in.covered, c + n, std::uint8_t(255));
    }
    // White darkens nothing.
    static void darken(std::uint8_t *c, Incoming in)
    {
        for (std::size_t i = 0; i < in.covered; ++i)
            c[i] = std::min(c[i], in.bytes[i]);
    }
    Rule m_rule;
    int m_fadePermille;
};

// Mean: the exact sums of every channel (canvas rows top-down, no padding),
// divided into P at each step. Two bytes a sum while they cannot overflow, four
// from then on.
class Mean : public Combiner {
public:
    void start(Surface &P) override
    {
        checkCanvas(P);
        m_width = P.width();
        m_height = P.height();
        const std::size_t rowValues = std::size_t(m_width) * 3;
        // One sum per channel of the canvas, with rows packed at width × 3; the first image's
        // bytes are the sums for a count of 1.
        m_narrow.resize(rowValues * std::size_t(m_height));
        for (int y = 0; y < m_height; ++y)
            std::copy_n(P.scanLine(y), rowValues, m_narrow.data() + rowValues * std::size_t(y));
        m_count = 1;
    }

    void add(Surface &P, const Surface &P2, ProgressIndicator &bar2, Shell &shell) override
    {
        // Checked before counting, so a raise leaves count and the sums as they were.
        if (m_count >= MaxMeanImages)
            Raise(Err::Overflow);
        const std::uint32_t count = ++m_count;
        // The switch comes as the 258th image is counted, before its values are added. The narrow
        // sums hold at most 257 × 255 = 65535, the most two bytes can hold, and one more image
        // could pass that. Emptying m_narrow is what sends every later step to m_wide.
        if (count > MaxNarrowMeanImages && !m_narrow.empty()) {
            m_wide.assign(m_narrow.begin(), m_narrow.end());
            m_narrow = {};
        }
        // The sums keep the layout start set up, whatever size P has now.
        const std::size_t rowValues = std::size_t(m_width) * 3;
        overColumns(P, bar2, shell, [&](int x0, int x1) {
            // A run started inside a yield may have given P another size.
            x1 = std::min(x1, m_width);
            if (x0 >= x1)
                return;
            const std::size_t n = std::size_t(x1 - x0) * 3;
            // Rows are cropped to both P and the sums, as the columns are above.
            const int rows = std::min(P.height(), m_height);
            for (int y = 0; y < rows; ++y) {
                const std::size_t at = rowValues * std::size_t(y) + std::size_t(x0) * 3;
                const Incoming in = incomingRow(P2, y, x0, x1);
                std::uint8_t *out = P.scanLine(y) + std::size_t(x0) * 3;
                if (m_narrow.empty())
                    AddAndDivide(out, m_wide.data() + at, in.bytes, in.covered, n, count);
                else
                    AddAndDivide(out, m_narrow.data() + at, in.bytes, in.covered, n, count);
            }
        });
    }

private:
    int m_width = 0, m_height = 0;
    std::uint32_t m_count = 0;
    std::vector<std::uint16_t, PixelAllocator<std::uint16_t>> m_narrow;
    std::vector<std::uint32_t, PixelAllocator<std::uint32_t>> m_wide;
};

} // namespace

// The mean and per-channel combiners already leave their result in P after each add, so they have
// nothing left to do here.
void Combiner::finish(Surface &, ProgressIndicator &, Shell &) {}

std::unique_ptr<Combiner> Combiner::make(const BlendChoice &choice, const QString &scratchFolder)
{
    switch (choice.mode) {
    case BlendMode::Halving:
        return nullptr;
    case BlendMode::Mean:
        return std::make_unique<Mean>();
    case BlendMode::Median:
        return MakeMedianCombiner(scratchFolder);
    case BlendMode::Lighten:
        // Lighten and darken never read the fade; 1000 would mean F = 1.
        return std::make_unique<PerChannel>(PerChannel::Lighten, 1000);
    case BlendMode::Darken:
        return std::make_unique<PerChannel>(PerChannel::Darken, 1000);
    case BlendMode::Trails:
        return std::make_unique<PerChannel>(PerChannel::Trails, choice.fadePermille);
    }
    // Reached only for a value outside the enumerators.
    return nullptr;
}

namespace {

// sum / m to the nearest, halves to even. The float estimate is within one of the
// floor, since the quotient is at most 255; the remainder corrects it.
inline std::uint8_t roundedQuotient(std::int32_t s, std::int32_t m, float inverse)
{
    // Truncates toward zero; the two branches below move q to the floor and r into [0, m).
    std::int32_t q = std::int32_t(float(s) * inverse);
    std::int32_t r = s - q * m;
    if (r < 0) {
        --q;
        r += m;
    } else if (r >= m) {
        ++q;
        r -= m;
    }
    const std::int32_t twice = 2 * r;
    // Round half to even. With s = 10 and m = 4: q = 2, r = 2 and 2r = m with q even, so the
    // result is 2. With s = 14: q = 3, r = 2 with q odd, so the result is 4.
    q += std::int32_t(twice > m || (twice == m && (q & 1)));
    return std::uint8_t(q);
}

void addAndDivideScalar(std::uint8_t *out, std::uint32_t *sums, const std::uint8_t *incoming,
                        std::size_t covered, std::size_t n, std::uint32_t count)
{
    const std::int32_t m = std::int32_t(count);
    const float inverse = 1.0f / float(count);
    for (std::size_t i = 0; i < n; ++i) {
        // incoming is read only below covered, so it may be null when covered is 0, as in the
        // white tail calls.
        sums[i] += i < covered ? incoming[i] : 255u;
        out[i] = roundedQuotient(std::int32_t(sums[i]), m, inverse);
    }
}

void addAndDivideScalar(std::uint8_t *out, std::uint16_t *sums, const std::uint8_t *incoming,
                        std::size_t covered, std::size_t n, std::uint32_t count)
{
    const std::int32_t m = std::int32_t(count);
    const float inverse = 1.0f / float(count);
    for (std::size_t i = 0; i < n; ++i) {
        // The sum fits 16 bits only while count is at most MaxNarrowMeanImages; Mean moves to the
        // wide sums past that.
        sums[i] = std::uint16_t(sums[i] + (i < covered ? incoming[i] : 255u));
        out[i] = roundedQuotient(std::int32_t(sums[i]), m, inverse);
    }
}

#if defined(__x86_64__)

// The broadcast operands of quotient8: 1/count, count, count - 1 for the upper check, and 1 for
// the parity test.
struct Divisor {
    __m256 inverse;
    __m256i m, mLess1, one;
};

__attribute__((target("avx2"))) inline __m256i quotient8(__m256i s, const Divisor &d)
{
    __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(s), d.inverse));
    __m256i r = _mm256_sub_epi32(s, _mm256_mullo_epi32(q, d.m));
    // quotient8 mirrors roundedQuotient lane by lane. A compare yields -1 in each true lane, so
    // adding the mask subtracts one and subtracting it adds one.
    const __m256i below = _mm256_cmpgt_epi32(_mm256_setzero_si256(), r);
    q = _mm256_add_epi32(q, below);
    r = _mm256_add_epi32(r, _mm256_and_si256(below, d.m));
    // Tests r > m - 1, as there is no greater-or-equal compare.
    const __m256i above = _mm256_cmpgt_epi32(r, d.mLess1);
    q = _mm256_sub_epi32(q, above);
    r = _mm256_sub_epi32(r, _mm256_and_si256(above, d.m));
    const __m256i twice = _mm256_add_epi32(r, r);
    const __m256i odd = _mm256_cmpeq_epi32(_mm256_and_si256(q, d.one), d.one);
    const __m256i up = _mm256_or_si256(_mm256_cmpgt_epi32(twice, d.m),
                                       _mm256_and_si256(_mm256_cmpeq_epi32(twice, d.m), odd));
    return _mm256_sub_epi32(q, up);
}

// 32 channels as four rows of eight 32-bit lanes, in order.
__attribute__((target("avx2"))) inline void widen32(__m256i bytes, __m256i (&lanes)[4])
{
    const __m128i low = _mm256_castsi256_si128(bytes);
    const __m128i high = _mm256_extracti128_si256(bytes, 1);
    lanes[0] = _mm256_cvtepu8_epi32(low);
    lanes[1] = _mm256_cvtepu8_epi32(_mm_srli_si128(low, 8));
    lanes[2] = _mm256_cvtepu8_epi32(high);
    lanes[3] = _mm256_cvtepu8_epi32(_mm_srli_si128(high, 8));
}

// The four rows back into 32 channels: the packs work within each half, the
// permutation puts the quarters in order.
__attribute__((target("avx2"))) inline __m256i narrow32(const __m256i (&lanes)[4])
{
    // The quotients are at most 255, so the saturating packs never clip. Each half ends up holding
    // lanes 0 to 3, then lanes 4 to 7, of rows 0, 1, 2 and 3 in turn.
    const __m256i packed = _mm256_packus_epi16(_mm256_packus_epi32(lanes[0], lanes[1]),
                                               _mm256_packus_epi32(lanes[2], lanes[3]));
    return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// 32 channels: sums += values, out = the rounded quotients, in one pass.
__attribute__((target("avx2"))) inline void addAndDivide32(std::uint8_t *out, std::uint32_t *sums,
                                                           __m256i values, const Divisor &d)
{
    __m256i v[4];
    widen32(values, v);
    __m256i q[4];
    for (int k = 0; k < 4; ++k) {
        // The unaligned loads and stores take sums and out at any alignment.
        auto *at = reinterpret_cast<__m256i *>(sums + 8 * k);
        const __m256i s = _mm256_add_epi32(_mm256_loadu_si256(at), v[k]);
        _mm256_storeu_si256(at, s);
        q[k] = quotient8(s, d);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), narrow32(q));
}

__attribute__((target("avx2"))) void addAndDivideAvx2(std::uint8_t *out, std::uint32_t *sums,
                                                      const std::uint8_t *incoming,
                                                      std::size_t covered, std::size_t n,
                                                      std::uint32_t count)
{
    const Divisor d{_mm256_set1_ps(1.0f / float(count)), _mm256_set1_epi32(std::int32_t(count)),
                    _mm256_set1_epi32(std::int32_t(count) - 1), _mm256_set1_epi32(1)};
    std::size_t i = 0;
    // Whole chunks of 32 incoming bytes go first.
    for (; i + 32 <= covered; i += 32)
        addAndDivide32(out + i, sums + i,
                       _mm256_loadu_si256(reinterpret_cast<const __m256i *>(incoming + i)), d);
    // The scalar loop takes the partial chunk of incoming bytes and pads with white up to the next
    // multiple of 32 (or to n), so the white loop starts on a chunk boundary. With covered = 70
    // and n = 200: vectors take 0 to 64, the scalar loop 64 to 96 (6 incoming, 26 white), vectors
    // take 96 to 192, and the scalar loop takes the last 8.
    const std::size_t rest = std::min(n, (covered + 31) / 32 * 32);
    addAndDivideScalar(out + i, sums + i, incoming + i, covered - i, rest - i, count);
    i = rest;
    // White needs no incoming bytes: every lane adds 255.
    const __m256i white = _mm256_set1_epi8(char(0xFF));
    for (; i + 32 <= n; i += 32)
        addAndDivide32(out + i, sums + i, white, d);
    addAndDivideScalar(out + i, sums + i, nullptr, 0, n - i, count);
}

// Sixteen sums of up to 16 bits divided by m <= MaxNarrowMeanImages, to the
// nearest, halves to even: the high half of s × floor(65536 / m) is the floor or
// one less, the remainder (below 2m, exact in 16 bits) corrects it.
struct NarrowDivisor {
    __m256i inverse, m, mLess1, one;
};

__attribute__((target("avx2"))) inline __m256i quotient16(__m256i s, const NarrowDivisor &d)
{
    // mulhi_epu16 reads the sums unsigned, since they can reach 65535. r, 2r and m stay far below
    // 32768, so the signed compares below are exact.
    __m256i q = _mm256_mulhi_epu16(s, d.inverse);
    __m256i r = _mm256_sub_epi16(s, _mm256_mullo_epi16(q, d.m));
    // No lane starts above the floor, so unlike quotient8 only the upward correction is needed.
    const __m256i above = _mm256_cmpgt_epi16(r, d.mLess1);
    q = _mm256_sub_epi16(q, above);
    r = _mm256_sub_epi16(r, _mm256_and_si256(above, d.m));
    const __m256i twice = _mm256_add_epi16(r, r);
    const __m256i odd = _mm256_cmpeq_epi16(_mm256_and_si256(q, d.one), d.one);
    const __m256i up = _mm256_or_si256(_mm256_cmpgt_epi16(twice, d.m),
                                       _mm256_and_si256(_mm256_cmpeq_epi16(twice, d.m), odd));
    return _mm256_sub_epi16(q, up);
}

// 32 channels as two rows of sixteen 16-bit lanes, in order, and back.
__attribute__((target("avx2"))) inline void widen16(__m256i bytes, __m256i (&lanes)[2])
{
    lanes[0] = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes));
    lanes[1] = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1));
}

__attribute__((target("avx2"))) inline __m256i narrow16(const __m256i (&lanes)[2])
{
    // packus works within each 128-bit half, leaving the 8-byte groups in the order 0, 2, 1, 3 of
    // the wanted result; 0xD8 picks quadwords 0, 2, 1, 3 to put them back in order.
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(lanes[0], lanes[1]), 0xD8);
}

__attribute__((target("avx2"))) inline void addAndDivide32(std::uint8_t *out, std::uint16_t *sums,
                                                           __m256i values, const NarrowDivisor &d)
{
    __m256i v[2];
    widen16(values, v);
    __m256i q[2];
    for (int k = 0; k < 2; ++k) {
        auto *at = reinterpret_cast<__m256i *>(sums + 16 * k);
        const __m256i s = _mm256_add_epi16(_mm256_loadu_si256(at), v[k]);
        _mm256_storeu_si256(at, s);
        q[k] = quotient16(s, d);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), narrow16(q));
}

__attribute__((target("avx2"))) void addAndDivideAvx2(std::uint8_t *out, std::uint16_t *sums,
                                                      const std::uint8_t *incoming,
                                                      std::size_t covered, std::size_t n,
                                                      std::uint32_t count)
{
    const NarrowDivisor d{
        _mm256_set1_epi16(std::int16_t(std::min<std::uint32_t>(65535, 65536 / count))),
        _mm256_set1_epi16(std::int16_t(count)), _mm256_set1_epi16(std::int16_t(count - 1)),
        _mm256_set1_epi16(1)};
    std::size_t i = 0;
    for (; i + 32 <= covered; i += 32)
        addAndDivide32(out + i, sums + i,
                       _mm256_loadu_si256(reinterpret_cast<const __m256i *>(incoming + i)), d);
    const std::size_t rest = std::min(n, (covered + 31) / 32 * 32);
    addAndDivideScalar(out + i, sums + i, incoming + i, covered - i, rest - i, count);
    i = rest;
    const __m256i white = _mm256_set1_epi8(char(0xFF));
    for (; i + 32 <= n; i += 32)
        addAndDivide32(out + i, sums + i, white, d);
    addAndDivideScalar(out + i, sums + i, nullptr, 0, n - i, count);
}

// round(F × c), F = q / 1000 < 1, for sixteen channels c: as the mean's quotient,
// the high half of c × floor(q × 65536 / 1000) is the floor or one less, and the
// remainder c × q - 1000 × that (below 2000) is exact in the low 16 bits.
struct Fade {
    __m256i scale, q, thousand, most, one;
};

__attribute__((target("avx2"))) inline __m256i faded16(__m256i c, const Fade &f)
{
    __m256i whole = _mm256_mulhi_epu16(c, f.scale);
    __m256i rest =
        _mm256_sub_epi16(_mm256_mullo_epi16(c, f.q), _mm256_mullo_epi16(whole, f.thousand));
    // f.most is 999: a rest of 1000 or more means whole came out one short.
    const __m256i above = _mm256_cmpgt_epi16(rest, f.most);
    whole = _mm256_sub_epi16(whole, above);
    rest = _mm256_sub_epi16(rest, _mm256_and_si256(above, f.thousand));
    const __m256i twice = _mm256_add_epi16(rest, rest);
    const __m256i odd = _mm256_cmpeq_epi16(_mm256_and_si256(whole, f.one), f.one);
    const __m256i up =
        _mm256_or_si256(_mm256_cmpgt_epi16(twice, f.thousand),
                        _mm256_and_si256(_mm256_cmpeq_epi16(twice, f.thousand), odd));
    return _mm256_sub_epi16(whole, up);
}

__attribute__((target("avx2"))) std::size_t fadeAndLightenAvx2(std::uint8_t *composite,
                                                               const std::uint8_t *incoming,
                                                               std::size_t covered,
                                                               int fadePermille)
{
    // F = 1 fades nothing: the lighten blend.
    const bool fades = fadePermille < 1000;
    // For fadePermille 1000 the scale wraps to 0, but fades is then false and faded16 never runs.
    // With F = 0.96 the scale is 62914, and c = 200 gives whole 191 and rest 192000 - 191000 =
    // 1000, above 999. whole then becomes 192 with rest 0, exactly 0.96 × 200.
    const Fade f{_mm256_set1_epi16(std::int16_t(std::uint16_t((fadePermille * 65536LL) / 1000))),
                 _mm256_set1_epi16(std::int16_t(fadePermille)), _mm256_set1_epi16(1000),
                 _mm256_set1_epi16(999), _mm256_set1_epi16(1)};
    std::size_t i = 0;
    // Only whole chunks of covered bytes are taken here; FadeAndLighten finishes the rest from the
    // returned index.
    for (; i + 32 <= covered; i += 32) {
        auto *at = reinterpret_cast<__m256i *>(composite + i);
        __m256i c = _mm256_loadu_si256(at);
        if (fades) {
            __m256i lanes[2];
            widen16(c, lanes);
            lanes[0] = faded16(lanes[0], f);
            lanes[1] = faded16(lanes[1], f);
            c = narrow16(lanes);
        }
        // max_epu8 keeps the brighter of the faded composite and the incoming byte.
        _mm256_storeu_si256(
            at, _mm256_max_epu8(
                    c, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(incoming + i))));
    }
    return i;
}

#endif

} // namespace

void FadeAndLighten(std::uint8_t *composite, const std::uint8_t *incoming, std::size_t covered,
                    std::size_t n, int fadePermille)
{
    std::size_t i = 0;
#if defined(__x86_64__)
    // The vector part returns how far it got, and the loop below starts there; on every other path
    // it starts at 0.
    if (ActiveBlendPath() == BlendPath::Avx2)
        i = fadeAndLightenAvx2(composite, incoming, covered, fadePermille);
#endif
    const unsigned q = unsigned(fadePermille);
    for (; i < covered; ++i) {
        const unsigned scaled = q * composite[i];
        const unsigned whole = scaled / 1000, rest = scaled % 1000;
        // Round half to even: q = 500 takes c = 201 to 100.5, giving 100, and c = 203 to 101.5,
        // giving 102. q = 1000 gives c back.
        const unsigned faded = whole + (rest > 500 || (rest == 500 && (whole & 1)));
        composite[i] = std::uint8_t(std::max(faded, unsigned(incoming[i])));
    }
    // Past P2 the composite becomes white, whatever the fade.
    std::fill(composite + covered, composite + n, std::uint8_t(255));
}

void AddAndDivide(std::uint8_t *out, std::uint16_t *sums, const std::uint8_t *incoming,
                  std::size_t covered, std::size_t n, std::uint32_t count)
{
#if defined(__x86_64__)
    // Only the Avx2 path has a vector form here; Scalar and Sse2 both run the plain loop.
    if (ActiveBlendPath() == BlendPath::Avx2) {
        addAndDivideAvx2(out, sums, incoming, covered, n, count);
        return;
    }
#endif
    addAndDivideScalar(out, sums, incoming, covered, n, count);
}

void AddAndDivide(std::uint8_t *out, std::uint32_t *sums, const std::uint8_t *incoming,
                  std::size_t covered, std::size_t n, std::uint32_t count)
{
#if defined(__x86_64__)
    if (ActiveBlendPath() == BlendPath::Avx2) {
        addAndDivideAvx2(out, sums, incoming, covered, n, count);
        return;
    }
#endif
    addAndDivideScalar(out, sums, incoming, covered, n, count);
}
