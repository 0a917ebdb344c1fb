// Feeds arbitrary bytes through the picture loader: format detection, header
// checks, decoding and conversion into a surface; the formats with their own
// decoders a second time with a small clip.
#include "common/Failure.h"
#include "platform/imageio/FormatDecoders.h"
#include "platform/imageio/Picture.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_picture";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    try {
        const Surface surface = Picture::Load(path);
        // Touch every row so a short buffer shows up under the sanitizer.
        volatile std::uint8_t sink = 0;
        for (int y = 0; y < surface.height(); ++y)
            sink = sink ^ surface.scanLine(y)[surface.width() * 3 - 1];
    } catch (const Failure &) {
    }
    // The same bytes clipped, as a later picture of a run is decoded.
    try {
        DecodeRequest request;
        request.clip = QSize(5, 3);
        request.admit = [](qint64 bytes) {
            if (bytes > Picture::DecodeBudgetBytes)
                Raise(Err::OutOfMemory);
        };
        Surface clipped;
        FormatDecoders::decode(data, qsizetype(size), request, clipped);
    } catch (const Failure &) {
    }
    return 0;
}
