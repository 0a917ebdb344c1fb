#include "platform/imageio/PictureHeader.h"

#include "common/Failure.h"
#include "platform/imageio/Exif.h"
#include "platform/imageio/FormatChecks.h"
#include "platform/imageio/Picture.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <cstdlib>
#include <cstring>

namespace PictureHeader {

namespace {

// How many first bytes every probe may look at to recognise its format.
constexpr qint64 HeadBytes = 64;

// A few thousand markers or chunks before the pixels is already far more than any
// real picture has; a hostile file is not walked further.
constexpr int MaxSegments = 4096;
constexpr quint32 MaxExifBytes = 1 << 20;

// The size Qt's reader gives from the header alone, and how it would turn the
// picture when loading it with automatic transformation.
QSize qtHeaderSize(QIODevice &file, const QByteArray &format, bool applyTransform)
{
    file.seek(0);
    QImageReader reader(&file, format);
    reader.setAutoTransform(true);
    // No size reads as -1 x -1; a bitmap stored top-down reports a negative height.
    const QSize read = reader.size();
    if (read.width() <= 0 || read.height() == 0)
        Raise(Err::InvalidPicture);
    const QSize size(read.width(), std::abs(read.height()));
    if (applyTransform && (reader.transformation() & QImageIOHandler::TransformationRotate90))
        return size.transposed();
    return size;
}

Exif::Facts jpegExif(QIODevice &file)
{
    qint64 at = 2;
    for (int segment = 0; segment < MaxSegments; ++segment) {
        uchar marker[4];
        if (!file.seek(at) || file.read(reinterpret_cast<char *>(marker), 4) != 4)
            break;
        if (marker[0] != 0xFF)
            break;
        if (marker[1] == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker[1] == 0xDA || marker[1] == 0xD9) // the scan starts, or the end
            break;
        const int length = marker[2] << 8 | marker[3];
        if (length < 2)
            break;
        if (marker[1] == 0xE1 && length >= 8) {
            const QByteArray payload = file.read(length - 2);
            if (payload.startsWith(QByteArray("Exif\0\0", 6)))
                return Exif::Read(reinterpret_cast<const uchar *>(payload.constData()) + 6,
                                  payload.size() - 6);
        }
        at += 2 + length;
    }
    return {};
}

Exif::Facts pngExif(QIODevice &file)
{
    qint64 at = 8;
    for (int chunk = 0; chunk < MaxSegments; ++chunk) {
        uchar head[8];
        if (!file.seek(at) || file.read(reinterpret_cast<char *>(head), 8) != 8)
            break;
        const quint32 length = qFromBigEndian<quint32>(head);
        const char *type = reinterpret_cast<const char *>(head + 4);
        if (length > 0x7FFFFFFFu || std::memcmp(type, "IDAT", 4) == 0 ||
            std::memcmp(type, "IEND", 4) == 0)
            break;
        if (std::memcmp(type, "eXIf", 4) == 0) {
            if (length > MaxExifBytes)
                break;
            const QByteArray payload = file.read(length);
            return Exif::Read(reinterpret_cast<const uchar *>(payload.constData()), payload.size());
        }
        at += 12 + qint64(length);
    }
    return {};
}

bool startsWith(const QByteArray &head, const char *magic, qsizetype length)
{
    return head.size() >= length && std::memcmp(head.constData(), magic, size_t(length)) == 0;
}

// One format: recognised by its first bytes, its header read from the open file.
// read() sets size (and taken where the format carries a date) and raises 481 for a
// header that does not read.
struct Probe {
    const char *format;
    bool (*matches)(const QByteArray &head);
    void (*read)(QFile &file, const QByteArray &head, Info &info);
};

const Probe Probes[] = {
    {"bmp", [](const QByteArray &head) { return startsWith(head, "BM", 2); },
     [](QFile &file, const QByteArray &head, Info &info) {
         // A cut-off bitmap is refused by the load; its header tells.
         if (FormatChecks::isTruncatedBitmap(reinterpret_cast<const uchar *>(head.constData()),
                                             file.size()))
             Raise(Err::InvalidPicture);
         info.size = qtHeaderSize(file, "bmp", false);
     }},
    {"gif", [](const QByteArray &head) { return startsWith(head, "GIF8", 4); },
     [](QFile &file, const QByteArray &, Info &info) {
         info.size = qtHeaderSize(file, "gif", false);
     }},
    {"jpeg", [](const QByteArray &head) { return startsWith(head, "\xFF\xD8\xFF", 3); },
     [](QFile &file, const QByteArray &, Info &info) {
         // The load turns a JPEG by the orientation this walk finds as well.
         const Exif::Facts exif = jpegExif(file);
         const QSize size = qtHeaderSize(file, "jpeg", false);
         info.size = Exif::SwapsSides(exif.orientation) ? size.transposed() : size;
         info.taken = exif.taken;
     }},
    {"png", [](const QByteArray &head) { return startsWith(head, "\x89PNG\r\n\x1A\n", 8); },
     [](QFile &file, const QByteArray &, Info &info) {
         info.size = qtHeaderSize(file, "png", true);
         info.taken = pngExif(file).taken;
     }},
};

// Anything else Qt's readers know by content, as the load falls back to them.
bool readOtherFormat(QFile &file, Info &info)
{
    file.seek(0);
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format.isEmpty() || format.startsWith("svg"))
        return false;
    info.format = format;
    info.size = qtHeaderSize(file, format, true);
    return true;
}

Info unreadable(int error)
{
    Info info;
    info.kind = Kind::Unreadable;
    info.error = error;
    return info;
}

Info readOpenFile(QFile &file)
{
    const QByteArray head = file.read(HeadBytes);
    Info info;
    info.kind = Kind::Picture;
    try {
        const Probe *probe = nullptr;
        for (const Probe &candidate : Probes) {
            if (candidate.matches(head)) {
                probe = &candidate;
                break;
            }
        }
        if (probe) {
            info.format = probe->format;
            probe->read(file, head, info);
        } else if (!readOtherFormat(file, info)) {
            info = {};
            info.kind = Kind::NotPicture;
            info.error = Err::InvalidPicture;
            return info;
        }
    } catch (const Failure &failure) {
        return unreadable(failure.Number);
    }
    if (qint64(info.size.width()) * info.size.height() > Picture::DecodeBudgetBytes / 4)
        return unreadable(Err::InvalidPicture);
    return info;
}

// The checks the load makes before it reads a byte, with the same failure codes.
bool open(const QString &path, QFile &file, int &error)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        error = Err::FileNotFound;
        return false;
    }
    if (!info.isFile()) {
        error = Err::PathFileAccess;
        return false;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = Err::PermissionDenied;
        return false;
    }
    return true;
}

} // namespace

Info Read(const QString &path)
{
    QFile file;
    int error = 0;
    if (!open(path, file, error))
        return unreadable(error);
    return readOpenFile(file);
}

QDateTime DateTaken(const QString &path)
{
    QFile file;
    int error = 0;
    if (!open(path, file, error))
        return {};
    const QByteArray head = file.read(HeadBytes);
    Exif::Facts exif;
    if (startsWith(head, "\xFF\xD8\xFF", 3))
        exif = jpegExif(file);
    else if (startsWith(head, "\x89PNG\r\n\x1A\n", 8))
        exif = pngExif(file);
    if (exif.taken.isValid())
        return exif.taken;
    return QFileInfo(file).lastModified();
}

} // namespace PictureHeader
