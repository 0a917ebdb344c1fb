#include "platform/imageio/FormatDecoders.h"
#include "platform/imageio/PictureFormat.h"

#include <QImageReader>

// Apart from the decoders: asking Qt's readers for their formats needs Qt Gui, which
// only the window, with its open-file dialog, loads.

namespace FormatDecoders {

QStringList readablePatterns()
{
    QStringList suffixes;
    for (const PictureFormat &format : PictureFormats::all())
        suffixes << QString::fromLatin1(format.suffixes).split(u' ');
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
