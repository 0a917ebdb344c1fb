// Feeds arbitrary bytes through the picture loader: format detection, header
// checks, decoding and conversion into a surface. Every file is loaded again cut
// to a clip, which must give exactly the whole picture's top left.
//
// One entry a row of the format table: with QUORVANE_FUZZ_FORMAT set to a format's
// name, inputs that are not that format are rejected, so a short run spends its
// time in that decoder. `fuzz_seeds --formats` lists the names.
#include "common/Failure.h"
#include "platform/imageio/MemoryLedger.h"
#include "platform/imageio/Picture.h"
#include "platform/imageio/PictureFormat.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int outcome(const QString &path, Surface &surface, QSize clip)
{
    try {
        DecodeRequest request;
        request.clip = clip;
        Picture::LoadInto(path, surface, request);
        return 0;
    } catch (const Failure &failure) {
        return failure.Number;
    }
}

// The format this run is limited to, or null for every input.
const PictureFormat *onlyFormat = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QByteArray name = qgetenv("QUORVANE_FUZZ_FORMAT");
    if (!name.isEmpty()) {
        onlyFormat = PictureFormats::named(name);
        if (!onlyFormat) {
            std::fprintf(stderr, "QUORVANE_FUZZ_FORMAT: no format named %s\n", name.constData());
            std::exit(2);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_picture";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    // What the machine gives a decode: small, so that claims of huge pictures are
    // refused at once instead of filling memory, and far below libFuzzer's limit.
    static const bool ceiling = (MemoryLedger::setCeilingForTesting(qint64(64) << 20), true);
    (void)ceiling;
    const PictureFormat *format = PictureFormats::recognise(data, qsizetype(size));
    if (onlyFormat && format != onlyFormat)
        return -1; // not kept in the corpus
    const QString path = dir.filePath(QStringLiteral("input"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    Surface whole;
    const int result = outcome(path, whole, QSize());
    // Touch every row so a short buffer shows up under the sanitizer.
    volatile std::uint8_t sink = 0;
    for (int y = 0; y < whole.height(); ++y)
        sink = sink ^ whole.scanLine(y)[whole.width() * 3 - 1];
    // Formats that stream rows read all of a picture's data whatever is kept, so a
    // clip changes nothing but the size; the others read only what the clip needs
    // and are checked for soundness alone.
    const bool readWhole = format && format->streamsRows;
    if (result == Err::OutOfMemory)
        return 0;
    const QSize clip(whole.width() / 2 + 1, whole.height() / 3 + 1);
    Surface part;
    const int clipped = outcome(path, part, result == 0 ? clip : QSize(3, 2));
    if (clipped == Err::OutOfMemory)
        return 0;
    if (!readWhole)
        return 0;
    if (clipped != result)
        std::abort(); // a clip changed whether the picture loads
    if (result != 0)
        return 0;
    const QSize kept = clip.boundedTo(QSize(whole.width(), whole.height()));
    if (part.width() != kept.width() || part.height() != kept.height())
        std::abort();
    for (int y = 0; y < kept.height(); ++y) {
        if (std::memcmp(part.scanLine(y), whole.scanLine(y), size_t(kept.width()) * 3) != 0)
            std::abort(); // a clip changed a kept pixel
    }
    return 0;
}
