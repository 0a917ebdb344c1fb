/*
 * Shrinks a surface into a bounded QImage for display. FittedSize picks the target size, and Make
 * samples the source at two points per target column and row, then averages the four samples for
 * each output pixel.
 */
#include "platform/imageio/Thumbnail.h"

#include <algorithm>
#include <vector>

namespace Thumbnail {

QSize FittedSize(QSize picture, QSize bound)
{
    if (picture.isEmpty() || bound.isEmpty())
        return {};
    if (picture.width() <= bound.width() && picture.height() <= bound.height())
        return picture;
    // Very thin pictures keep one pixel: 1000x1 into 100x100 scales to 100x0, which becomes 100x1.
    return picture.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage Make(const Surface &surface, QSize bound)
{
    const QSize size = FittedSize(QSize(surface.width(), surface.height()), bound);
    if (size.isEmpty())
        return {};
    const int W = size.width(), H = size.height();
    const qint64 sw = surface.width(), sh = surface.height();
    // Two sample columns (and rows) per target pixel, at a quarter and three
    // quarters of the source span it covers.
    const auto samples = [](qint64 source, int target) {
        std::vector<int> at(size_t(target) * 2);
        for (int t = 0; t < target; ++t) {
            // Integer spans tile the source without gaps. For source 10 and target 4, t=0 covers
            // 0..2 and samples 0 and 1, while t=1 covers 2..5 and samples 2 and 4. FittedSize
            // never enlarges, so each span has at least one pixel. A span of one gives two equal
            // samples.
            const qint64 from = source * t / target;
            const qint64 span = std::max<qint64>(1, source * (t + 1) / target - from);
            at[size_t(t) * 2] = int(from + span / 4);
            at[size_t(t) * 2 + 1] = int(from + (3 * span) / 4);
        }
        return at;
    };
    const std::vector<int> xs = samples(sw, W), ys = samples(sh, H);
    QImage image(W, H, QImage::Format_RGB888);
    for (int y = 0; y < H; ++y) {
        const std::uint8_t *rowA = surface.scanLine(ys[size_t(y) * 2]);
        const std::uint8_t *rowB = surface.scanLine(ys[size_t(y) * 2 + 1]);
        uchar *out = image.scanLine(y);
        for (int x = 0; x < W; ++x) {
            const qsizetype a = qsizetype(xs[size_t(x) * 2]) * 3;
            const qsizetype b = qsizetype(xs[size_t(x) * 2 + 1]) * 3;
            // The surface keeps blue, green, red; the image wants red first.
            for (int c = 0; c < 3; ++c) {
                const unsigned sum =
                    unsigned(rowA[a + c]) + rowA[b + c] + rowB[a + c] + rowB[b + c];
                // Adding 2 before dividing by 4 rounds to nearest. Channel c lands at 2-c, so the
                // blue byte (c=0) becomes the third output byte.
                out[x * 3 + 2 - c] = uchar((sum + 2) / 4);
            }
        }
    }
    return image;
}

} // namespace Thumbnail
