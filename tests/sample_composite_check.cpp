// sample_composite_check list FOLDER
//     Prints the files of FOLDER, one full path a line, in the order the program
//     lists them when it stores its sample list.
// sample_composite_check compare OUTPUT_BMP IMAGE...
//     Exits 0 when OUTPUT_BMP is a 24-bit bitmap holding the composite of the images
//     in that order: the first image, then each further one averaged in channel by
//     channel (halves to the even neighbour), pixels outside a smaller image white.
#include "common/Failure.h"
#include "imagelist/AddFolder.h"
#include "platform/imageio/Picture.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdio>

namespace {

int channel(std::int32_t colour, int shift)
{
    return colour < 0 ? 255 : (colour >> shift) & 0xff;
}

std::int32_t blend(std::int32_t base, std::int32_t incoming)
{
    std::int32_t result = 0;
    for (int shift : {0, 8, 16}) {
        const long average = std::lrint((channel(base, shift) + channel(incoming, shift)) / 2.0);
        result |= std::int32_t(average) << shift;
    }
    return result;
}

int list(const QString &folder)
{
    const QStringList names = AddFolder::GetFilesInFolder(folder, QStringLiteral("*.*"));
    for (qsizetype i = 1; i < names.size(); ++i)
        std::printf("%s\n", qPrintable(folder + u'/' + names.at(i)));
    return names.size() > 1 ? 0 : 1;
}

int compare(const QString &outputPath, const QStringList &images)
{
    Surface expected;
    try {
        for (const QString &path : images) {
            const Surface image = Picture::Load(path);
            if (expected.isNull()) {
                expected = image;
                continue;
            }
            for (int y = 0; y < expected.height(); ++y) {
                for (int x = 0; x < expected.width(); ++x)
                    expected.setPixel(x, y, blend(expected.pixel(x, y), image.pixel(x, y)));
            }
        }
    } catch (const Failure &failure) {
        std::fprintf(stderr, "cannot load an image: %s\n", qPrintable(failure.Description));
        return 2;
    }
    const Surface actual = TestSupport::readBitmap(outputPath);
    if (actual.isNull()) {
        std::fprintf(stderr, "%s is missing or not a 24-bit bitmap\n", qPrintable(outputPath));
        return 1;
    }
    if (actual.width() != expected.width() || actual.height() != expected.height()) {
        std::fprintf(stderr, "size %dx%d, expected %dx%d\n", actual.width(), actual.height(),
                     expected.width(), expected.height());
        return 1;
    }
    qint64 differing = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (actual.pixel(x, y) == expected.pixel(x, y))
                continue;
            if (differing++ == 0)
                std::fprintf(stderr, "first difference at (%d, %d): %06x, expected %06x\n", x, y,
                             unsigned(actual.pixel(x, y)), unsigned(expected.pixel(x, y)));
        }
    }
    if (differing > 0) {
        std::fprintf(stderr, "%lld pixels differ\n", static_cast<long long>(differing));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("list"))
        return list(args.at(2));
    if (args.size() >= 4 && args.at(1) == QLatin1String("compare"))
        return compare(args.at(2), args.mid(3));
    std::fprintf(stderr, "usage: sample_composite_check list FOLDER\n"
                         "       sample_composite_check compare OUTPUT_BMP IMAGE...\n");
    return 2;
}
