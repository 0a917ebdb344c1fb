#include "overlay/BlendKernel.h"

#include "common/Failure.h"
#include "common/Indicators.h"
#include "common/Shell.h"
#include "platform/imageio/Surface.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr int MaxCounter = 32767;
// Columns are blended in blocks of about this many pixels (a third of a 12-megapixel
// canvas): a block takes about two milliseconds, under the interval in which a yield
// may return at once, and its rows are long enough to stream through memory.
constexpr long BlockPixels = 1L << 22;
// Blocks of at least this many pixels are shared with a helper thread, in runs of
// rows of about RunPixels, and at least MinRuns of them, so that the two threads
// end close together. Below it the hand-over costs more than it saves.
constexpr long SharedBlockPixels = 1L << 19;
constexpr long RunPixels = 1L << 17;
constexpr long MinRuns = 8;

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

// Where one block's rows are read and written, as plain memory, so that the helper
// thread never touches a surface. Rows lie bottom-up: row y is y strides below row 0.
struct BlockRows {
    std::uint8_t *out = nullptr;            // row 0 of P3
    const std::uint8_t *base = nullptr;     // row 0 of P, or null when P has no rows
    const std::uint8_t *incoming = nullptr; // row 0 of P2, or null when P2 has no rows
    std::ptrdiff_t outStride = 0, baseStride = 0, incomingStride = 0;
    int baseWidth = 0, baseHeight = 0, incomingWidth = 0, incomingHeight = 0;
    // Column boundaries where a source starts or stops covering the row.
    int cuts[4] = {};
    const Averagers *averagers = nullptr;
    int rows = 0;
    // The rows go out in runs of this many, counted from the bottom row up.
    int runRows = 1;

    int runs() const { return (rows + runRows - 1) / runRows; }
};

// Blends the rows of run k, bottom row first: that walks each strip upwards through
// memory.
void blendRun(const BlockRows &b, int k)
{
    const int end = b.rows - k * b.runRows;
    const int first = std::max(0, end - b.runRows);
    for (int y = end - 1; y >= first; --y) {
        std::uint8_t *out = b.out - y * b.outStride;
        const std::uint8_t *base = y < b.baseHeight ? b.base - y * b.baseStride : nullptr;
        const std::uint8_t *incoming =
            y < b.incomingHeight ? b.incoming - y * b.incomingStride : nullptr;
        for (int c = 0; c < 3; ++c) {
            const int from = b.cuts[c];
            const int to = b.cuts[c + 1];
            if (from >= to)
                continue;
            const std::size_t offset = std::size_t(from) * 3;
            averageSpan(*b.averagers, out + offset,
                        base && from < b.baseWidth ? base + offset : nullptr,
                        incoming && from < b.incomingWidth ? incoming + offset : nullptr,
                        std::size_t(to - from) * 3);
        }
    }
}

// A second thread that blends runs of rows of large blocks alongside the calling
// thread, which claims runs too: when the helper is slow to start (the cores busy
// decoding), the caller simply does more of them. It touches nothing but the rows'
// memory; it is started once, at the first large block, and joined when the
// process ends.
class RowHelper {
public:
    RowHelper() : m_thread([this] { serve(); }) {}
    RowHelper(const RowHelper &) = delete;
    RowHelper &operator=(const RowHelper &) = delete;
    ~RowHelper()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    // Null when no thread could be had.
    static RowHelper *instance()
    {
        static const std::unique_ptr<RowHelper> helper = []() -> std::unique_ptr<RowHelper> {
            try {
                return std::make_unique<RowHelper>();
            } catch (const std::exception &) {
                return nullptr;
            }
        }();
        return helper.get();
    }

    // Blends every run of the block on this thread and the helper; on return every
    // row is written and visible to this thread. Another caller blending at the same
    // moment has its block blended on its own thread.
    void blend(const BlockRows &block)
    {
        const std::unique_lock caller(m_caller, std::try_to_lock);
        if (!caller.owns_lock()) {
            for (int k = 0; k < block.runs(); ++k)
                blendRun(block, k);
            block.averagers->fence();
            return;
        }
        const bool alternate = alternateForTesting().load(std::memory_order_relaxed);
        {
            const std::lock_guard lock(m_mutex);
            m_block = block;
            m_alternate = alternate;
            m_next.store(0, std::memory_order_relaxed);
            m_open = true;
            ++m_posted;
        }
        m_wake.notify_one();
        takeRuns(block, alternate, 0);
        block.averagers->fence();
        std::unique_lock lock(m_mutex);
        if (alternate)
            m_done.wait(lock, [this] { return m_finished == m_posted; });
        // Closed, the block takes no new helper; one that joined finishes its runs.
        m_open = false;
        m_done.wait(lock, [this] { return !m_busy; });
    }

    static std::atomic<bool> &alternateForTesting()
    {
        static std::atomic<bool> alternate{false};
        return alternate;
    }

private:
    // Claims runs until none is left; alternating, this thread takes every other
    // run from `first` on, so that both threads always share the block.
    void takeRuns(const BlockRows &block, bool alternate, int first)
    {
        const int runs = block.runs();
        if (alternate) {
            for (int k = first; k < runs; k += 2)
                blendRun(block, k);
            return;
        }
        for (int k = m_next.fetch_add(1, std::memory_order_relaxed); k < runs;
             k = m_next.fetch_add(1, std::memory_order_relaxed))
            blendRun(block, k);
    }

    void serve()
    {
        std::uint64_t seen = 0;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || (m_open && m_posted != seen); });
            if (m_stop)
                return;
            seen = m_posted;
            const BlockRows block = m_block;
            const bool alternate = m_alternate;
            m_busy = true;
            lock.unlock();
            takeRuns(block, alternate, 1);
            // Streamed stores are ordered before the hand-back by this thread's own fence.
            block.averagers->fence();
            lock.lock();
            m_busy = false;
            m_finished = seen;
            m_done.notify_one();
        }
    }

    std::mutex m_caller;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    // Guarded by m_mutex.
    BlockRows m_block;
    bool m_alternate = false;
    bool m_open = false;
    bool m_busy = false;
    bool m_stop = false;
    std::uint64_t m_posted = 0;
    std::uint64_t m_finished = 0;
    // The next run to claim.
    std::atomic<int> m_next{0};
    std::thread m_thread; // last: started once every member above exists
};

// Blends columns [x0, x1) of rows [0, rows) into P3; everything outside a source is white.
void blendBlock(const Surface &P, const Surface &P2, Surface &P3, int x0, int x1, int rows)
{
    x1 = std::min(x1, P3.width());
    rows = std::min(rows, P3.height());
    if (x0 >= x1 || rows <= 0)
        return;
    BlockRows block;
    // P3 first: it may be P itself.
    block.out = P3.scanLine(0);
    block.outStride = P3.stride();
    if (P.height() > 0)
        block.base = P.scanLine(0);
    block.baseStride = P.stride();
    block.baseWidth = P.width();
    block.baseHeight = P.height();
    if (P2.height() > 0)
        block.incoming = P2.scanLine(0);
    block.incomingStride = P2.stride();
    block.incomingWidth = P2.width();
    block.incomingHeight = P2.height();
    block.cuts[0] = x0;
    block.cuts[1] = std::clamp(P.width(), x0, x1);
    block.cuts[2] = std::clamp(P2.width(), x0, x1);
    block.cuts[3] = x1;
    std::sort(block.cuts + 1, block.cuts + 3);
    block.averagers = &averagersFor(activePath().load(std::memory_order_relaxed));
    block.rows = rows;

    const long pixels = long(x1 - x0) * rows;
    static const bool severalCores = std::thread::hardware_concurrency() > 1;
    RowHelper *helper =
        pixels >= SharedBlockPixels && (severalCores || RowHelper::alternateForTesting().load())
            ? RowHelper::instance()
            : nullptr;
    if (!helper) {
        block.runRows = rows;
        blendRun(block, 0);
        block.averagers->fence();
        return;
    }
    const long runs = std::max(MinRuns, pixels / RunPixels);
    block.runRows = int(std::max(1L, (rows + runs - 1) / runs));
    helper->blend(block);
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

bool ShareBlendRowsInTurnForTesting(bool on)
{
    RowHelper::alternateForTesting().store(on, std::memory_order_relaxed);
    return !on || RowHelper::instance() != nullptr;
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
