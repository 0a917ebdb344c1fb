#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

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
    qsizetype byteCount() const { return static_cast<qsizetype>(m_bits.size()); }

    std::int32_t pixel(int x, int y) const;
    void setPixel(int x, int y, std::int32_t colour);

    // Takes a new size; what overlaps keeps its pixels, the rest is white.
    void resize(int width, int height);
    // Fills every pixel with one colour value.
    void fill(std::int32_t colour);

    // Row stride of a 24-bit bitmap row of this width.
    static qsizetype strideFor(int width) { return (qsizetype(width) * 3 + 3) & ~qsizetype(3); }

    QImage toImage() const;
    // Opaque copy of an image; transparent pixels lie over white.
    static Surface fromImage(const QImage &image);

    friend bool operator==(const Surface &a, const Surface &b)
    {
        return a.m_width == b.m_width && a.m_height == b.m_height && a.m_bits == b.m_bits;
    }

private:
    int m_width = 0;
    int m_height = 0;
    qsizetype m_stride = 0;
    std::vector<std::uint8_t> m_bits;
};
