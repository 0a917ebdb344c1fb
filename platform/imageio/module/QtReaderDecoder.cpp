/*
 * Decodes, through Qt's QImageReader, any format the reader recognises from the bytes, except
 * those ownFormat lists. decode admits memory from the header's size before reading and caps Qt's
 * own allocation to match. It then copies the kept part of the image into the Surface row by row
 * as blue, green, red, compositing any alpha over white.
 */
#include "platform/imageio/module/QtReaderDecoder.h"

#include "common/Failure.h"
#include "platform/imageio/PictureFormatsModule.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <iterator>

namespace QtReaderDecoder {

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
    // An unknown format is counted at 64 bits a pixel. Rows are padded to 32 bits, so 10 pixels of
    // 24 bits take 32 bytes a row.
    const int bits =
        format == QImage::Format_Invalid ? 64 : QImage::toPixelFormat(format).bitsPerPixel();
    return (qint64(size.width()) * bits + 31) / 32 * 4 * size.height();
}

} // namespace

void decode(const uchar *data, qsizetype length, const DecodeRequest &request, Surface &target)
{
    // The bytes stay the caller's: the buffer only reads them.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), length);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The format is judged from the content, and the image comes out turned upright by its own
    // orientation.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    if (format.isEmpty() || ownFormat(format))
        Raise(Err::InvalidPicture);
    const QSize size = reader.size();
    QSize decoded = size;
    // A clip is passed to Qt only when the handler supports it and no turn is applied, so the
    // clip's frame and the stored frame agree.
    if (size.isValid() && request.clip.isValid() &&
        reader.supportsOption(QImageIOHandler::ClipRect) &&
        reader.transformation() == QImageIOHandler::TransformationNone) {
        decoded = request.kept(size);
        reader.setClipRect(QRect(QPoint(0, 0), decoded));
    }
    if (decoded.isValid()) {
        const qint64 image = imageBytes(decoded, reader.imageFormat());
        // Admits the QImage, the Surface, and width times 8 bytes for the row copies.
        request.admitBytes(image + Surface::strideFor(decoded.width()) * decoded.height() +
                           qint64(decoded.width()) * 8);
        // Qt's reader itself stops at what was admitted, should the header lie.
        reader.setAllocationLimit(
            int(std::min<qint64>(image / (qint64(1024) * 1024) + 1, 1 << 30)));
    } else {
        // With no size in the header, 256 MiB is admitted and Qt is held to 128 MB.
        request.admitBytes(qint64(256) * 1024 * 1024);
        reader.setAllocationLimit(128);
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        Raise(Err::InvalidPicture);
    // kept is taken again of what was read, which may differ from the header's size or already be
    // clipped.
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
            // Rounded compositing over white: an alpha of 0 gives 255, and an alpha of 255 gives
            // the colour itself.
            to[0] = std::uint8_t((unsigned(qBlue(c)) * a + 255 * (255 - a) + 127) / 255);
            to[1] = std::uint8_t((unsigned(qGreen(c)) * a + 255 * (255 - a) + 127) / 255);
            to[2] = std::uint8_t((unsigned(qRed(c)) * a + 255 * (255 - a) + 127) / 255);
        }
    }
}

} // namespace QtReaderDecoder

QUORVANE_PICTURE_FORMAT_ENTRY(qtreaders, QtReaderDecoder::decode, nullptr)
