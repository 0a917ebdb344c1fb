#include "platform/imageio/FormatDecoders.h"

#include "platform/imageio/HeifDecoder.h"
#include "platform/imageio/JpegXlDecoder.h"
#include "platform/imageio/TiffDecoder.h"
#include "platform/imageio/WebpDecoder.h"

#include <QImageReader>

namespace FormatDecoders {

bool decode(const uchar *data, qsizetype size, const DecodeRequest &request, Surface &out)
{
    if (HeifDecoder::recognises(data, size))
        HeifDecoder::decode(data, size, request, out);
    else if (WebpDecoder::recognises(data, size))
        WebpDecoder::decode(data, size, request, out);
    else if (TiffDecoder::recognises(data, size))
        TiffDecoder::decode(data, size, request, out);
    else if (JpegXlDecoder::recognises(data, size))
        JpegXlDecoder::decode(data, size, request, out);
    else
        return false;
    return true;
}

QStringList readablePatterns()
{
    QStringList suffixes = {"bmp",  "dib",  "gif", "jpg",  "jpeg", "jpe", "jfif", "png",
                            "heic", "heif", "hif", "avif", "webp", "tif", "tiff", "jxl"};
    // Qt's own readers add the rest (icons, cursors, the portable formats, ...);
    // vector pictures are not loaded.
    for (const QByteArray &format : QImageReader::supportedImageFormats()) {
        const QString suffix = QString::fromLatin1(format).toLower();
        if (!suffix.startsWith(QLatin1String("svg")))
            suffixes << suffix;
    }
    suffixes.sort();
    suffixes.removeDuplicates();
    QStringList patterns;
    for (const QString &suffix : suffixes)
        patterns << QStringLiteral("*.") + suffix;
    return patterns;
}

} // namespace FormatDecoders
