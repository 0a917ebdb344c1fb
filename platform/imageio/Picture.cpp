#include "platform/imageio/Picture.h"

#include "common/Failure.h"

#include "platform/imageio/FormatChecks.h"
#include "platform/imageio/JpegDecoder.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <limits>

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Picture {

namespace {

void put16(char *at, quint16 value)
{
    qToLittleEndian(value, at);
}

void put32(char *at, quint32 value)
{
    qToLittleEndian(value, at);
}

constexpr int HeaderSize = 54;

QByteArray bitmapHeader(const Surface &surface)
{
    QByteArray header(HeaderSize, '\0');
    char *h = header.data();
    const quint32 pixelBytes = quint32(surface.byteCount());
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, HeaderSize + pixelBytes);
    put32(h + 10, HeaderSize);
    put32(h + 14, 40);
    put32(h + 18, quint32(surface.width()));
    put32(h + 22, quint32(surface.height())); // positive: rows bottom-up
    put16(h + 26, 1);
    put16(h + 28, 24);
    put32(h + 30, 0);
    put32(h + 34, pixelBytes);
    put32(h + 38, 3780); // 96 dots per inch
    put32(h + 42, 3780);
    return header;
}

// Where an uncompressed 24-bit bitmap keeps its pixels; such rows are already in a
// surface's layout.
struct PlainBitmap {
    qint64 offset = 0;
    int width = 0;
    int rows = 0;
    bool topDown = false;
};

// True for an uncompressed 24-bit bitmap whose pixel block lies whole within the
// file; everything else, and anything unusual, is left to Qt's reader.
bool isPlainBitmap(const uchar *data, qint64 size, PlainBitmap &bitmap)
{
    if (size < 54 || data[0] != 'B' || data[1] != 'M')
        return false;
    const quint32 offset = qFromLittleEndian<quint32>(data + 10);
    const quint32 headerSize = qFromLittleEndian<quint32>(data + 14);
    if (headerSize != 40 && headerSize != 108 && headerSize != 124)
        return false;
    const qint32 width = qFromLittleEndian<qint32>(data + 18);
    const qint32 height = qFromLittleEndian<qint32>(data + 22);
    const quint16 planes = qFromLittleEndian<quint16>(data + 26);
    const quint16 bits = qFromLittleEndian<quint16>(data + 28);
    const quint32 compression = qFromLittleEndian<quint32>(data + 30);
    if (planes != 1 || bits != 24 || compression != 0 || width <= 0 || height == 0 ||
        height == std::numeric_limits<qint32>::min())
        return false;
    const qint64 rows = height < 0 ? -qint64(height) : qint64(height);
    if (width > 65500 || rows > 65500 || qint64(width) * rows > DecodeBudgetBytes / 4)
        return false;
    if (offset < 14 + headerSize || qint64(offset) + Surface::strideFor(width) * rows > size)
        return false;
    bitmap = {qint64(offset), int(width), int(rows), height < 0};
    return true;
}

// Reads the pixel block straight from the file into the surface, without mapping
// the file: a mapped bitmap would count twice in the program's memory.
void readPlainBitmap(QFile &file, const PlainBitmap &bitmap, Surface &surface)
{
    surface.resizeForOverwrite(bitmap.width, bitmap.rows);
    const qint64 stride = surface.stride();
    const auto readFully = [&file](std::uint8_t *to, qint64 bytes) {
        while (bytes > 0) {
            const qint64 got = file.read(reinterpret_cast<char *>(to), bytes);
            if (got <= 0)
                Raise(Err::InvalidPicture);
            to += got;
            bytes -= got;
        }
    };
    if (!file.seek(bitmap.offset))
        Raise(Err::InvalidPicture);
    if (!bitmap.topDown) {
        readFully(surface.bits(), stride * bitmap.rows); // bottom-up, as the surface keeps it
    } else {
        for (int y = 0; y < bitmap.rows; ++y)
            readFully(surface.scanLine(y), stride);
    }
    const qint64 used = qint64(bitmap.width) * 3;
    if (stride > used) {
        for (int y = 0; y < bitmap.rows; ++y)
            std::memset(surface.scanLine(y) + used, 0xFF, size_t(stride - used));
    }
}

} // namespace

Surface Load(const QString &path)
{
    Surface surface;
    LoadInto(path, surface);
    return surface;
}

void LoadInto(const QString &path, Surface &target)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        Raise(Err::FileNotFound);
    // Pipes, devices and folders could block or mislead the decoder.
    if (!info.isFile())
        Raise(Err::PathFileAccess);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        Raise(Err::PermissionDenied);
    const qint64 size = file.size();
    if (size == 0)
        Raise(Err::InvalidPicture);
    uchar head[54];
    PlainBitmap bitmap;
    if (file.read(reinterpret_cast<char *>(head), sizeof head) == qint64(sizeof head) &&
        isPlainBitmap(head, size, bitmap)) {
        readPlainBitmap(file, bitmap, target);
        return;
    }
    const uchar *mapped = file.map(0, size);
    QByteArray contents;
    if (!mapped) {
        file.seek(0);
        contents = file.readAll();
        mapped = reinterpret_cast<const uchar *>(contents.constData());
    }

    if (JpegDecoder::looksLikeJpeg(reinterpret_cast<const char *>(mapped), size)) {
        if (JpegDecoder::decode(mapped, size, DecodeBudgetBytes, target) ==
            JpegDecoder::Result::Decoded)
            return;
    }

    if (FormatChecks::isTruncatedBitmap(mapped, size) || FormatChecks::isTruncatedGif(mapped, size))
        Raise(Err::InvalidPicture);

    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), size);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(int(DecodeBudgetBytes / (1024 * 1024)));
    const QByteArray format = reader.format();
    if (format.isEmpty() || format.startsWith("svg"))
        Raise(Err::InvalidPicture);
    const QSize dimensions = reader.size();
    if (dimensions.isValid() &&
        qint64(dimensions.width()) * dimensions.height() > DecodeBudgetBytes / 4) {
        Raise(Err::InvalidPicture, QStringLiteral("Picture too large (%1 x %2 pixels)")
                                       .arg(dimensions.width())
                                       .arg(dimensions.height()));
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        Raise(Err::InvalidPicture);
    target.assignImage(image);
}

QByteArray BitmapFileBytes(const Surface &surface)
{
    QByteArray bytes = bitmapHeader(surface);
    bytes.append(reinterpret_cast<const char *>(surface.bits()), surface.byteCount());
    return bytes;
}

namespace {

// Writes header and pixels through QSaveFile: a temporary file synced to disk and
// renamed over the old one. Used where the quicker way below is not available.
void saveThroughQt(const Surface &surface, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        Raise(Err::PathFileAccess);
    const QByteArray header = bitmapHeader(surface);
    bool ok = file.write(header) == header.size();
    const char *bits = reinterpret_cast<const char *>(surface.bits());
    qint64 left = surface.byteCount();
    while (ok && left > 0) {
        const qint64 written = file.write(bits, left);
        ok = written > 0;
        bits += written;
        left -= written;
    }
    if (!ok) {
        file.cancelWriting();
        Raise(Err::PathFileAccess);
    }
    if (!file.commit())
        Raise(Err::PathFileAccess);
}

#if defined(Q_OS_LINUX)

// Owns a descriptor.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int d) : fd(d) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool writeAll(int fd, const char *data, std::size_t bytes)
{
    while (bytes > 0) {
        const ssize_t written = ::write(fd, data, bytes);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        bytes -= std::size_t(written);
    }
    return true;
}

enum class Saved { Done, Failed, Unsupported };

// Writes an unnamed file in the target's folder, gives it a temporary name and
// exchanges it with the old file in one step, then removes the old one. Unlike a
// rename over the old file, the exchange does not make the file system write the
// new file out at once. Unsupported: nothing was changed and the caller may save
// another way.
Saved saveByExchange(const Surface &surface, const QString &path, Sync sync)
{
    const QFileInfo target(path);
    const QByteArray folderName = QFile::encodeName(target.absolutePath());
    const QByteArray name = QFile::encodeName(target.fileName());
    const Descriptor folder(::open(folderName.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0 || name.isEmpty())
        return Saved::Failed;
    struct stat old;
    const bool replacing = ::fstatat(folder.fd, name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    // A folder, link or device in the way is left to the plain rename, which refuses
    // or replaces it as it always has.
    if (replacing && !S_ISREG(old.st_mode))
        return Saved::Unsupported;

    // Until it has the old file's permissions, the new file is the owner's alone.
    const Descriptor file(
        ::openat(folder.fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, replacing ? 0600 : 0666));
    if (file.fd < 0)
        return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? Saved::Unsupported
                                                                         : Saved::Failed;
    const QByteArray header = bitmapHeader(surface);
    if (!writeAll(file.fd, header.constData(), std::size_t(header.size())) ||
        !writeAll(file.fd, reinterpret_cast<const char *>(surface.bits()),
                  std::size_t(surface.byteCount())))
        return Saved::Failed;
    if (replacing && ::fchmod(file.fd, old.st_mode & 07777) != 0)
        return Saved::Failed;
    if (sync == Sync::ToDisk && ::fdatasync(file.fd) != 0 && errno != EINVAL)
        return Saved::Failed;

    const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.fd);
    const auto linkAs = [&](const QByteArray &as) {
        return ::linkat(AT_FDCWD, self.constData(), folder.fd, as.constData(), AT_SYMLINK_FOLLOW) ==
               0;
    };
    if (!replacing) {
        if (linkAs(name))
            return Saved::Done;
        if (errno != EEXIST)
            return errno == ENOENT ? Saved::Unsupported : Saved::Failed;
    }
    QByteArray temporary;
    for (int attempt = 0;; ++attempt) {
        temporary = name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        if (linkAs(temporary))
            break;
        if (errno != EEXIST || attempt == 20)
            return errno == ENOENT ? Saved::Unsupported : Saved::Failed;
    }
    if (::renameat2(folder.fd, temporary.constData(), folder.fd, name.constData(),
                    RENAME_EXCHANGE) == 0) {
        if (::unlinkat(folder.fd, temporary.constData(), 0) == 0 || errno != EISDIR)
            return Saved::Done;
        // A folder took the old file's place meanwhile; put it back as it was.
        ::renameat2(folder.fd, temporary.constData(), folder.fd, name.constData(), RENAME_EXCHANGE);
        ::unlinkat(folder.fd, temporary.constData(), 0);
        return Saved::Failed;
    }
    // File systems without the exchange, or the old file gone meanwhile.
    if (::renameat(folder.fd, temporary.constData(), folder.fd, name.constData()) == 0)
        return Saved::Done;
    ::unlinkat(folder.fd, temporary.constData(), 0);
    return Saved::Failed;
}

#endif

} // namespace

void Save(const Surface &surface, const QString &path, Sync sync)
{
#if defined(Q_OS_LINUX)
    switch (saveByExchange(surface, path, sync)) {
    case Saved::Done:
        return;
    case Saved::Failed:
        Raise(Err::PathFileAccess);
    case Saved::Unsupported:
        break;
    }
#else
    Q_UNUSED(sync);
#endif
    saveThroughQt(surface, path);
}

} // namespace Picture
