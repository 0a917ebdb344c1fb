#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// Pixel memory. Large blocks are asked of the system in huge pages where it has
// them: a picture's first write then takes a few hundred page faults, not thousands.
namespace PixelMemory {
void *allocate(std::size_t bytes);
void release(void *block, std::size_t bytes) noexcept;
} // namespace PixelMemory

// Leaves bytes uninitialised when a pixel block grows, so that a block a decoder is
// about to cover is not filled first.
template <class T> struct PixelAllocator {
    using value_type = T;
    PixelAllocator() = default;
    template <class U> PixelAllocator(const PixelAllocator<U> &) noexcept {}
    T *allocate(std::size_t n) { return static_cast<T *>(PixelMemory::allocate(n * sizeof(T))); }
    void deallocate(T *p, std::size_t n) noexcept { PixelMemory::release(p, n * sizeof(T)); }
    template <class U> void construct(U *p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <class U, class... Args> void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
    template <class U> friend bool operator==(const PixelAllocator &, const PixelAllocator<U> &)
    {
        return true;
    }
};

// A pixel surface that is never on screen: 8 bits a channel, kept in the layout a
// 24-bit Windows bitmap stores (blue, green, red; rows bottom-up, each padded to
// four bytes), so that saving it writes the pixel block as it stands.
// Colour values are red | green << 8 | blue << 16; a read outside gives -1.
class Surface {
public:
    static constexpr std::int32_t InvalidColour = -1;
    static constexpr std::int32_t White = 0xFFFFFF;

    Surface() = default;
    // A white surface of the given size.
    Surface(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool isNull() const { return m_width == 0 || m_height == 0; }

    // Bytes from one row to the next.
    qsizetype stride() const { return m_stride; }
    // Row y counted from the top; three bytes a pixel, blue first.
    std::uint8_t *scanLine(int y) { return m_bits.data() + (m_height - 1 - y) * m_stride; }
    const std::uint8_t *scanLine(int y) const
    {
        return m_bits.data() + (m_height - 1 - y) * m_stride;
    }
    // The whole pixel block in bitmap order (bottom row first).
    const std::uint8_t *bits() const { return m_bits.data(); }
    std::uint8_t *bits() { return m_bits.data(); }
    qsizetype byteCount() const { return static_cast<qsizetype>(m_bits.size()); }

    std::int32_t pixel(int x, int y) const;
    void setPixel(int x, int y, std::int32_t colour);

    // Takes a new size; what overlaps keeps its pixels, the rest is white.
    void resize(int width, int height);
    // Takes a new size for a writer that sets every pixel: the pixels are left
    // undefined, row padding is white as in every surface. The pixel block is
    // reused when it is large enough and not far too large.
    void resizeForOverwrite(int width, int height);
    // Fills every pixel with one colour value.
    void fill(std::int32_t colour);

    // Row stride of a 24-bit bitmap row of this width.
    static qsizetype strideFor(int width) { return (qsizetype(width) * 3 + 3) & ~qsizetype(3); }

    // Opaque copy of an image; transparent pixels lie over white.
    static Surface fromImage(const QImage &image);
    // The same, into this surface, reusing its pixel block where it can.
    void assignImage(const QImage &image);

    friend bool operator==(const Surface &a, const Surface &b)
    {
        return a.m_width == b.m_width && a.m_height == b.m_height && a.m_bits == b.m_bits;
    }

private:
    int m_width = 0;
    int m_height = 0;
    qsizetype m_stride = 0;
    std::vector<std::uint8_t, PixelAllocator<std::uint8_t>> m_bits;
};
