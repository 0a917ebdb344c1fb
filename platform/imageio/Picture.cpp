#include "platform/imageio/Picture.h"

#include "common/Failure.h"

#include "platform/imageio/BitmapDecoder.h"
#include "platform/imageio/FormatDecoders.h"
#include "platform/imageio/GifDecoder.h"
#include "platform/imageio/JpegDecoder.h"
#include "platform/imageio/MemoryLedger.h"
#include "platform/imageio/PictureFile.h"
#include "platform/imageio/PngDecoder.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cstring>

namespace Picture {

namespace {

// Formats our own decoders own: Qt's reader never gets them, even when it would
// recognise a file ours refuse.
bool ownFormat(const QByteArray &format)
{
    static const char *const own[] = {"bmp", "dib", "gif", "jpeg", "jpg", "png", "svg", "svgz"};
    return std::any_of(std::begin(own), std::end(own),
                       [&](const char *name) { return format == name; });
}

// Bytes a QImage of this size and format holds.
qint64 imageBytes(QSize size, QImage::Format format)
{
    const int bits =
        format == QImage::Format_Invalid ? 64 : QImage::toPixelFormat(format).bitsPerPixel();
    return (qint64(size.width()) * bits + 31) / 32 * 4 * size.height();
}

// Whatever else Qt's readers know (icons, cursors, portable pixmaps and any
// installed plug-in), from the file's bytes in our own buffer.
void decodeWithQt(const QByteArray &bytes, const DecodeRequest &request, Surface &target)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    if (format.isEmpty() || ownFormat(format))
        Raise(Err::InvalidPicture);
    const QSize size = reader.size();
    QSize decoded = size;
    if (size.isValid() && request.clip.isValid() &&
        reader.supportsOption(QImageIOHandler::ClipRect) &&
        reader.transformation() == QImageIOHandler::TransformationNone) {
        decoded = request.kept(size);
        reader.setClipRect(QRect(QPoint(0, 0), decoded));
    }
    if (decoded.isValid()) {
        const qint64 image = imageBytes(decoded, reader.imageFormat());
        request.admitBytes(image + Surface::strideFor(decoded.width()) * decoded.height() +
                           qint64(decoded.width()) * 8);
        // Qt's reader itself stops at what was admitted, should the header lie.
        reader.setAllocationLimit(
            int(std::min<qint64>(image / (qint64(1024) * 1024) + 1, 1 << 30)));
    } else {
        request.admitBytes(qint64(256) * 1024 * 1024);
        reader.setAllocationLimit(128);
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        Raise(Err::InvalidPicture);
    const QSize kept = request.kept(image.size());
    target.resizeForOverwrite(kept.width(), kept.height());
    const bool alpha = image.hasAlphaChannel();
    for (int y = 0; y < kept.height(); ++y) {
        // One row at a time: the picture is never held twice.
        const QImage line =
            image.copy(0, y, kept.width(), 1)
                .convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        const auto *from = reinterpret_cast<const QRgb *>(line.constScanLine(0));
        std::uint8_t *to = target.scanLine(y);
        for (int x = 0; x < kept.width(); ++x, to += 3) {
            const QRgb c = from[x];
            const unsigned a = alpha ? unsigned(qAlpha(c)) : 255u;
            to[0] = std::uint8_t((unsigned(qBlue(c)) * a + 255 * (255 - a) + 127) / 255);
            to[1] = std::uint8_t((unsigned(qGreen(c)) * a + 255 * (255 - a) + 127) / 255);
            to[2] = std::uint8_t((unsigned(qRed(c)) * a + 255 * (255 - a) + 127) / 255);
        }
    }
}

// Formats decoded from the whole file at once, which is read into a buffer first.
void decodeWholeFile(PictureFile &file, const DecodeRequest &request, Surface &target)
{
    MemoryLedger::Reservation held;
    held.resize(file.size());
    const QByteArray bytes = file.readAll();
    if (FormatDecoders::decode(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size(),
                               request, target))
        return;
    decodeWithQt(bytes, request, target);
}

} // namespace

Surface Load(const QString &path)
{
    Surface surface;
    LoadInto(path, surface);
    return surface;
}

void LoadInto(const QString &path, Surface &target, const DecodeRequest &request)
{
    PictureFile file(path);
    if (file.size() == 0)
        Raise(Err::InvalidPicture);
    // What the decode holds is reserved until it ends; its pixels then count in
    // the memory the machine reports as used.
    MemoryLedger::Reservation reservation;
    DecodeRequest gated;
    gated.clip = request.clip;
    gated.headerJudged = request.headerJudged;
    gated.sized = request.sized;
    gated.admit = [&](qint64 bytes) {
        reservation.resize(bytes);
        request.admitBytes(bytes);
    };
    const QByteArrayView head = file.head();
    const auto *bytes = reinterpret_cast<const uchar *>(head.data());
    if (JpegDecoder::looksLikeJpeg(head.data(), head.size()))
        JpegDecoder::decode(file, gated, target);
    else if (PngDecoder::recognises(bytes, head.size()))
        PngDecoder::decode(file, gated, target);
    else if (GifDecoder::recognises(bytes, head.size()))
        GifDecoder::decode(file, gated, target);
    else if (BitmapDecoder::recognises(bytes, head.size()))
        BitmapDecoder::decode(file, gated, target);
    else
        decodeWholeFile(file, gated, target);
    // A file that shrank while it was read is not the picture it was.
    if (file.cutShort())
        Raise(Err::InvalidPicture);
}

} // namespace Picture
