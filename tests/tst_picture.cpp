/*
 * Writes pictures into a temporary directory and checks what Picture::Load and Picture::LoadInto
 * make of them: exact pixels for lossless formats, close agreement with Qt's own JPEG decode, EXIF
 * turns, transparency laid over white, and the failure numbers for damaged, missing or non-file
 * paths. The memory tests set a byte ceiling on MemoryLedger, run one load or reservation under
 * it, catch any Failure into a value and set the ceiling back to 0 before comparing. A failing
 * QCOMPARE returns from the slot, so a later reset would be skipped and the ceiling would stay in
 * force for later tests. Every slot shares one QTemporaryDir, writing its files before reading
 * them. BitmapEncoder::Save is checked by reading its output back with readBitmap and with QImage.
 */
#include "common/Failure.h"
#include "platform/imageio/BitmapEncoder.h"
#include "platform/imageio/MemoryLedger.h"
#include "platform/imageio/Picture.h"
#include "platform/imageio/PictureLoader.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

// Largest difference between two packed colours over their three low bytes; the top byte is
// ignored. For 0x102030 and 0x122031 the byte differences are 1, 0 and 2, so the result is 2.
int channelDistance(std::int32_t a, std::int32_t b)
{
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(worst, std::abs(((a >> shift) & 255) - ((b >> shift) & 255)));
    return worst;
}

// Columns left of width / 2 take the left colour, so an odd width gives the extra column to the
// right: width 5 makes columns 0 and 1 left and 2 to 4 right.
QImage halves(int width, int height, QColor left, QColor right)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, x < width / 2 ? left : right);
    return image;
}

// A 24-bit bitmap with the given header size, row order, gap before the pixels and
// padding byte, pixel (x, y) taken from image.
QByteArray plainBitmap(const QImage &image, int headerSize, bool topDown, int gap, char padding)
{
    const int width = image.width(), height = image.height();
    // Rows of 24-bit pixels are padded to a multiple of four bytes: width 5 needs 15 bytes and
    // gets 16, width 4 needs 12 and gets no padding.
    const int stride = (width * 3 + 3) & ~3;
    // The pixels start after the 14-byte file header, the info header and the gap; the offset
    // written at byte 10 is what tells a reader to skip the gap.
    const int offset = 14 + headerSize + gap;
    // Zero-filled, so every header field not written below, such as compression at byte 30, stays
    // 0 and leaves the pixels uncompressed; the extra fields of the 108- and 124-byte headers stay
    // zero too.
    QByteArray bytes(offset + stride * height, '\0');
    char *b = bytes.data();
    // Writes the low size bytes of value at byte at, least significant first, the order the bitmap
    // format stores its fields in.
    const auto put = [b](int at, quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            b[at + i] = char(value >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, quint32(bytes.size()), 4);
    put(10, quint32(offset), 4);
    put(14, quint32(headerSize), 4);
    put(18, quint32(width), 4);
    // A negative height marks top-down rows; the cast keeps its two's-complement bits, so a
    // top-down height of 4 is written as 0xFFFFFFFC.
    put(22, quint32(topDown ? -height : height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, quint32(stride * height), 4);
    for (int row = 0; row < height; ++row) {
        // Bottom-up files store the image's last row first, so file row 0 holds y = height - 1.
        const int y = topDown ? row : height - 1 - row;
        char *line = b + offset + qsizetype(row) * stride;
        char *pixel = line;
        for (int x = 0; x < width; ++x, pixel += 3) {
            const QRgb c = image.pixel(x, y);
            // Each pixel is stored blue, green, red.
            pixel[0] = char(qBlue(c));
            pixel[1] = char(qGreen(c));
            pixel[2] = char(qRed(c));
        }
        // Padding fills the bytes between the row's last pixel and the stride; with width 5 that
        // is the single byte at 15.
        for (int i = width * 3; i < stride; ++i)
            line[i] = padding;
    }
    return bytes;
}

} // namespace

// Each _data slot supplies the rows for the slot of the same name without the suffix; Qt Test runs
// the slots in turn on one object.
class TestPicture : public QObject {
    Q_OBJECT
private:
    // Made with the test object and removed with it, so every slot writes into the same directory.
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Passes only when Load throws a Failure carrying number and a non-empty description; a load
    // that returns reaches QFAIL, and an exception of any other type leaves this method uncaught.
    void expectFailure(const QString &file, int number)
    {
        try {
            Picture::Load(file);
            QFAIL("expected a failure");
        } catch (const Failure &failure) {
            QCOMPARE(failure.Number, number);
            QVERIFY(!failure.Description.isEmpty());
        }
    }

private slots:
    // name sets the file's extension and format sets what is actually written, so two rows differ
    // from their names: a PNG saved as .jpg must be recognised by its content, and a bitmap saved
    // as .dib or with no extension must still load.
    void losslessFormatsLoadExactly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("bmp") << "a.bmp" << QByteArray("bmp");
        QTest::newRow("dib holds bitmap content") << "a.dib" << QByteArray("bmp");
        QTest::newRow("png") << "a.png" << QByteArray("png");
        QTest::newRow("content wins over name") << "looks-like.jpg" << QByteArray("png");
        QTest::newRow("no extension") << "noext" << QByteArray("bmp");
    }
    void losslessFormatsLoadExactly()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        const QImage image = patternImage(13, 7, 4);
        writeImage(path(name), image, format.constData());
        const Surface loaded = Picture::Load(path(name));
        // Lossless formats must give exactly the source pixels, compared surface to surface.
        QCOMPARE(loaded, Surface::fromImage(image));
    }

    void plainBitmapsMatchQtReader_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("headerSize");
        QTest::addColumn<bool>("topDown");
        QTest::addColumn<int>("gap");
        // Widths 5 and 4 give rows with and without padding; header sizes 40, 108 and 124 and a
        // gap of 0, 10 or 2 bytes move the pixels to different offsets.
        QTest::newRow("odd width, bottom-up") << QSize(5, 3) << 40 << false << 0;
        QTest::newRow("no padding") << QSize(4, 2) << 40 << false << 0;
        QTest::newRow("top-down") << QSize(7, 4) << 40 << true << 0;
        QTest::newRow("version 5 header, gap before pixels") << QSize(6, 5) << 124 << false << 10;
        QTest::newRow("version 4 header, top-down") << QSize(1, 3) << 108 << true << 2;
    }
    void plainBitmapsMatchQtReader()
    {
        QFETCH(QSize, size);
        QFETCH(int, headerSize);
        QFETCH(bool, topDown);
        QFETCH(int, gap);
        const QImage image = patternImage(size.width(), size.height(), 5);
        // Padding bytes in the file never reach the surface.
        writeFile(path("plain.bmp"), plainBitmap(image, headerSize, topDown, gap, '\x5A'));
        const Surface loaded = Picture::Load(path("plain.bmp"));
        QCOMPARE(loaded, Surface::fromImage(image));
        // Qt's reader must agree too, so the hand-built file is checked by a second decoder as
        // well as against the source image.
        QImageReader reader(path("plain.bmp"));
        QCOMPARE(loaded, Surface::fromImage(reader.read()));
    }

    void loadIntoReusesTargetOfAnySize_data()
    {
        QTest::addColumn<QSize>("before");
        // Targets larger than, equal to and smaller than the 9 x 6 picture.
        QTest::newRow("larger") << QSize(300, 200);
        QTest::newRow("same") << QSize(9, 6);
        QTest::newRow("smaller") << QSize(2, 1);
    }
    void loadIntoReusesTargetOfAnySize()
    {
        QFETCH(QSize, before);
        const QImage image = patternImage(9, 6, 3);
        writeImage(path("into.bmp"), image, "bmp");
        writeImage(path("into.jpg"), image, "jpg", 90);
        writeImage(path("into.png"), image, "png");
        // For each format, a fresh target of the before size, filled with another pattern, must
        // end up equal to a plain Load of the same file, so neither the old size nor an old pixel
        // may survive LoadInto.
        for (const char *name : {"into.bmp", "into.jpg", "into.png"}) {
            Surface target = Surface::fromImage(patternImage(before.width(), before.height(), 8));
            Picture::LoadInto(path(name), target);
            QCOMPARE(target, Picture::Load(path(name)));
        }
    }

    // The second frame is solid green, so any of its pixels showing through would break the first
    // comparison.
    void gifTakesFirstFrameAndTransparencyIsWhite()
    {
        const QImage first = halves(6, 3, QColor(200, 10, 10), QColor(10, 10, 200));
        const QImage second = solidImage(6, 3, QColor(0, 250, 0));
        writeFile(path("anim.gif"), gifBytes({first, second}));
        Surface loaded = Picture::Load(path("anim.gif"));
        QCOMPARE(loaded, Surface::fromImage(first));

        // Palette index 0 is the first colour met: the left half of the frame.
        writeFile(path("transparent.gif"), gifBytes({first}, 0));
        loaded = Picture::Load(path("transparent.gif"));
        // Pixel (0, 0) lies in the transparent left half, pixel (5, 2) in the opaque right half.
        QCOMPARE(loaded.pixel(0, 0), Surface::White);
        QCOMPARE(loaded.pixel(5, 2), colourValue(10, 10, 200));
    }

    // Three black pixels at alpha 0, 255 and 128 show how alpha is laid over white: 0 gives white,
    // 255 gives black, and 128 gives 255 × (255 − 128) / 255 = 127 in each channel.
    void pngAlphaLiesOverWhite()
    {
        QImage image(3, 1, QImage::Format_ARGB32);
        image.setPixel(0, 0, qRgba(0, 0, 0, 0));
        image.setPixel(1, 0, qRgba(0, 0, 0, 255));
        image.setPixel(2, 0, qRgba(0, 0, 0, 128));
        writeImage(path("alpha.png"), image, "png");
        const Surface loaded = Picture::Load(path("alpha.png"));
        QCOMPARE(loaded.pixel(0, 0), Surface::White);
        QCOMPARE(loaded.pixel(1, 0), 0);
        QCOMPARE(loaded.pixel(2, 0), colourValue(127, 127, 127));
    }

    // The two decodes need not match exactly: any channel of any pixel may differ by up to 2, and
    // a failure reports the worst difference found.
    void jpegMatchesQtDecoder()
    {
        writeImage(path("photo.jpg"), patternImage(64, 48, 9), "jpg", 90);
        const Surface ours = Picture::Load(path("photo.jpg"));
        QImageReader reader(path("photo.jpg"));
        const Surface qts = Surface::fromImage(reader.read());
        QCOMPARE(ours.width(), 64);
        QCOMPARE(ours.height(), 48);
        int worst = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                worst = std::max(worst, channelDistance(ours.pixel(x, y), qts.pixel(x, y)));
        QVERIFY2(worst <= 2, qPrintable(QStringLiteral("decoders differ by %1").arg(worst)));
    }

    // The stored picture is 32 x 16, red on the left and blue on the right; redAt lies inside the
    // red half after the turn. Mirrored and half-turned pictures put red on the right; orientation
    // 6 puts it at the top of a 16 x 32 picture and orientation 8 at the bottom.
    void exifOrientationIsApplied_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("redAt"); // a point inside the red half after turning
        QTest::newRow("upright") << 1 << QSize(32, 16) << QPoint(4, 8);
        QTest::newRow("mirrored") << 2 << QSize(32, 16) << QPoint(28, 8);
        QTest::newRow("upside down") << 3 << QSize(32, 16) << QPoint(28, 8);
        QTest::newRow("turned right") << 6 << QSize(16, 32) << QPoint(8, 4);
        QTest::newRow("turned left") << 8 << QSize(16, 32) << QPoint(8, 28);
    }
    void exifOrientationIsApplied()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, size);
        QFETCH(QPoint, redAt);
        writeImage(path("plain.jpg"), halves(32, 16, Qt::red, Qt::blue), "jpg", 95);
        // The same JPEG bytes with an EXIF segment giving the orientation, written as a second
        // file.
        writeFile(path("turned.jpg"),
                  PictureFixtures::withExifSegment(readFile(path("plain.jpg")),
                                                   PictureFixtures::exifOrientation(orientation)));
        const Surface loaded = Picture::Load(path("turned.jpg"));
        QCOMPARE(QSize(loaded.width(), loaded.height()), size);
        // JPEG gives red back only approximately, so each channel may differ by up to 8 at a point
        // well away from the red-blue border.
        QVERIFY(channelDistance(loaded.pixel(redAt.x(), redAt.y()), colourValue(255, 0, 0)) <= 8);
        // Every viewer turns it the same way.
        QImageReader reader(path("turned.jpg"));
        reader.setAutoTransform(true);
        QCOMPARE(reader.read().size(), size);
    }

    // Each row is written as given and must fail with the number given; whole files are encoded
    // first so that the cut rows start from real encoder output.
    void badFilesFail_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("number");
        const QImage image = patternImage(40, 30, 2);
        writeImage(m_dir.filePath("whole.jpg"), image, "jpg", 90);
        writeImage(m_dir.filePath("whole.bmp"), image, "bmp");
        writeImage(m_dir.filePath("whole.png"), image, "png");
        const QByteArray jpg = readFile(m_dir.filePath("whole.jpg"));
        const QByteArray bmp = readFile(m_dir.filePath("whole.bmp"));
        const QByteArray png = readFile(m_dir.filePath("whole.png"));
        const QByteArray gif = gifBytes({solidImage(40, 30, Qt::green)});
        // Every row expects the same number, whether the file is empty, plain text, cut short or
        // noise.
        QTest::newRow("empty") << "empty.bmp" << QByteArray() << 481;
        QTest::newRow("text named bmp") << "notes.bmp" << QByteArray("just some words\n") << 481;
        QTest::newRow("truncated jpeg") << "cut.jpg" << jpg.left(jpg.size() / 2) << 481;
        QTest::newRow("jpeg header only") << "head.jpg" << jpg.left(20) << 481;
        QTest::newRow("truncated bitmap") << "cut.bmp" << bmp.left(bmp.size() / 2) << 481;
        QTest::newRow("truncated png") << "cut.png" << png.left(png.size() / 2) << 481;
        QTest::newRow("truncated gif") << "cut.gif" << gif.left(gif.size() - 200) << 481;
        // 5000 bytes of one repeated value under a .jpg name.
        QTest::newRow("random bytes") << "noise.jpg" << QByteArray(5000, '\x5A') << 481;
    }
    void badFilesFail()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, number);
        writeFile(path(name), bytes);
        expectFailure(path(name), number);
    }

    // A missing file and an empty path give one number, a directory named like a picture gives
    // another.
    void missingAndNonFilesFail()
    {
        expectFailure(path("missing.jpg"), 53);
        expectFailure(QString(), 53);
        QVERIFY(QDir(m_dir.path()).mkpath("folder.jpg"));
        expectFailure(path("folder.jpg"), 75);
    }

    // Any canvas the machine has the memory for loads; the old fixed budget of
    // 1 GiB refused this one.
    void largeCanvasLoads()
    {
        // 20000 x 20000 is 400 million pixels; the file is removed right after the load, and the
        // first and last pixels are both checked.
        const QString file = path("large.png");
        PictureFixtures::writeSolidPng(file, 20000, 20000, qRgb(10, 200, 30));
        Surface loaded;
        Picture::LoadInto(file, loaded);
        QFile::remove(file);
        QCOMPARE(loaded.width(), 20000);
        QCOMPARE(loaded.height(), 20000);
        QCOMPARE(loaded.pixel(19999, 19999), colourValue(10, 200, 30));
        QCOMPARE(loaded.pixel(0, 0), colourValue(10, 200, 30));
    }

    // A picture whose decode would not fit is refused from its header, before
    // anything large is taken; the decoder's own working memory counts.
    void pictureThatDoesNotFitIsRefusedFromItsHeader_data()
    {
        // Each row gives a file, a ceiling in MiB and the outcome as "number description", or
        // "loaded".
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("ceilingMiB");
        QTest::addColumn<QString>("outcome");
        const QString outOfMemory = QStringLiteral("7 Out of memory");
        const QString invalid = QStringLiteral("481 Invalid picture");
        // A valid 16 x 16 picture whose rows are 48 bytes, three per pixel.
        PictureFixtures::Png png;
        png.width = png.height = 16;
        png.rows = QList<QByteArray>(16, QByteArray(48, '\x40'));
        const QByteArray smallPng = PictureFixtures::pngFile(png);
        // pngClaiming changes the size the header declares. Even at three bytes a pixel, 6000 x
        // 4000 needs 72,000,000 bytes, more than the 67,108,864 of 64 MiB, so it is refused; 3000
        // x 2000 needs 18,000,000, fits, and decoding then runs out of data.
        QTest::newRow("png claiming more than fits")
            << "a.png" << PictureFixtures::pngClaiming(smallPng, 6000, 4000) << 64 << outOfMemory;
        QTest::newRow("png claiming what fits, cut off")
            << "a.png" << PictureFixtures::pngClaiming(smallPng, 3000, 2000) << 64 << invalid;
        PictureFixtures::Gif gif;
        // The screen, not the 1 x 1 frame, sets the picture's size: 6000 x 6000 at three bytes a
        // pixel is 108,000,000 bytes, above 64 MiB.
        gif.screen = QSize(6000, 6000);
        gif.frame = QSize(1, 1);
        gif.palette = {qRgb(1, 2, 3), qRgb(4, 5, 6)};
        gif.indices = QByteArray(1, '\0');
        QTest::newRow("gif claiming a screen more than fits")
            << "a.gif" << PictureFixtures::gifFile(gif) << 64 << outOfMemory;
        PictureFixtures::Jpeg jpeg;
        jpeg.width = jpeg.height = 16;
        jpeg.samples = PictureFixtures::patternSamples(16, 16, 3, 1);
        // The same 16 x 16 samples encoded once baseline and once progressive, so the two rows
        // below differ only in the coding.
        const QByteArray baseline = PictureFixtures::jpegFile(jpeg);
        jpeg.progressive = true;
        const QByteArray progressive = PictureFixtures::jpegFile(jpeg);
        // 16000 x 16000 pixels take 768 MiB; a progressive picture's coefficients
        // as much again.
        QTest::newRow("baseline jpeg claiming 16000 x 16000")
            << "a.jpg" << PictureFixtures::jpegClaiming(baseline, 16000, 16000) << 1024 << invalid;
        // Both rows claim 16000 x 16000 under 1024 MiB: the baseline one fits and fails on its
        // missing data, the progressive one does not fit.
        QTest::newRow("progressive jpeg claiming 16000 x 16000")
            << "a.jpg" << PictureFixtures::jpegClaiming(progressive, 16000, 16000) << 1024
            << outOfMemory;
    }
    void pictureThatDoesNotFitIsRefusedFromItsHeader()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, ceilingMiB);
        QFETCH(QString, outcome);
        writeFile(path(name), bytes);
        // The ceiling is in bytes, so MiB are shifted left by 20; 64 becomes 67,108,864.
        MemoryLedger::setCeilingForTesting(qint64(ceilingMiB) << 20);
        QString got;
        try {
            Picture::Load(path(name));
            // Reached only if Load returned.
            got = QStringLiteral("loaded");
        } catch (const Failure &failure) {
            got = QString::number(failure.Number) + u' ' + failure.Description;
        }
        // Cleared before the comparison, which would return from the slot on failure and skip this
        // line.
        MemoryLedger::setCeilingForTesting(0);
        QCOMPARE(got, outcome);
    }

    // A bitmap's pixels lie in the file as they are: whether a large one fits is
    // known, and refused, before anything is read.
    void largeBitmapThatDoesNotFitIsRefused()
    {
        // The truncate below extends the file by 18000 bytes a row, three per 6000-pixel row, for
        // 4000 rows: 72,000,000 bytes, more than the 64 MiB ceiling.
        PictureFixtures::Bitmap b;
        b.width = 6000;
        b.height = 4000;
        const QByteArray header = PictureFixtures::bitmapFile(b);
        writeFile(path("large.bmp"), header);
        // The pixels are there, as a hole the file system fills with zeros.
        QVERIFY(::truncate(QFile::encodeName(path("large.bmp")).constData(),
                           header.size() + qint64(18000) * 4000) == 0);
        MemoryLedger::setCeilingForTesting(qint64(64) << 20);
        QString got;
        try {
            Picture::Load(path("large.bmp"));
        } catch (const Failure &failure) {
            // got stays empty when Load returns, so the comparison fails then too.
            got = failure.Description;
        }
        MemoryLedger::setCeilingForTesting(0);
        QCOMPARE(got, QStringLiteral("Out of memory"));
    }

    // Decodes on other threads (the look-ahead workers) hold their memory until
    // they end, and a decode here counts on none of it.
    void decodesInFlightCountAgainstEachOther()
    {
        // The other thread reserves 60 MiB into a Reservation that lives in this scope, so the
        // reservation is still held after the thread is joined.
        MemoryLedger::setCeilingForTesting(qint64(100) << 20);
        std::optional<MemoryLedger::Reservation> other;
        std::thread([&] {
            other.emplace();
            other->resize(qint64(60) << 20);
        }).join();
        MemoryLedger::Reservation here;
        bool refused = false;
        try {
            // 60 more would make 120 MiB, over the 100 MiB ceiling, so the resize is refused and
            // takes nothing.
            here.resize(qint64(60) << 20);
        } catch (const Failure &failure) {
            refused = failure.Number == Err::OutOfMemory;
        }
        QVERIFY(refused);
        QCOMPARE(here.bytes(), 0);
        // Releasing the other reservation returns its 60 MiB; the same resize then succeeds, and
        // the ledger holds exactly this one.
        other.reset();
        here.resize(qint64(60) << 20);
        QCOMPARE(MemoryLedger::reserved(), qint64(60) << 20);
        MemoryLedger::setCeilingForTesting(0);
    }

    // A turned picture is put upright row by row as it is decoded: it never
    // takes two copies, so it loads where memory holds only one.
    void turnedPictureTakesOneCopy_data()
    {
        // Each row is a 2000 x 1500 picture stored sideways, so it loads as 1500 x 2000.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        PictureFixtures::Jpeg jpeg;
        jpeg.width = 2000;
        jpeg.height = 1500;
        jpeg.samples = PictureFixtures::patternSamples(2000, 1500, 3, 2);
        QTest::newRow("jpeg") << "t.jpg"
                              << PictureFixtures::withExifSegment(
                                     PictureFixtures::jpegFile(jpeg),
                                     PictureFixtures::exifOrientation(6));
        PictureFixtures::Png png;
        png.width = 2000;
        png.height = 1500;
        // Rows of 6000 bytes, three per pixel of the 2000-pixel width.
        png.rows = QList<QByteArray>(1500, QByteArray(6000, '\x33'));
        // Drops the first six bytes of the EXIF segment body and keeps the TIFF structure that an
        // eXIf chunk holds.
        png.exif = PictureFixtures::exifOrientation(8).mid(6);
        QTest::newRow("png") << "t.png" << PictureFixtures::pngFile(png);
    }
    void turnedPictureTakesOneCopy()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        writeFile(path(name), bytes);
        // One copy is 9 MB, in pixel blocks of 2 MiB: 10 MiB.
        MemoryLedger::setCeilingForTesting(qint64(14) << 20);
        Surface turned;
        QString got = QStringLiteral("loaded");
        try {
            Picture::LoadInto(path(name), turned);
        } catch (const Failure &failure) {
            got = failure.Description;
        }
        MemoryLedger::setCeilingForTesting(0);
        QCOMPARE(got, QStringLiteral("loaded"));
        QCOMPARE(QSize(turned.width(), turned.height()), QSize(1500, 2000));
    }

    // A later picture costs the canvas it is cut to, not its own size, on the
    // look-ahead workers too; a result made for another clip is not taken.
    void clippedLoadCostsTheClip()
    {
        // 4000 x 4000 at three bytes a pixel is 48,000,000 bytes, far above the 16 MiB ceiling, so
        // the whole load is refused.
        const QString file = path("later.png");
        PictureFixtures::writeSolidPng(file, 4000, 4000, qRgb(1, 2, 3));
        MemoryLedger::setCeilingForTesting(qint64(16) << 20);
        QString whole;
        try {
            Picture::Load(file);
        } catch (const Failure &failure) {
            whole = failure.Description;
        }
        Surface part;
        PictureLoader loader;
        // Prefetch and load ask for the same 300 x 200 canvas, so the look-ahead result may serve
        // the load, and it must cost only the clip.
        loader.prefetch({file}, QSize(300, 200));
        loader.load(file, part, QSize(300, 200));
        Surface other;
        // The prefetch is for 30 x 20 but the load asks for 40 x 50, so the load must give the 40
        // x 50 it asked for and not the prefetched result.
        loader.prefetch({file}, QSize(30, 20));
        loader.load(file, other, QSize(40, 50));
        MemoryLedger::setCeilingForTesting(0);
        QCOMPARE(whole, QStringLiteral("Out of memory"));
        QCOMPARE(QSize(part.width(), part.height()), QSize(300, 200));
        QCOMPARE(part.pixel(299, 199), colourValue(1, 2, 3));
        QCOMPARE(QSize(other.width(), other.height()), QSize(40, 50));
    }

    void saveWritesStrictBitmap_data()
    {
        QTest::addColumn<int>("width");
        // Widths 1 to 4 give rows of 3, 6, 9 and 12 bytes, one of each remainder modulo four;
        // width 37 gives 111 bytes.
        QTest::newRow("padded by 3") << 1;
        QTest::newRow("padded by 2") << 2;
        QTest::newRow("padded by 1") << 3;
        QTest::newRow("no padding") << 4;
        QTest::newRow("odd") << 37;
    }
    void saveWritesStrictBitmap()
    {
        QFETCH(int, width);
        const Surface surface = Surface::fromImage(patternImage(width, 5, 6));
        BitmapEncoder::Save(surface, path("out.bmp"));
        // readBitmap reads the saved bytes back first and must give exactly the saved surface.
        QCOMPARE(readBitmap(path("out.bmp")), surface);
        // Qt reads it back the same.
        QCOMPARE(Surface::fromImage(QImage(path("out.bmp"))), surface);
    }
};

// Runs the suite without a GUI application; the .moc include supplies the moc code that a Q_OBJECT
// class declared in a .cpp file needs.
QTEST_GUILESS_MAIN(TestPicture)
#include "tst_picture.moc"
