/*
 * Encodes a surface as an 8-bit RGB PNG and writes it to disk. encode filters every row into
 * m_filtered, then builds the file in m_file: the signature, then IHDR, then a single IDAT
 * compressed by the libdeflate compressor made in the constructor, then IEND. write calls encode,
 * then writes the bytes with POSIX calls. It returns the system's error text, or the empty text on
 * success. Both buffers are members and survive between calls, so the returned reference stays
 * valid only until the next encode.
 */
#include "platform/imageio/PngWriter.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>

namespace {

// PNG stores lengths, sizes and check sums most significant byte first.
void putBigEndian(std::uint8_t *at, std::uint32_t value)
{
    at[0] = std::uint8_t(value >> 24);
    at[1] = std::uint8_t(value >> 16);
    at[2] = std::uint8_t(value >> 8);
    at[3] = std::uint8_t(value);
}

// Appends a chunk whose data the caller has already put after room for the length
// and type: fills those in and appends the check sum.
void closeChunk(std::vector<std::uint8_t> &file, std::size_t start, const char *type)
{
    // The length excludes the 8 bytes of length and type, and the CRC covers type plus data, hence
    // start + 4 and length + 4; for IEND, which has no data, length is 0 and the CRC covers just
    // the 4 type bytes.
    const std::size_t length = file.size() - start - 8;
    putBigEndian(file.data() + start, std::uint32_t(length));
    std::memcpy(file.data() + start + 4, type, 4);
    const std::uint32_t crc = libdeflate_crc32(0, file.data() + start + 4, length + 4);
    const std::size_t end = file.size();
    file.resize(end + 4);
    putBigEndian(file.data() + end, crc);
}

} // namespace

PngWriter::PngWriter(int level) : m_compressor(libdeflate_alloc_compressor(level)) {}

PngWriter::~PngWriter()
{
    libdeflate_free_compressor(m_compressor);
}

const std::vector<std::uint8_t> &PngWriter::encode(const Surface &surface)
{
    const int width = surface.width();
    const int height = surface.height();
    const std::size_t rowBytes = std::size_t(width) * 3;
    // Each row gains one filter-type byte in front: a 10-pixel-wide surface gives 30 + 1 = 31
    // bytes a row, and row padding is never copied.
    m_filtered.resize((rowBytes + 1) * std::size_t(height));
    // Up: each byte less the one above it, the top row as it is; blue and red swapped
    // on the way, as the surface keeps them in the bitmap's order.
    std::uint8_t *out = m_filtered.data();
    const std::uint8_t *above = nullptr;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *row = surface.scanLine(y);
        *out++ = above ? 2 : 0;
        // The top row gets filter type 0 (None) and later rows type 2 (Up); differences wrap
        // modulo 256 through the uint8_t cast, which is how a decoder adds them back.
        if (above) {
            for (std::size_t x = 0; x < rowBytes; x += 3) {
                out[x] = std::uint8_t(row[x + 2] - above[x + 2]);
                out[x + 1] = std::uint8_t(row[x + 1] - above[x + 1]);
                out[x + 2] = std::uint8_t(row[x] - above[x]);
            }
        } else {
            for (std::size_t x = 0; x < rowBytes; x += 3) {
                out[x] = row[x + 2];
                out[x + 1] = row[x + 1];
                out[x + 2] = row[x];
            }
        }
        out += rowBytes;
        // above points at the surface's unfiltered row, since Up is taken against the original
        // bytes, not the filtered ones.
        above = row;
    }

    static const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The reserve covers the signature, the 25-byte IHDR chunk, IDAT's 12 bytes of overhead plus
    // the worst-case compressed size, and IEND's 12, so the later resizes never reallocate.
    const std::size_t bound = libdeflate_zlib_compress_bound(m_compressor, m_filtered.size());
    m_file.reserve(sizeof signature + 25 + 12 + bound + 12);
    m_file.assign(signature, signature + sizeof signature);

    std::size_t start = m_file.size();
    // 8 bytes for length and type, then IHDR's 13 data bytes.
    m_file.resize(start + 8 + 13);
    std::uint8_t *header = m_file.data() + start + 8;
    putBigEndian(header, std::uint32_t(width));
    putBigEndian(header + 4, std::uint32_t(height));
    header[8] = 8;  // bits a sample
    header[9] = 2;  // RGB
    header[10] = 0; // deflate
    header[11] = 0; // the five filters
    header[12] = 0; // not interlaced
    closeChunk(m_file, start, "IHDR");

    // One IDAT: a picture even of 16384 × 16384 pixels stays far below a chunk's limit.
    start = m_file.size();
    m_file.resize(start + 8 + bound);
    // Compresses straight into the room after IDAT's length and type; the chunk is then shrunk to
    // the size actually produced.
    const std::size_t compressed = libdeflate_zlib_compress(
        m_compressor, m_filtered.data(), m_filtered.size(), m_file.data() + start + 8, bound);
    m_file.resize(start + 8 + compressed);
    closeChunk(m_file, start, "IDAT");

    start = m_file.size();
    m_file.resize(start + 8);
    closeChunk(m_file, start, "IEND");
    return m_file;
}

QString PngWriter::write(const Surface &surface, const QString &path)
{
    if (!m_compressor)
        return QStringLiteral("out of memory");
    if (surface.isNull())
        return QStringLiteral("no picture");
    const std::vector<std::uint8_t> &bytes = encode(surface);
    const QByteArray name = QFile::encodeName(path);
    // O_TRUNC replaces an existing file; the 0666 mode is further narrowed by the process umask.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    int error = 0;
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried; a write that returns zero bytes counts as ENOSPC, so
        // the loop cannot spin.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += std::size_t(n);
    }
    // A close error is kept only when no write failed before it, and EINTR from close is not
    // counted as a failure.
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    // On any failure the partial file is unlinked, so nothing is left at path.
    if (error == 0)
        return {};
    ::unlink(name.constData());
    return QString::fromLocal8Bit(std::strerror(error));
}
