/*
 * Checks that a quick header probe agrees with a full decode of the same file: the same kind,
 * format and size, and the same error code when a file is refused. Each data-driven test follows
 * the QTest pattern: its _data function builds rows of bytes, and the test writes each row into a
 * temporary folder, runs PictureHeader::Read or DateTaken, and compares the result with
 * Picture::Load or with a fixed value. A memory ceiling set once for the whole case makes
 * oversized claims fail the same way on every machine. Some rows read prepared files from the
 * folder named by QUORVANE_FORMAT_FIXTURES. The last test drives PictureHeaderCache through two
 * request rounds and waits until it is no longer busy.
 */
#include "common/Failure.h"
#include "platform/imageio/MemoryLedger.h"
#include "platform/imageio/Picture.h"
#include "platform/imageio/PictureHeader.h"
#include "platform/imageio/PictureHeaderCache.h"
#include "tests/support/ExifFixtures.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>

using namespace TestSupport;
using PictureHeader::Kind;

namespace {

// Encodes into an in-memory buffer. qFatal stops the whole run if the encoder is missing, so a row
// never quietly carries empty bytes.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        qFatal("cannot encode %s", format);
    return bytes;
}

// A bitmap whose rows run top-down: its height is stored negative.
QByteArray topDown(QByteArray bitmap)
{
    // In a bitmap, byte 22 is the height field of the info header, which follows the 14-byte file
    // header and the header's size and width fields. Negating it flips the row order but keeps the
    // picture 40 x 30, so the probe must report the absolute height.
    const qint32 height = qFromLittleEndian<qint32>(bitmap.constData() + 22);
    qToLittleEndian<qint32>(-height, bitmap.data() + 22);
    return bitmap;
}

// A whole PNG header claiming a picture far over what the tests let the machine give.
QByteArray hugePng()
{
    // IHDR data is 13 bytes: big-endian width and height, then bit depth and colour type, then
    // three zero bytes. At 40000 x 40000 with three bytes a pixel, that is 4.8e9 bytes, far over
    // the 256 MiB ceiling set in initTestCase.
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(40000, header.data());
    qToBigEndian<quint32>(40000, header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 2; // RGB
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + ExifFixtures::PngChunk("IHDR", header) +
           ExifFixtures::PngChunk("IDAT", QByteArray::fromHex("789c030000000001")) +
           ExifFixtures::PngChunk("IEND", {});
}

} // namespace

// The header probe against the load it stands in for: the same size, the same verdict.
class TestPictureHeader : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // The temporary folder and everything written into it go away with the test object, so rows
    // can reuse short names across tests.
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    // Claims are judged against what the machine can give; a ceiling makes that the
    // same on every machine.
    void initTestCase() { MemoryLedger::setCeilingForTesting(qint64(256) * 1024 * 1024); }
    void cleanupTestCase() { MemoryLedger::setCeilingForTesting(0); }

    void pictures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("expected"); // invalid: whatever the load gives
        QTest::addColumn<QByteArray>("format");

        // It is wider than it is tall (24 x 10), so a quarter turn visibly swaps the reported size
        // to 10 x 24.
        const QImage wide = patternImage(24, 10, 3);
        const QByteArray jpeg = encoded(wide, "jpg");
        const QByteArray png = encoded(patternImage(17, 5, 1), "png");
        const QByteArray bmp = encoded(patternImage(40, 30, 2), "bmp");
        QTest::newRow("bitmap") << "a.bmp" << bmp << QSize(40, 30) << QByteArray("bmp");
        QTest::newRow("top-down bitmap")
            << "b.bmp" << topDown(bmp) << QSize(40, 30) << QByteArray("bmp");
        // The content is a bitmap under a .jpg name. The expected format "bmp" shows the probe
        // goes by the bytes, not by the extension.
        QTest::newRow("bitmap named .jpg") << "c.jpg" << bmp << QSize(40, 30) << QByteArray("bmp");
        QTest::newRow("gif") << "d.gif" << gifBytes({patternImage(13, 7, 1)}) << QSize(13, 7)
                             << QByteArray("gif");
        // The encoder takes "jpg", but the probe is expected to report the format as "jpeg".
        QTest::newRow("jpeg") << "e.jpg" << jpeg << QSize(24, 10) << QByteArray("jpeg");
        QTest::newRow("jpeg turned a quarter by EXIF")
            << "f.jpg" << ExifFixtures::IntoJpeg(jpeg, ExifFixtures::Tiff(6)) << QSize(10, 24)
            << QByteArray("jpeg");
        // EXIF orientations 5 to 8 swap width and height, so a transpose reports 10 x 24 just as
        // orientation 6 does.
        QTest::newRow("jpeg transposed by EXIF")
            << "g.jpg" << ExifFixtures::IntoJpeg(jpeg, ExifFixtures::Tiff(5)) << QSize(10, 24)
            << QByteArray("jpeg");
        // A mirror (orientation 2) flips without turning, so the size stays 24 x 10.
        QTest::newRow("jpeg mirrored by EXIF")
            << "h.jpg" << ExifFixtures::IntoJpeg(jpeg, ExifFixtures::Tiff(2)) << QSize(24, 10)
            << QByteArray("jpeg");
        QTest::newRow("png") << "i.png" << png << QSize(17, 5) << QByteArray("png");
        // Turned exactly when the load turns it (Qt 6.4's reader does not).
        QTest::newRow("png with an eXIf orientation")
            << "j.png" << ExifFixtures::IntoPng(png, ExifFixtures::Tiff(6)) << QSize()
            << QByteArray("png");
    }
    // The size is always checked against what the load produces. A fixed expected size is checked
    // only when the row gives one, so the eXIf row passes whichever way the reader treats
    // orientation.
    void pictures()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, expected);
        QFETCH(QByteArray, format);
        writeFile(path(name), bytes);

        const PictureHeader::Info info = PictureHeader::Read(path(name));
        const Surface loaded = Picture::Load(path(name));
        QCOMPARE(info.kind, Kind::Picture);
        QCOMPARE(info.format, format);
        QCOMPARE(info.size, QSize(loaded.width(), loaded.height()));
        if (expected.isValid())
            QCOMPARE(info.size, expected);
    }

    // Every picture the format tests make with Debian's encoders (HEIF, AVIF, WebP,
    // TIFF, JPEG XL, ...): its header gives the size the load gives.
    void otherFormats_data()
    {
        QTest::addColumn<QString>("file");
        // A QVERIFY2 failure inside a _data function stops the test function before any row runs,
        // so a missing fixture folder shows up as one clear failure.
        const QString folder = qEnvironmentVariable("QUORVANE_FORMAT_FIXTURES");
        QVERIFY2(!folder.isEmpty() && QFile::exists(QDir(folder).filePath("manifest.txt")),
                 "the format fixtures are made by CTest's format_fixtures first");
        const QByteArray manifest = readFile(QDir(folder).filePath(QStringLiteral("manifest.txt")));
        for (const QByteArray &line : manifest.split('\n')) {
            // Each manifest line's first space-separated word is a file name. The empty line after
            // the final newline yields an empty name and is skipped.
            const QByteArray name = line.split(' ').first();
            if (!name.isEmpty())
                QTest::newRow(name.constData()) << QDir(folder).filePath(QString::fromUtf8(name));
        }
    }
    void otherFormats()
    {
        QFETCH(QString, file);
        // The format is not compared because these fixtures span many readers. Only kind and size
        // must match the load.
        const PictureHeader::Info info = PictureHeader::Read(file);
        QCOMPARE(info.kind, Kind::Picture);
        const Surface loaded = Picture::Load(file);
        QCOMPARE(info.size, QSize(loaded.width(), loaded.height()));
    }

    // Headers that claim more than a load would ever take are unreadable before
    // anything is decoded.
    void hugeClaims_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QByteArray tiff = QByteArray::fromHex("49492A0008000000") + QByteArray::fromHex("0200");
        tiff += QByteArray::fromHex("000104000100000040420F00"); // width 1000000
        tiff += QByteArray::fromHex("010104000100000040420F00"); // height 1000000
        tiff += QByteArray(4, '\0');
        // 1000000 x 1000000 is 1e12 pixels, so even one byte a pixel is far past the ceiling.
        QTest::newRow("tiff claiming 1000000 x 1000000") << "huge.tif" << tiff;
        const QString folder = qEnvironmentVariable("QUORVANE_FORMAT_FIXTURES");
        QByteArray webp = readFile(QDir(folder).filePath(QStringLiteral("webp-animated.webp")));
        // The size check stops a missing or short fixture before replace writes into bytes 24 to
        // 29.
        QVERIFY2(webp.size() > 40, "the format fixtures are made by CTest's format_fixtures first");
        webp.replace(24, 6, QByteArray::fromHex("5FEA005FEA00")); // canvas 60000 x 60000
        QTest::newRow("animated webp on a canvas of 60000 x 60000") << "huge.webp" << webp;
    }
    // Only the kind and the fact that the load throws are checked here. The matching error codes
    // are covered by notLoaded.
    void hugeClaims()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        writeFile(path(name), bytes);
        const PictureHeader::Info info = PictureHeader::Read(path(name));
        QCOMPARE(info.kind, Kind::Unreadable);
        QVERIFY_THROWS_EXCEPTION(Failure, Picture::Load(path(name)));
    }

    void notLoaded_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // null: made by the test itself
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("error");

        const QByteArray bmp = encoded(patternImage(40, 30, 2), "bmp");
        const QByteArray jpeg = encoded(patternImage(24, 10, 3), "jpg");
        // A null byte array means nothing is written, so the file really does not exist.
        QTest::newRow("missing file")
            << "missing.bmp" << QByteArray() << int(Kind::Unreadable) << Err::FileNotFound;
        QTest::newRow("folder") << "folder.bmp" << QByteArray() << int(Kind::Unreadable)
                                << Err::PathFileAccess;
        // An empty literal is empty but not null, so this row does write a zero-byte file.
        QTest::newRow("empty file")
            << "empty.jpg" << QByteArray("") << int(Kind::NotPicture) << Err::InvalidPicture;
        QTest::newRow("text") << "notes.jpg" << QByteArray("Shopping list:\n- bread\n")
                              << int(Kind::NotPicture) << Err::InvalidPicture;
        // Halving keeps the header intact but cuts the pixel data. The file is recognised as a
        // picture, so it counts as unreadable rather than not a picture.
        QTest::newRow("cut-off bitmap") << "cut.bmp" << bmp.left(bmp.size() / 2)
                                        << int(Kind::Unreadable) << Err::InvalidPicture;
        QTest::newRow("jpeg cut inside its header")
            << "cut.jpg" << jpeg.left(40) << int(Kind::Unreadable) << Err::InvalidPicture;
        // The load refuses what the machine cannot give; the probe says so at once.
        QTest::newRow("png claiming more than the machine can give")
            << "huge.png" << hugePng() << int(Kind::Unreadable) << Err::OutOfMemory;
        QByteArray gif = gifBytes({patternImage(13, 7, 1)});
        // Offsets 6 and 8 follow the six-byte GIF signature. A 60000 x 60000 screen is 3.6e9
        // pixels, well past the ceiling.
        qToLittleEndian<quint16>(60000, gif.data() + 6); // logical screen 60000 x 60000
        qToLittleEndian<quint16>(60000, gif.data() + 8);
        QTest::newRow("gif on a screen the machine cannot give")
            << "huge.gif" << gif << int(Kind::Unreadable) << Err::OutOfMemory;
        // The probe knows a GIF by the same two versions the load decodes.
        QByteArray unknownVersion = gifBytes({patternImage(13, 7, 1)});
        // Only the six-byte signature changes. The rest of the file is still a valid GIF stream,
        // so the signature alone decides the verdict.
        unknownVersion.replace(0, 6, "GIF88a");
        QTest::newRow("gif of a version no reader knows")
            << "odd.gif" << unknownVersion << int(Kind::NotPicture) << Err::InvalidPicture;
    }
    void notLoaded()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, kind);
        QFETCH(int, error);
        // The folder row makes a directory at the file's path instead of writing bytes.
        if (name == QLatin1String("folder.bmp"))
            QVERIFY(QDir(m_dir.path()).mkpath(name));
        else if (!bytes.isNull())
            writeFile(path(name), bytes);

        const PictureHeader::Info info = PictureHeader::Read(path(name));
        QCOMPARE(int(info.kind), kind);
        QCOMPARE(info.error, error);
        // No refused file may report a size, whatever its kind.
        QVERIFY(!info.size.isValid());
        // The load refuses it with the same code.
        try {
            Picture::Load(path(name));
            QFAIL("the load took it");
        } catch (const Failure &failure) {
            QCOMPARE(failure.Number, error);
        }
    }

    void dateTaken_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QDateTime>("expected"); // invalid: the file's modification time

        const QByteArray jpeg = encoded(patternImage(24, 10, 3), "jpg");
        const QByteArray png = encoded(patternImage(17, 5, 1), "png");
        // This is the value each dated row's EXIF date string is expected to parse to.
        const QDateTime taken(QDate(2019, 7, 14), QTime(9, 30, 5));
        QTest::newRow("jpeg with a date")
            << "dated.jpg"
            << ExifFixtures::IntoJpeg(jpeg, ExifFixtures::Tiff(1, "2019:07:14 09:30:05")) << taken;
        QTest::newRow("png with a date")
            << "dated.png"
            << ExifFixtures::IntoPng(png, ExifFixtures::Tiff(1, "2019:07:14 09:30:05")) << taken;
        QTest::newRow("tiff with a date")
            << "dated.tif" << ExifFixtures::TiffPicture(3, "2019:07:14 09:30:05") << taken;
        QTest::newRow("webp with a date")
            << "dated.webp"
            << ExifFixtures::WebpWithExif(5, 3, ExifFixtures::Tiff(1, "2019:07:14 09:30:05"), false)
            << taken;
        // The final argument selects the variant whose EXIF block carries a leading prefix, as the
        // row name says. The date must still be found.
        QTest::newRow("webp with a date after an Exif prefix")
            << "prefixed.webp"
            << ExifFixtures::WebpWithExif(5, 3, ExifFixtures::Tiff(1, "2019:07:14 09:30:05"), true)
            << taken;
        QTest::newRow("webp with EXIF but no date")
            << "undated.webp" << ExifFixtures::WebpWithExif(5, 3, ExifFixtures::Tiff(1), false)
            << QDateTime();
        QTest::newRow("jpeg with EXIF but no date")
            << "undated.jpg" << ExifFixtures::IntoJpeg(jpeg, ExifFixtures::Tiff(6)) << QDateTime();
        // An all-zero date counts as no date, so DateTaken falls back to the modification time.
        QTest::newRow("camera without a clock")
            << "zero.jpg"
            << ExifFixtures::IntoJpeg(jpeg, ExifFixtures::Tiff(1, "0000:00:00 00:00:00"))
            << QDateTime();
        // A DNG keeps its date in its first directory's EXIF directory, as a TIFF does.
        const QByteArray dng = readFile(QDir(qEnvironmentVariable("QUORVANE_FORMAT_FIXTURES"))
                                            .filePath(QStringLiteral("dng-12bit-strip.dng")));
        // This row exists only when the DNG fixture is present, so the test can still run without
        // it.
        if (!dng.isEmpty())
            QTest::newRow("dng with a date")
                << "dated.dng" << dng << QDateTime(QDate(2024, 7, 14), QTime(21, 3, 9));
        QTest::newRow("jpeg without EXIF") << "plain.jpg" << jpeg << QDateTime();
        QTest::newRow("gif") << "plain.gif" << gifBytes({patternImage(3, 3, 1)}) << QDateTime();
        // Even a file that is not a picture gets its modification time from DateTaken rather than
        // an invalid value.
        QTest::newRow("text") << "notes.txt" << QByteArray("text") << QDateTime();
    }
    void dateTaken()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QDateTime, expected);
        writeFile(path(name), bytes);
        // A fixed modification time makes the fallback comparable. The inner block closes the file
        // before DateTaken reads it.
        const QDateTime modified(QDate(2001, 2, 3), QTime(4, 5, 6));
        {
            QFile file(path(name));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
        QCOMPARE(PictureHeader::DateTaken(path(name)), expected.isValid() ? expected : modified);
        // Read's date is checked only for dated rows. For undated rows, DateTaken's fallback is
        // the only thing compared.
        if (expected.isValid()) {
            const PictureHeader::Info info = PictureHeader::Read(path(name));
            QCOMPARE(info.kind, Kind::Picture);
            QCOMPARE(info.taken, expected);
        }
    }

    // Olympus and Panasonic raw files are TIFF structures under signatures of their
    // own; their date is read as a TIFF's (LibRaw need not read the rest).
    void dateTakenOfRawFilesWithTheirOwnSignature_data()
    {
        QTest::addColumn<QByteArray>("signature");
        QTest::newRow("orf") << QByteArray("IIRO");
        QTest::newRow("orf, another") << QByteArray("IIRS");
        QTest::newRow("rw2") << QByteArray("IIU\0", 4);
    }
    // The first four bytes, where a TIFF keeps its byte order and magic number, are replaced with
    // the raw signature. The directories after them stay as they were.
    void dateTakenOfRawFilesWithTheirOwnSignature()
    {
        QFETCH(QByteArray, signature);
        writeFile(path("dated.raw"),
                  ExifFixtures::TiffPicture(3, "2019:07:14 09:30:05").replace(0, 4, signature));
        QCOMPARE(PictureHeader::DateTaken(path("dated.raw")),
                 QDateTime(QDate(2019, 7, 14), QTime(9, 30, 5)));
    }

    void dateTakenOfMissingFileIsInvalid()
    {
        // A missing file has no modification time to fall back on, so the result is invalid rather
        // than a fallback time.
        QVERIFY(!PictureHeader::DateTaken(path("nowhere.jpg")).isValid());
    }

    void cacheAnswersOnItsOwnThreadAndSeesChanges()
    {
        PictureHeaderCache cache;
        QSignalSpy updated(&cache, &PictureHeaderCache::updated);
        const QString a = writeImage(path("cache-a.png"), patternImage(6, 4, 1), "png");
        const QString later = path("cache-later.png");
        cache.request({a, later});
        // The cache is still busy right after request, which shows the lookup has not finished
        // before request returns.
        QVERIFY(cache.busy());
        // QTRY_VERIFY polls while running the event loop, which lets the cache deliver its results
        // and the spy record updated.
        QTRY_VERIFY(!cache.busy());
        QVERIFY(updated.count() >= 1);
        QVERIFY(cache.known(a));
        QCOMPARE(cache.known(a)->size, QSize(6, 4));
        // A path that did not exist when it was requested is still cached, as an unreadable entry.
        QCOMPARE(cache.known(later)->kind, Kind::Unreadable);

        // The same path with other contents, and a file that appeared since.
        writeImage(a, patternImage(9, 2, 1), "png");
        {
            QFile file(a);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Moving the modification time a minute ahead keeps it different from the first
            // write's, even on file systems with a coarse clock.
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                     QFileDevice::FileModificationTime));
        }
        writeImage(later, patternImage(3, 3, 1), "bmp");
        cache.request({a, later});
        QTRY_VERIFY(!cache.busy());
        QCOMPARE(cache.known(a)->size, QSize(9, 2));
        QCOMPARE(cache.known(later)->kind, Kind::Picture);
        QCOMPARE(cache.known(later)->size, QSize(3, 3));
        // known gives nothing for a path that was never requested.
        QVERIFY(!cache.known(path("never-asked.png")));
    }
};

// QTEST_MAIN supplies main. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestPictureHeader)
#include "tst_pictureheader.moc"
