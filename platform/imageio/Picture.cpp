#include "platform/imageio/Picture.h"

#include "common/Failure.h"

#include "platform/imageio/FormatChecks.h"
#include "platform/imageio/FormatDecoders.h"
#include "platform/imageio/JpegDecoder.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <cstring>
#include <limits>

namespace Picture {

namespace {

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

    {
        // Until the memory ledger decides, a decode's bytes are held to twice the budget.
        DecodeRequest request;
        request.admit = [](qint64 bytes) {
            if (bytes > 2 * DecodeBudgetBytes)
                Raise(Err::OutOfMemory);
        };
        if (FormatDecoders::decode(mapped, size, request, target))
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
    reader.setAllocationLimit(int(DecodeBudgetBytes / (qint64(1024) * 1024)));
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

} // namespace Picture
