// make_bench_images FOLDER COUNT WIDTH HEIGHT [jpg|bmp|both]
// Writes COUNT deterministic photo-like pictures, photo01.jpg (quality 90) and/or
// photo01.bmp (24-bit), for the overlay benchmark.
#include "platform/imageio/BitmapEncoder.h"
#include "platform/imageio/Picture.h"
#include "platform/imageio/Surface.h"

#include <QCoreApplication>
#include <QDir>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace {

// Mixes a 32-bit value by alternating xor-shifts and multiplies, so neighbouring inputs such as
// consecutive pixel indices give unrelated outputs; being pure, the same input gives the same
// output, which keeps every picture reproducible.
std::uint32_t hash(std::uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    return v;
}

// Smooth light and colour, a few soft shapes and sensor-like grain.
Surface photoLike(int width, int height, int seed)
{
    Surface surface(width, height);
    // fx and fy turn a pixel coordinate into an angle so that one sine period spans the width or
    // the height; ph shifts the phases by seed so each picture's light falls differently.
    const double fx = 6.2831853 / width, fy = 6.2831853 / height;
    const double ph = seed * 0.7;
    struct Blob {
        double x, y, r;
        int c[3];
    };
    std::vector<Blob> blobs;
    // Each of the twelve blobs comes from one hash of seed*977+k: h%1000 places x, bits from 10
    // place y, bits from 20 set the radius, and the low three bytes give its colour. Example:
    // (h>>20)%100 = 30 gives r = (0.04 + 0.05) * width, so 90 pixels on a 1000-wide picture.
    for (int k = 0; k < 12; ++k) {
        const std::uint32_t h = hash(std::uint32_t(seed * 977 + k));
        blobs.push_back({double(h % 1000) / 1000 * width,
                         double((h >> 10) % 1000) / 1000 * height,
                         (0.04 + double((h >> 20) % 100) / 600) * width,
                         {int(h & 255), int((h >> 8) & 255), int((h >> 16) & 255)}});
    }
    // The column shade depends only on x and the channel, so it is computed once per column and
    // reused on every row instead of calling sin per pixel.
    std::vector<double> colShade(size_t(width) * 3);
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c)
            colShade[size_t(x) * 3 + size_t(c)] = 60 * std::sin(x * fx * (1.5 + c * 0.4) + ph + c);
    for (int y = 0; y < height; ++y) {
        std::uint8_t *row = surface.scanLine(y);
        double rowShade[3];
        // Row shade 110±50 plus column shade ±60 keeps the base between 0 and 220 before blobs and
        // grain are added.
        for (int c = 0; c < 3; ++c)
            rowShade[c] = 110 + 50 * std::cos(y * fy * (1.2 + c * 0.3) - ph * 1.3 + c);
        for (int x = 0; x < width; ++x) {
            double v[3];
            for (int c = 0; c < 3; ++c)
                v[c] = rowShade[c] + colShade[size_t(x) * 3 + size_t(c)];
            for (const Blob &b : blobs) {
                const double dx = x - b.x, dy = y - b.y, d2 = dx * dx + dy * dy;
                // Inside a blob the weight falls from 1 at its centre to 0 at its rim and blends
                // in up to 80% of its colour: at half the radius d2 = r²/4, w = 0.75, so 60% blob
                // colour. Blobs apply in order, later ones over earlier.
                if (d2 < b.r * b.r) {
                    const double w = 1 - d2 / (b.r * b.r);
                    for (int c = 0; c < 3; ++c)
                        v[c] = v[c] * (1 - w * 0.8) + b.c[c] * w * 0.8;
                }
            }
            const std::uint32_t n = hash(std::uint32_t(y * width + x) ^ std::uint32_t(seed << 24));
            // The low 4 bits give grain from -8 to 7, times 1.2, added equally to all three
            // channels.
            const double grain = double(int(n & 15) - 8) * 1.2;
            for (int c = 0; c < 3; ++c) {
                // Bits 8-10, 12-14 and 16-18 give each channel its own offset from -4 to 3.
                const double chroma = double(int((n >> (8 + 4 * c)) & 7) - 4);
                const int value = int(std::lround(v[c] + grain + chroma));
                // c = 0 (red) lands on byte 2; the clamp absorbs overshoot from blobs and noise.
                row[x * 3 + 2 - c] = std::uint8_t(std::clamp(value, 0, 255)); // BGR
            }
        }
    }
    return surface;
}

bool writeJpeg(const Surface &surface, const QString &path)
{
    // fopen needs the path in the local 8-bit form that QFile::encodeName produces.
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = JDIMENSION(surface.width());
    cinfo.image_height = JDIMENSION(surface.height());
    cinfo.input_components = 3;
    // JCS_EXT_BGR lets libjpeg-turbo read the surface's BGR rows as they are stored, with no swap.
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // next_scanline advances as libjpeg takes each row, so this loop hands over rows one at a
    // time, top to bottom.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(surface.scanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The result rests on fclose, so a failed flush of buffered data also counts as failure.
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: make_bench_images FOLDER COUNT WIDTH HEIGHT [jpg|bmp|both]\n");
        return 2;
    }
    const QDir folder(args[1]);
    // toInt gives 0 for text that is no number, so a bad COUNT writes no picture.
    const int count = args[2].toInt(), width = args[3].toInt(), height = args[4].toInt();
    // Any value other than "jpg" or "bmp" writes both, since the tests below are "not bmp" and
    // "not jpg".
    const QString kinds = args.size() > 5 ? args[5] : QStringLiteral("both");
    QDir().mkpath(folder.path());
    for (int i = 1; i <= count; ++i) {
        const Surface surface = photoLike(width, height, i);
        // The index, also the seed, is padded to two digits: 7 gives photo07, 123 gives photo123.
        const QString stem = folder.filePath(QStringLiteral("photo%1").arg(i, 2, 10, QChar('0')));
        if (kinds != QLatin1String("bmp") && !writeJpeg(surface, stem + QStringLiteral(".jpg")))
            return 1;
        if (kinds != QLatin1String("jpg"))
            BitmapEncoder::Save(surface, stem + QStringLiteral(".bmp"));
    }
    return 0;
}
