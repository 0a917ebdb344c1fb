#include "overlay/MedianRun.h"

#include "common/Failure.h"
#include "common/Indicators.h"
#include "common/Shell.h"
#include "overlay/BlendKernel.h"
#include "overlay/Combiner.h"
#include "platform/imageio/MemoryLedger.h"
#include "platform/imageio/Surface.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr int MaxSide = 32766;
// Rows go to the scratch file in writes of about this size.
constexpr std::size_t WriteChunk = std::size_t(4) << 20;
// Channels whose median is taken together: their counts and the values of every
// image stay in the cache.
constexpr std::size_t Lanes = 2048;

std::atomic<qint64> bandBudgetForTesting{0};

// An unnamed file: nothing of it is left on disk once it is closed, whatever ends
// the process. A failed write (a full disk) is a failed file access.
class ScratchFile {
public:
    explicit ScratchFile(const QString &folder)
    {
        for (const QString &where : {folder, QDir::tempPath()}) {
            if (where.isEmpty())
                continue;
            m_fd =
                ::open(QFile::encodeName(where).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
            if (m_fd >= 0)
                return;
        }
        Raise(Err::PathFileAccess);
    }
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;
    ~ScratchFile() { ::close(m_fd); }

    void write(const std::uint8_t *bytes, std::size_t size, qint64 offset)
    {
        while (size > 0) {
            const ssize_t written = ::pwrite(m_fd, bytes, size, off_t(offset));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                Raise(Err::PathFileAccess);
            bytes += written;
            size -= std::size_t(written);
            offset += written;
        }
    }

    void read(std::uint8_t *bytes, std::size_t size, qint64 offset)
    {
        while (size > 0) {
            const ssize_t got = ::pread(m_fd, bytes, size, off_t(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                Raise(Err::PathFileAccess);
            bytes += got;
            size -= std::size_t(got);
            offset += got;
        }
    }

private:
    int m_fd = -1;
};

// out[l] = the median of values[j][at + l] over the images j, for each lane l. The
// lower middle value is found bit by bit, highest first, as the largest t with at
// most k values below it; for an even count the next value up is the lower one
// again or the least value above it, and the two are averaged, halves to even.
template <class Count>
void medianLanesPortable(std::uint8_t *out, const std::uint8_t *const *values, std::size_t at,
                         int images, std::size_t lanes)
{
    const Count k = Count((images - 1) / 2);
    std::uint8_t low[Lanes] = {};
    std::uint8_t trial[Lanes];
    Count count[Lanes];
    for (unsigned bit = 128; bit != 0; bit >>= 1) {
        for (std::size_t l = 0; l < lanes; ++l) {
            trial[l] = std::uint8_t(low[l] | bit);
            count[l] = 0;
        }
        for (int j = 0; j < images; ++j) {
            const std::uint8_t *v = values[j] + at;
            for (std::size_t l = 0; l < lanes; ++l)
                count[l] = Count(count[l] + Count(v[l] < trial[l]));
        }
        for (std::size_t l = 0; l < lanes; ++l)
            low[l] = count[l] <= k ? trial[l] : low[l];
    }
    if (images % 2 == 1) {
        std::copy_n(low, lanes, out);
        return;
    }
    std::uint8_t above[Lanes];
    for (std::size_t l = 0; l < lanes; ++l) {
        above[l] = 255;
        count[l] = 0;
    }
    for (int j = 0; j < images; ++j) {
        const std::uint8_t *v = values[j] + at;
        for (std::size_t l = 0; l < lanes; ++l) {
            count[l] = Count(count[l] + Count(v[l] <= low[l]));
            above[l] = v[l] > low[l] ? std::min(above[l], v[l]) : above[l];
        }
    }
    for (std::size_t l = 0; l < lanes; ++l) {
        const std::uint8_t high = count[l] > Count(k + 1) ? low[l] : above[l];
        out[l] = AverageChannel(low[l], high);
    }
}

#if defined(__x86_64__)

// Up to MaxByteCounted images, 32 lanes at a time, the counts in bytes and in
// registers: the same search as above, with the values read from the cache.
constexpr int MaxByteCounted = 255;

__attribute__((target("avx2"))) void medianLanesAvx2(std::uint8_t *out,
                                                     const std::uint8_t *const *values,
                                                     std::size_t at, int images, std::size_t lanes)
{
    const int k = (images - 1) / 2;
    // At most k values below t is at least images - k values at t or above.
    const __m256i enoughAbove = _mm256_set1_epi8(char(images - k));
    const __m256i moreThanNext = _mm256_set1_epi8(char(k + 2));
    const __m256i one = _mm256_set1_epi8(1);
    std::size_t l = 0;
    for (; l + 32 <= lanes; l += 32) {
        const std::size_t from = at + l;
        __m256i low = _mm256_setzero_si256();
        for (int bit = 128; bit != 0; bit >>= 1) {
            const __m256i trial = _mm256_or_si256(low, _mm256_set1_epi8(char(bit)));
            __m256i atOrAbove = _mm256_setzero_si256();
            for (int j = 0; j < images; ++j) {
                const __m256i v =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i *>(values[j] + from));
                atOrAbove =
                    _mm256_sub_epi8(atOrAbove, _mm256_cmpeq_epi8(_mm256_max_epu8(v, trial), v));
            }
            const __m256i take =
                _mm256_cmpeq_epi8(_mm256_max_epu8(atOrAbove, enoughAbove), atOrAbove);
            low = _mm256_blendv_epi8(low, trial, take);
        }
        __m256i result = low;
        if (images % 2 == 0) {
            __m256i atOrBelow = _mm256_setzero_si256();
            __m256i above = _mm256_set1_epi8(char(0xFF));
            for (int j = 0; j < images; ++j) {
                const __m256i v =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i *>(values[j] + from));
                const __m256i notAbove = _mm256_cmpeq_epi8(_mm256_min_epu8(v, low), v);
                atOrBelow = _mm256_sub_epi8(atOrBelow, notAbove);
                above = _mm256_min_epu8(above, _mm256_or_si256(v, notAbove));
            }
            const __m256i again =
                _mm256_cmpeq_epi8(_mm256_max_epu8(atOrBelow, moreThanNext), atOrBelow);
            const __m256i high = _mm256_blendv_epi8(above, low, again);
            // The rounded-up average, less one where the sum was odd and that is odd.
            const __m256i up = _mm256_avg_epu8(low, high);
            const __m256i odd =
                _mm256_and_si256(_mm256_and_si256(_mm256_xor_si256(low, high), up), one);
            result = _mm256_sub_epi8(up, odd);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + l), result);
    }
    if (l < lanes)
        medianLanesPortable<std::uint16_t>(out + l, values, at + l, images, lanes - l);
}

#endif

} // namespace

void MedianChannels(std::uint8_t *out, const std::uint8_t *const *values, int images,
                    std::size_t lanes)
{
#if defined(__x86_64__)
    if (images <= MaxByteCounted && ActiveBlendPath() == BlendPath::Avx2) {
        medianLanesAvx2(out, values, 0, images, lanes);
        return;
    }
#endif
    for (std::size_t from = 0; from < lanes; from += Lanes) {
        const std::size_t n = std::min(Lanes, lanes - from);
        if (images <= 0xFFFF)
            medianLanesPortable<std::uint16_t>(out + from, values, from, images, n);
        else
            medianLanesPortable<std::uint32_t>(out + from, values, from, images, n);
    }
}

namespace {

class Median : public Combiner {
public:
    explicit Median(QString folder) : m_folder(std::move(folder)) {}

    void start(Surface &P) override
    {
        if (P.width() > MaxSide || P.height() > MaxSide)
            Raise(Err::Overflow);
        m_file = std::make_unique<ScratchFile>(m_folder);
        m_width = P.width();
        m_height = P.height();
        append(P, nullptr, nullptr);
    }

    void add(Surface &, const Surface &P2, ProgressIndicator &bar2, Shell &shell) override
    {
        append(P2, &bar2, &shell);
    }

    bool resultEachStep() const override { return false; }

    void finish(Surface &P, ProgressIndicator &bar2, Shell &shell) override
    {
        const std::size_t rowBytes = std::size_t(m_width) * 3;
        const int band = MedianBandRows(MemoryLedger::available(), m_images, m_width, m_height);
        std::vector<std::uint8_t, PixelAllocator<std::uint8_t>> rows(std::size_t(m_images) *
                                                                     std::size_t(band) * rowBytes);
        static const bool severalCores = std::thread::hardware_concurrency() > 1;
        for (int y0 = 0; y0 < m_height; y0 += band) {
            shell.yieldEvents();
            // A run started inside a yield may have given P another size.
            if (P.width() != m_width || P.height() != m_height)
                P.resize(m_width, m_height);
            const int height = std::min(band, m_height - y0);
            const std::size_t bandBytes = std::size_t(height) * rowBytes;
            for (int j = 0; j < m_images; ++j)
                m_file->read(rows.data() + std::size_t(j) * bandBytes, bandBytes,
                             frameOffset(j) + qint64(y0) * qint64(rowBytes));
            // The band's rows in two halves, the second on a helper thread where one
            // can be had: the search is all arithmetic on what the cache holds.
            const auto medians = [&](int from, int to) {
                std::vector<const std::uint8_t *> values(static_cast<std::size_t>(m_images));
                for (int r = from; r < to; ++r) {
                    for (int j = 0; j < m_images; ++j)
                        values[std::size_t(j)] =
                            rows.data() + std::size_t(j) * bandBytes + std::size_t(r) * rowBytes;
                    MedianChannels(P.scanLine(y0 + r), values.data(), m_images, rowBytes);
                }
            };
            const int half = severalCores ? height / 2 : height;
            std::optional<std::thread> helper;
            if (half < height) {
                try {
                    helper.emplace(medians, half, height);
                } catch (const std::system_error &) {
                }
            }
            medians(0, helper ? half : height);
            if (helper)
                helper->join();
            bar2.setProgress(double(y0 + height) / double(m_height) * 100.0);
        }
    }

private:
    qint64 frameOffset(int image) const
    {
        return qint64(image) * qint64(m_height) * qint64(m_width) * 3;
    }

    // Writes the canvas rows of source (white where it does not reach) as the next
    // image; an image whose write fails is not counted.
    void append(const Surface &source, ProgressIndicator *bar2, Shell *shell)
    {
        const std::size_t rowBytes = std::size_t(m_width) * 3;
        const int chunkRows = int(std::max<std::size_t>(1, WriteChunk / rowBytes));
        m_chunk.resize(std::size_t(std::min(chunkRows, m_height)) * rowBytes);
        for (int y0 = 0; y0 < m_height; y0 += chunkRows) {
            if (shell)
                shell->yieldEvents();
            const int height = std::min(chunkRows, m_height - y0);
            for (int r = 0; r < height; ++r) {
                std::uint8_t *row = m_chunk.data() + std::size_t(r) * rowBytes;
                const int y = y0 + r;
                std::size_t covered = 0;
                if (y < source.height() && source.width() > 0) {
                    covered = std::size_t(std::min(source.width(), m_width)) * 3;
                    std::copy_n(source.scanLine(y), covered, row);
                }
                std::fill(row + covered, row + rowBytes, std::uint8_t(255));
            }
            m_file->write(m_chunk.data(), std::size_t(height) * rowBytes,
                          frameOffset(m_images) + qint64(y0) * qint64(rowBytes));
            if (bar2)
                bar2->setProgress(double(y0 + height) / double(m_height) * 100.0);
        }
        ++m_images;
    }

    QString m_folder;
    std::unique_ptr<ScratchFile> m_file;
    int m_width = 0, m_height = 0;
    int m_images = 0;
    std::vector<std::uint8_t> m_chunk;
};

} // namespace

std::unique_ptr<Combiner> MakeMedianCombiner(const QString &scratchFolder)
{
    return std::make_unique<Median>(scratchFolder);
}

int MedianBandRows(qint64 available, qint64 images, int width, int height)
{
    const qint64 forTesting = bandBudgetForTesting.load(std::memory_order_relaxed);
    const qint64 budget = std::min(available / 4, forTesting > 0 ? forTesting : MedianBandBudget);
    const qint64 perRow = std::max<qint64>(1, images * qint64(width) * 3);
    return int(std::clamp<qint64>(budget / perRow, 1, std::max(height, 1)));
}

void SetMedianBandBudgetForTesting(qint64 bytes)
{
    bandBudgetForTesting.store(bytes, std::memory_order_relaxed);
}
