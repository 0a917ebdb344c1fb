#pragma once

#include "platform/imageio/Surface.h"

#include <QString>

#include <cstdint>
#include <vector>

struct libdeflate_compressor;

// Writes surfaces as PNG files (8-bit RGB), fast enough to keep a picture of every
// step of a run: each row is filtered with PNG's Up filter and the whole image
// compressed in one piece by libdeflate. Its buffers are kept for the next picture,
// so a series of pictures of one size allocates once.
class PngWriter {
public:
    // level: libdeflate's compression level, 1 (fastest) to 12.
    explicit PngWriter(int level = DefaultLevel);
    ~PngWriter();
    PngWriter(const PngWriter &) = delete;
    PngWriter &operator=(const PngWriter &) = delete;

    // Level 1: measured in bench/run-steps-bench.sh against zlib and the higher levels.
    static constexpr int DefaultLevel = 1;

    // Writes a new file at path (an existing one is replaced). The empty text when it
    // is written whole; otherwise why not, and nothing is left at path.
    QString write(const Surface &surface, const QString &path);

    // The bytes of the PNG file, for tests and benchmarks.
    const std::vector<std::uint8_t> &encode(const Surface &surface);

private:
    libdeflate_compressor *m_compressor = nullptr;
    std::vector<std::uint8_t> m_filtered;
    std::vector<std::uint8_t> m_file;
};
