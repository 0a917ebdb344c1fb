// make_claiming_images FOLDER
// Writes the inputs of the claim benchmark (bench/run-claim-bench.sh): small files
// whose headers claim huge pictures, a tiny PNG followed by a gigabyte of junk,
// and honest pictures for the canvas and for a large later image.
#include "tests/support/PictureFixtures.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

using namespace PictureFixtures;
using namespace TestSupport;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_claiming_images FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(QStringLiteral("."));
    const auto put = [&](const char *name, const QByteArray &bytes) {
        writeFile(out.filePath(QString::fromLatin1(name)), bytes);
    };

    Png png;
    png.width = png.height = 16;
    png.rows = QList<QByteArray>(16, QByteArray(48, '\x40'));
    put("claim-30000.png", pngClaiming(pngFile(png), 30000, 30000));
    Jpeg jpeg;
    jpeg.width = jpeg.height = 16;
    jpeg.samples = patternSamples(16, 16, 3, 1);
    put("claim-30000.jpg", jpegClaiming(jpegFile(jpeg), 30000, 30000));
    jpeg.progressive = true;
    put("claim-16000-progressive.jpg", jpegClaiming(jpegFile(jpeg), 16000, 16000));
    Gif gif;
    gif.screen = QSize(30000, 30000);
    gif.frame = QSize(1, 1);
    gif.palette = {qRgb(0, 0, 0), qRgb(255, 0, 0)};
    gif.indices = QByteArray(1, '\1');
    put("claim-30000-screen.gif", gifFile(gif));

    // A 1 x 1 picture, then a gigabyte of image data nobody needs (a hole in the
    // file, so that it costs no disk), then its end.
    png.width = png.height = 1;
    png.rows = {QByteArray(3, '\x7F')};
    const QByteArray tiny = pngFile(png);
    const qint64 junk = qint64(1) << 30;
    QByteArray head = tiny.chopped(12);
    for (int i = 3; i >= 0; --i)
        head += char((junk >> (8 * i)) & 0xFF);
    head += "IDAT";
    const QString junkPath = out.filePath(QStringLiteral("tiny-then-1GiB.png"));
    writeFile(junkPath, head);
    QFile file(junkPath);
    if (!file.open(QIODevice::ReadWrite) || !file.resize(head.size() + junk))
        return 1;
    file.seek(head.size() + junk);
    file.write(QByteArray(4, '\0') + tiny.right(12));
    file.close();

    writeImage(out.filePath(QStringLiteral("canvas-1000.bmp")), patternImage(1000, 1000, 3), "bmp");
    writeSolidPng(out.filePath(QStringLiteral("honest-20000.png")), 20000, 20000, qRgb(30, 60, 90));
    return 0;
}
