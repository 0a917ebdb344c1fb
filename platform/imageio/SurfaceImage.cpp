#include "platform/imageio/Surface.h"

#include <cstring>

// Apart from the rest of Surface: only what takes QImages needs Qt Gui, and the
// console program, which never does, is linked without it.

Surface Surface::fromImage(const QImage &image)
{
    Surface surface;
    surface.assignImage(image);
    return surface;
}

void Surface::assignImage(const QImage &image)
{
    if (image.isNull()) {
        *this = Surface(image.width(), image.height());
        return;
    }
    resizeForOverwrite(image.width(), image.height());
    if (!image.hasAlphaChannel()) {
        const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
        for (int y = 0; y < m_height; ++y)
            std::memcpy(scanLine(y), bgr.constScanLine(y), size_t(m_width) * 3);
        return;
    }
    // Transparency shows the white that lies behind the picture.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < m_height; ++y) {
        const auto *src = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        std::uint8_t *dst = scanLine(y);
        for (int x = 0; x < m_width; ++x, dst += 3) {
            const QRgb c = src[x];
            const int a = qAlpha(c);
            const auto over = [a](int channel) {
                return std::uint8_t((channel * a + 255 * (255 - a) + 127) / 255);
            };
            dst[0] = over(qBlue(c));
            dst[1] = over(qGreen(c));
            dst[2] = over(qRed(c));
        }
    }
}
