#include "platform/imageio/Surface.h"

#include "platform/imageio/MemoryLedger.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace PixelMemory {

namespace {
constexpr std::size_t HugePage = std::size_t(2) << 20;
// Below this a block is an ordinary allocation.
constexpr std::size_t LargeBlock = 2 * HugePage;
#if defined(__linux__)
// From this size on a block gets its pages mapped at once: it is filled or written
// whole right away, and on a virtual machine each page's own fault costs more than
// the mapping (the three surfaces of a window's picture boxes took 140 faults).
constexpr std::size_t MappedBlock = std::size_t(128) << 10;
constexpr std::size_t PageSize = 4096;

std::size_t mappedBytes(std::size_t bytes)
{
    return (bytes + PageSize - 1) & ~(PageSize - 1);
}
#endif
} // namespace

void *allocate(std::size_t bytes)
{
#if defined(__linux__)
    if (bytes >= MappedBlock && bytes < LargeBlock) {
        void *block = ::mmap(nullptr, mappedBytes(bytes), PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        return block;
    }
#endif
    if (bytes < LargeBlock)
        return ::operator new(bytes);
    const std::size_t rounded = (bytes + HugePage - 1) & ~(HugePage - 1);
    // A block the machine cannot give is refused here, before the system would
    // hand out pages it does not have.
    if (!MemoryLedger::takePixelBlock(qint64(rounded)))
        throw std::bad_alloc();
    void *block = std::aligned_alloc(HugePage, rounded);
    if (!block) {
        MemoryLedger::pixelBlockGiven(qint64(rounded));
        throw std::bad_alloc();
    }
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    ::madvise(block, rounded, MADV_HUGEPAGE); // only advice: without it, small pages
#endif
    return block;
}

void release(void *block, std::size_t bytes) noexcept
{
#if defined(__linux__)
    if (bytes >= MappedBlock && bytes < LargeBlock) {
        ::munmap(block, mappedBytes(bytes));
        return;
    }
#endif
    if (bytes < LargeBlock) {
        ::operator delete(block);
    } else {
        std::free(block);
        MemoryLedger::pixelBlockGiven(qint64((bytes + HugePage - 1) & ~(HugePage - 1)));
    }
}

} // namespace PixelMemory

Surface::Surface(int width, int height)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)), m_stride(strideFor(m_width)),
      m_bits(static_cast<size_t>(m_stride) * static_cast<size_t>(m_height), 0xFF)
{
}

std::int32_t Surface::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return InvalidColour;
    const std::uint8_t *p = scanLine(y) + qsizetype(x) * 3;
    return std::int32_t(p[2]) | std::int32_t(p[1]) << 8 | std::int32_t(p[0]) << 16;
}

void Surface::setPixel(int x, int y, std::int32_t colour)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    std::uint8_t *p = scanLine(y) + qsizetype(x) * 3;
    p[0] = std::uint8_t(colour >> 16);
    p[1] = std::uint8_t(colour >> 8);
    p[2] = std::uint8_t(colour);
}

void Surface::resize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == m_width && height == m_height)
        return;
    Surface resized(width, height);
    const int rows = std::min(height, m_height);
    const qsizetype bytes = qsizetype(std::min(width, m_width)) * 3;
    for (int y = 0; y < rows; ++y)
        std::memcpy(resized.scanLine(y), scanLine(y), size_t(bytes));
    *this = std::move(resized);
}

void Surface::resizeForOverwrite(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    const qsizetype stride = strideFor(width);
    const size_t bytes = size_t(stride) * size_t(height);
    // Growing in place would copy pixels that are about to be overwritten.
    if (bytes > m_bits.capacity() || bytes < m_bits.capacity() / 2) {
        m_bits.clear();
        m_bits.shrink_to_fit();
    }
    m_bits.resize(bytes);
    m_width = width;
    m_height = height;
    m_stride = stride;
    const qsizetype used = qsizetype(width) * 3;
    if (stride > used) {
        for (int y = 0; y < height; ++y)
            std::memset(m_bits.data() + y * stride + used, 0xFF, size_t(stride - used));
    }
}

void Surface::fill(std::int32_t colour)
{
    const std::uint8_t bgr[3] = {std::uint8_t(colour >> 16), std::uint8_t(colour >> 8),
                                 std::uint8_t(colour)};
    for (int y = 0; y < m_height; ++y) {
        std::uint8_t *row = scanLine(y);
        for (int x = 0; x < m_width; ++x)
            std::memcpy(row + qsizetype(x) * 3, bgr, 3);
    }
}
