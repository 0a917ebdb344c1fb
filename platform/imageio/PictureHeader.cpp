#include "platform/imageio/PictureHeader.h"

#include "common/Failure.h"
#include "platform/imageio/Exif.h"
#include "platform/imageio/FormatDecoders.h"
#include "platform/imageio/MemoryLedger.h"
#include "platform/imageio/Picture.h"
#include "platform/imageio/PictureFormat.h"
#include "platform/imageio/PixelRules.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace PictureHeader {

namespace {

// How many first bytes every probe may look at to recognise its format (a HEIF
// file's type box lists its brands).
constexpr qint64 HeadBytes = 256;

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

// WebP keeps EXIF in a chunk of its own after the picture's, some writers with
// JPEG's "Exif" prefix still before it.
Exif::Facts webpExif(QIODevice &file)
{
    qint64 at = 12;
    for (int chunk = 0; chunk < MaxSegments; ++chunk) {
        uchar head[8];
        if (!file.seek(at) || file.read(reinterpret_cast<char *>(head), 8) != 8)
            break;
        const quint32 length = qFromLittleEndian<quint32>(head + 4);
        if (std::memcmp(head, "EXIF", 4) == 0) {
            if (length > MaxExifBytes)
                break;
            QByteArray payload = file.read(length);
            if (payload.startsWith(QByteArray("Exif\0\0", 6)))
                payload.remove(0, 6);
            return Exif::Read(reinterpret_cast<const uchar *>(payload.constData()), payload.size());
        }
        at += 8 + qint64(length) + (length & 1);
    }
    return {};
}

// A classic TIFF file is an EXIF structure itself, and so are the raw files built on
// it under signatures of their own (Olympus "IIRO", Panasonic "IIU"); a big TIFF's
// date is not read.
Exif::Facts tiffExif(QFile &file)
{
    uchar head[4];
    if (!file.seek(0) || file.read(reinterpret_cast<char *>(head), 4) != 4 ||
        !(std::memcmp(head, "II", 2) == 0 || std::memcmp(head, "MM", 2) == 0) ||
        std::memcmp(head, "II+\0", 4) == 0 || std::memcmp(head, "MM\0+", 4) == 0)
        return {};
    const uchar *data = file.map(0, file.size());
    if (!data)
        return {};
    return Exif::Read(data, file.size());
}

const uchar *bytes(const QByteArray &data)
{
    return reinterpret_cast<const uchar *>(data.constData());
}

// The whole file for a library that wants its bytes in memory; mapped, so that only
// the pages it reads (boxes and chunk headers) are ever read from disk.
const uchar *mapped(QFile &file)
{
    const uchar *data = file.size() > 0 ? file.map(0, file.size()) : nullptr;
    if (!data)
        Raise(Err::InvalidPicture);
    return data;
}

QSize upright(quint64 width, quint64 height, bool swaps)
{
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        Raise(Err::InvalidPicture);
    return swaps ? QSize(int(height), int(width)) : QSize(int(width), int(height));
}

// What the format's own library reads from the header: HEIF's boxes and JPEG XL's
// basic information from the mapped file, WebP's canvas from its first chunk.
QSize librarySize(const PictureFormat &format, QFile &file)
{
    return FormatDecoders::headerSize(format, mapped(file), file.size());
}

// The first page's size from its directory, turned by its Orientation tag as the
// decoder turns it. Classic and big TIFF.
QSize tiffSize(QFile &file)
{
    const uchar *data = mapped(file);
    const quint64 size = quint64(file.size());
    const bool little = data[0] == 'I';
    const auto u16 = [&](quint64 at) {
        return little ? qFromLittleEndian<quint16>(data + at) : qFromBigEndian<quint16>(data + at);
    };
    const auto u32 = [&](quint64 at) {
        return little ? qFromLittleEndian<quint32>(data + at) : qFromBigEndian<quint32>(data + at);
    };
    const auto u64 = [&](quint64 at) {
        return little ? qFromLittleEndian<quint64>(data + at) : qFromBigEndian<quint64>(data + at);
    };
    const bool big = u16(2) == 43;
    const quint64 ifd = big ? (size >= 16 ? u64(8) : 0) : u32(4);
    const quint64 countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12;
    if (ifd == 0 || ifd > size || size - ifd < countBytes)
        Raise(Err::InvalidPicture);
    const quint64 count = std::min<quint64>(big ? u64(ifd) : u16(ifd), 4096);
    quint64 width = 0, height = 0, orientation = 1;
    for (quint64 i = 0; i < count; ++i) {
        const quint64 entry = ifd + countBytes + i * entryBytes;
        if (entry > size || size - entry < entryBytes)
            break;
        const unsigned tag = u16(entry), type = u16(entry + 2);
        const quint64 value = type == 3           ? u16(entry + (big ? 12 : 8))
                              : type == 4         ? u32(entry + (big ? 12 : 8))
                              : type == 16 && big ? u64(entry + 12)
                                                  : 0;
        if (tag == 0x0100)
            width = value;
        else if (tag == 0x0101)
            height = value;
        else if (tag == 0x0112)
            orientation = value;
    }
    return upright(width, height, orientation >= 5 && orientation <= 8);
}

// Bitmaps, GIF, JPEG and PNG: their own decoders read the header, judge it and
// claim the memory the decode needs exactly as a load does, and stop there, before
// a pixel is decoded. So a cut-off bitmap, a damaged header and a claim the machine
// cannot give now ("Out of memory") are refused as the load refuses them.
struct HeaderRead {};

QSize streamedSize(const QFile &file)
{
    QSize size;
    DecodeRequest request;
    request.headerJudged = [&size](QSize upright) { size = upright; };
    request.admit = [](qint64) { throw HeaderRead{}; };
    Surface untouched;
    try {
        Picture::LoadInto(file.fileName(), untouched, request);
    } catch (const HeaderRead &) {
        return size;
    }
    Raise(Err::InvalidPicture); // every decode is admitted before its pixels
}

// The size a load gives, as the format's row says the header is read; raises 481
// for a header that does not read.
QSize headerSize(const PictureFormat &format, QFile &file, const QByteArray &head)
{
    switch (format.header) {
    case PictureFormat::Header::Decoder:
        return streamedSize(file);
    case PictureFormat::Header::ModuleFromFile:
        return librarySize(format, file);
    case PictureFormat::Header::ModuleFromHead:
        return FormatDecoders::headerSize(format, bytes(head), head.size());
    case PictureFormat::Header::ProgramReadsTiff:
        return tiffSize(file);
    }
    Raise(Err::InvalidPicture);
}

// The EXIF facts where the format's row says they are kept.
Exif::Facts exifOf(const PictureFormat &format, QFile &file)
{
    switch (format.date) {
    case PictureFormat::Date::JpegApp1:
        return jpegExif(file);
    case PictureFormat::Date::PngExifChunk:
        return pngExif(file);
    case PictureFormat::Date::WebpExifChunk:
        return webpExif(file);
    case PictureFormat::Date::TiffDirectory:
        return tiffExif(file);
    case PictureFormat::Date::None:
        break;
    }
    return {};
}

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

// The format as the load tells it: the module's formats are recognised from the
// whole file (a DNG's first directory may lie beyond the first bytes).
const PictureFormat *recognised(QFile &file, const QByteArray &head)
{
    const PictureFormat *format = PictureFormats::recognise(head);
    if (!format || format->home != PictureFormat::Home::Module || file.size() <= head.size())
        return format;
    const uchar *data = file.map(0, file.size());
    return data ? PictureFormats::recognise(data, file.size()) : format;
}

Info readOpenFile(QFile &file)
{
    const QByteArray head = file.read(HeadBytes);
    Info info;
    info.kind = Kind::Picture;
    const PictureFormat *format = recognised(file, head);
    try {
        if (format) {
            info.format = format->name;
            info.size = headerSize(*format, file, head);
            info.taken = exifOf(*format, file).taken;
        } else if (!readOtherFormat(file, info)) {
            info = {};
            info.kind = Kind::NotPicture;
            info.error = Err::InvalidPicture;
            return info;
        }
    } catch (const Failure &failure) {
        return unreadable(failure.Number);
    }
    // The other formats are read whole and then decoded: the load claims the file's
    // bytes and the surface at least, and is refused when they do not fit.
    if (!(format && format->streamsRows) &&
        file.size() + PixelRules::surfaceBytes(info.size) > MemoryLedger::available())
        return unreadable(Err::OutOfMemory);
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
    const PictureFormat *format = recognised(file, file.read(HeadBytes));
    const Exif::Facts exif = format ? exifOf(*format, file) : Exif::Facts{};
    if (exif.taken.isValid())
        return exif.taken;
    return QFileInfo(file).lastModified();
}

} // namespace PictureHeader
