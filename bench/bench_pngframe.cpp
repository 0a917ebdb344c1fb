// The cost and size of one kept frame at each libdeflate level, on a composite
// (bench/run-steps-bench.sh passes an output.bmp), against zlib's level 1 on the
// same Up-filtered rows, which libpng would use.
#include "platform/imageio/Picture.h"
#include "platform/imageio/PngWriter.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <libdeflate.h>
#include <vector>
#include <zlib.h>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_pngframe OUTPUT.BMP\n");
        return 2;
    }
    const Surface composite = Picture::Load(QString::fromLocal8Bit(argv[1]));
    const auto best = [](auto &&write) {
        qint64 fastest = -1;
        for (int round = 0; round < 3; ++round) {
            QElapsedTimer timer;
            timer.start();
            write();
            const qint64 ms = timer.elapsed();
            fastest = fastest < 0 ? ms : std::min(fastest, ms);
        }
        return fastest;
    };
    for (const int level : {1, 2, 3, 6}) {
        PngWriter writer(level);
        std::size_t bytes = 0;
        const qint64 ms = best([&] { bytes = writer.encode(composite).size(); });
        std::printf("libdeflate level %d: %lld ms, %.1f MB\n", level, static_cast<long long>(ms),
                    double(bytes) / 1e6);
    }
    // zlib level 1 on the same Up-filtered rows, as libpng would write them.
    PngWriter filtering(1);
    const std::vector<std::uint8_t> png = filtering.encode(composite);
    const std::size_t idat = 8 + 25 + 8;
    std::vector<std::uint8_t> rows((std::size_t(composite.width()) * 3 + 1) *
                                   std::size_t(composite.height()));
    libdeflate_decompressor *inflater = libdeflate_alloc_decompressor();
    const bool restored =
        libdeflate_zlib_decompress(inflater, png.data() + idat, png.size() - idat - 4 - 12,
                                   rows.data(), rows.size(), nullptr) == LIBDEFLATE_SUCCESS;
    libdeflate_free_decompressor(inflater);
    if (!restored)
        return 1;
    std::vector<std::uint8_t> out(compressBound(uLong(rows.size())));
    uLongf size = 0;
    const qint64 ms = best([&] {
        size = uLongf(out.size());
        compress2(out.data(), &size, rows.data(), uLong(rows.size()), 1);
    });
    std::printf("zlib level 1: %lld ms, %.1f MB\n", static_cast<long long>(ms), double(size) / 1e6);
    return 0;
}
