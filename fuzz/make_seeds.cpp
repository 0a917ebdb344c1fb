// Writes a small seed corpus of our own pictures for the loader fuzzer.
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>

using namespace TestSupport;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(QStringLiteral("."));
    const QImage small = patternImage(9, 7, 1);
    writeImage(out.filePath("seed.bmp"), small, "bmp");
    writeImage(out.filePath("seed.png"), small, "png");
    writeImage(out.filePath("seed.jpg"), small, "jpg", 80);
    writeImage(out.filePath("seed-gray.jpg"), small.convertToFormat(QImage::Format_Grayscale8),
               "jpg");
    writeImage(out.filePath("seed-indexed.bmp"), small.convertToFormat(QImage::Format_Indexed8),
               "bmp");
    writeFile(out.filePath("seed.gif"), gifBytes({small, patternImage(9, 7, 2)}, 3));
    return 0;
}
