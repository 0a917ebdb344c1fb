// Bad HEIF, AVIF, WebP, DNG, TIFF and JPEG XL files and bad colour profiles go through the
// real run: each ends in one clear report (or none, a profile being passed over) and
// the run reaches "Done.". Good files of the fixture script are cut, given lying or
// huge headers, or a wrong signature here.
#include "common/Failure.h"
#include "overlay/OverlayRun.h"
#include "platform/imageio/FormatDecoders.h"
#include "platform/imageio/MemoryLedger.h"
#include "tests/support/IccFixtures.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/ScriptedShell.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>

using namespace TestSupport;

namespace {

QByteArray fixture(const QString &name)
{
    return readFile(QDir(qEnvironmentVariable("QUORVANE_FORMAT_FIXTURES")).filePath(name));
}

// The value field of a tag in a little-endian classic TIFF's first directory.
qsizetype tiffValueAt(const QByteArray &tiff, int tag)
{
    const auto *d = reinterpret_cast<const uchar *>(tiff.constData());
    const quint32 ifd = qFromLittleEndian<quint32>(d + 4);
    const int count = qFromLittleEndian<quint16>(d + ifd);
    for (int i = 0; i < count; ++i) {
        const qsizetype at = qsizetype(ifd) + 2 + 12 * qsizetype(i);
        if (qFromLittleEndian<quint16>(d + at) == tag)
            return at + 8;
    }
    return -1;
}

// One strip of the given size, whatever the file holds.
QByteArray tiffWithSize(quint32 width, quint32 height)
{
    QByteArray tiff = fixture(QStringLiteral("tiff-rgb8-plain.tif"));
    for (const auto &[tag, value] :
         {std::pair{256, width}, std::pair{257, height}, std::pair{278, height}}) {
        // Stored as a LONG, whatever type the file gave the tag.
        const qsizetype at = tiffValueAt(tiff, tag);
        qToLittleEndian<quint16>(4, tiff.data() + at - 6);
        qToLittleEndian<quint32>(value, tiff.data() + at);
    }
    return tiff;
}

// A DNG's first kilobyte (its directory and the first rows), the directory
// claiming width x height.
QByteArray dngClaiming(quint32 width, quint32 height)
{
    QByteArray dng = fixture(QStringLiteral("dng-16bit-strip.dng"));
    for (const auto &[tag, value] : {std::pair{256, width}, std::pair{257, height}})
        qToLittleEndian<quint32>(value, dng.data() + tiffValueAt(dng, tag));
    return dng.left(1024);
}

// Every tile of a tiled DNG said to lie beyond the end of the file.
QByteArray dngWithTilesPastTheEnd()
{
    QByteArray dng = fixture(QStringLiteral("dng-14bit-ljpeg-tiles.dng"));
    const qsizetype field = tiffValueAt(dng, 324);
    const quint32 count = qFromLittleEndian<quint32>(dng.constData() + field - 4);
    const qsizetype offsets = qFromLittleEndian<quint32>(dng.constData() + field);
    for (quint32 i = 0; i < count; ++i)
        qToLittleEndian<quint32>(quint32(dng.size()) + 4096 * (i + 1),
                                 dng.data() + offsets + 4 * qsizetype(i));
    return dng;
}

// Every image spatial extents property says this size.
QByteArray heifWithSize(const QString &name, quint32 width, quint32 height)
{
    QByteArray heif = fixture(name);
    for (qsizetype at = heif.indexOf("ispe"); at >= 0; at = heif.indexOf("ispe", at + 4)) {
        qToBigEndian<quint32>(width, heif.data() + at + 8);
        qToBigEndian<quint32>(height, heif.data() + at + 12);
    }
    return heif;
}

QByteArray withBytes(QByteArray bytes, qsizetype at, const QByteArray &patch)
{
    bytes.replace(at, patch.size(), patch);
    return bytes;
}

// A JPEG XL codestream whose size header claims width x height (each at most 2^30)
// and whose metadata is all default; nothing follows.
QByteArray jxlClaiming(quint32 width, quint32 height)
{
    QList<bool> bits;
    const auto put = [&bits](quint64 value, int count) {
        for (int i = 0; i < count; ++i)
            bits.append((value >> i) & 1);
    };
    put(0, 1); // not a small size
    put(3, 2); // height - 1 in 30 bits
    put(height - 1, 30);
    put(0, 3); // no fixed ratio: the width follows
    put(3, 2);
    put(width - 1, 30);
    put(1, 1); // image metadata: all default
    QByteArray out = QByteArray::fromHex("FF0A");
    for (qsizetype i = 0; i < bits.size(); i += 8) {
        uchar byte = 0;
        for (int b = 0; b < 8 && i + b < bits.size(); ++b)
            byte = uchar(byte | uchar(bits[i + b]) << b);
        out.append(char(byte));
    }
    return out;
}

// A JPEG XL container whose codestream box says it ends halfway through the
// codestream it holds.
QByteArray jxlContainerUnderclaiming()
{
    const QByteArray codestream = fixture(QStringLiteral("jxl-lossless.jxl"));
    QByteArray box;
    box.resize(4);
    qToBigEndian<quint32>(quint32(8 + codestream.size() / 2), box.data());
    return QByteArray::fromHex("0000000C4A584C200D0A870A") +
           QByteArray::fromHex("00000014667479706A786C20000000006A786C20") + box + "jxlc" +
           codestream;
}

// Grids no writer makes, from the fixture script: (row, file).
QList<std::pair<const char *, QString>> hostileGrids()
{
    return {{"heic grid of 65,280 references to one tile",
             QStringLiteral("hostile-grid-repeated.heic")},
            {"heic grid with a spare column of tiles",
             QStringLiteral("hostile-grid-spare-column.heic")},
            {"heic grid naming fewer tiles than its rows and columns",
             QStringLiteral("hostile-grid-short.heic")}};
}

} // namespace

class TestHostileFormats : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // As if the machine had 2 GiB to give, so that claims are refused alike on
        // every machine.
        MemoryLedger::setCeilingForTesting(qint64(2) << 30);
    }

    void oneReportEachAndTheRunEnds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("report");

        const QString invalid = QStringLiteral("Invalid picture");
        const QString memory = QStringLiteral("Out of memory");
        const auto cut = [](const QString &name, int percent) {
            const QByteArray bytes = fixture(name);
            return bytes.left(bytes.size() * percent / 100);
        };

        const QByteArray tiff = fixture(QStringLiteral("tiff-rgb8-strips-lzw.tif"));
        QTest::newRow("tiff cut") << "cut.tif" << cut("tiff-rgb8-strips-lzw.tif", 60) << invalid;
        QTest::newRow("tiff cut in its strips")
            << "cutstrips.tif" << cut("tiff-rgb8-tiles-lzw.tif", 90) << invalid;
        QTest::newRow("tiff claiming more columns than its strip holds")
            << "lying.tif" << tiffWithSize(200, 37) << invalid;
        QTest::newRow("tiff claiming 200000 x 200000")
            << "huge.tif" << tiffWithSize(200000, 200000) << memory;
        QTest::newRow("tiff of zero width") << "zero.tif" << tiffWithSize(0, 37) << invalid;
        QTest::newRow("tiff with a wrong signature")
            << "magic.tif" << withBytes(tiff, 0, "IX") << invalid;

        const QByteArray heic = fixture(QStringLiteral("heic-photo.heic"));
        QTest::newRow("heic cut") << "cut.heic" << cut("heic-photo.heic", 70) << invalid;
        QTest::newRow("heic grid cut") << "cutgrid.heic" << cut("heic-grid.heic", 80) << invalid;
        QTest::newRow("heic claiming more pixels than coded")
            << "lying.heic" << heifWithSize("heic-photo.heic", 200, 300) << invalid;
        QTest::newRow("heic claiming 60000 x 60000")
            << "huge.heic" << heifWithSize("heic-photo.heic", 60000, 60000) << memory;
        QTest::newRow("heic of zero size")
            << "zero.heic" << heifWithSize("heic-photo.heic", 0, 0) << invalid;
        QTest::newRow("heic with a wrong file type box")
            << "magic.heic" << withBytes(heic, 4, "ftyx") << invalid;
        for (const auto &[row, file] : hostileGrids())
            QTest::newRow(row) << "grid.heic" << fixture(file) << invalid;
        QTest::newRow("avif cut") << "cut.avif" << cut("avif-photo.avif", 70) << invalid;
        QTest::newRow("avif claiming 60000 x 60000")
            << "huge.avif" << heifWithSize("avif-photo.avif", 60000, 60000) << memory;

        const QByteArray webp = fixture(QStringLiteral("webp-lossy.webp"));
        QTest::newRow("webp cut") << "cut.webp" << cut("webp-lossy.webp", 70) << invalid;
        QTest::newRow("lossless webp cut")
            << "cutl.webp" << cut("webp-lossless.webp", 50) << invalid;
        QTest::newRow("animated webp cut in its second frame")
            << "cuta.webp" << cut("webp-animated.webp", 90) << invalid;
        QTest::newRow("webp whose RIFF size runs past its end")
            << "lying.webp" << withBytes(webp, 4, QByteArray::fromHex("00FF0000")) << invalid;
        QTest::newRow("lossless webp claiming 16384 x 16384")
            << "hugel.webp"
            << withBytes(fixture(QStringLiteral("webp-lossless.webp")), 21,
                         QByteArray::fromHex("FFFFFF0F"))
            << invalid;
        QTest::newRow("animated webp on a canvas of 60000 x 60000")
            << "huge.webp"
            << withBytes(fixture(QStringLiteral("webp-animated.webp")), 24,
                         QByteArray::fromHex("5FEA005FEA00"))
            << memory;
        QTest::newRow("animated webp on a canvas of 2^24 x 2^24")
            << "hugest.webp"
            << withBytes(fixture(QStringLiteral("webp-animated.webp")), 24,
                         QByteArray::fromHex("FFFFFFFFFFFF"))
            << invalid;
        QTest::newRow("lossy webp of zero width")
            << "zero.webp" << withBytes(webp, 26, QByteArray::fromHex("0000")) << invalid;
        QTest::newRow("webp with a wrong signature")
            << "magic.webp" << withBytes(webp, 8, "WEBQ") << invalid;

        const QByteArray jxl = fixture(QStringLiteral("jxl-lossy.jxl"));
        QTest::newRow("jxl cut") << "cut.jxl" << cut("jxl-lossy.jxl", 60) << invalid;
        QTest::newRow("lossless jxl cut") << "cutl.jxl" << cut("jxl-lossless.jxl", 80) << invalid;
        QTest::newRow("jxl signature only") << "sig.jxl" << jxl.left(2) << invalid;
        QTest::newRow("jxl container claiming less than it holds")
            << "lying.jxl" << jxlContainerUnderclaiming() << invalid;
        QTest::newRow("jxl claiming 2^30 x 2^30")
            << "huge.jxl" << jxlClaiming(1u << 30, 1u << 30) << memory;
        // Found by the fuzzer: a size and a count of extra channels whose product
        // overflowed the memory estimate (seen under the sanitizers' build).
        QTest::newRow("jxl whose claims overflow a product")
            << "overflow.jxl"
            << QByteArray::fromBase64("/wq27tAUFwIAEogCAABiIAAGMQRFAIAA+gEHuwAvkFBEbmM=") << memory;
        QTest::newRow("jxl with a wrong signature")
            << "magic.jxl" << withBytes(jxl, 1, QByteArray::fromHex("0B")) << invalid;

        // Made only where dcraw_emu made the DNG fixtures.
        if (!fixture(QStringLiteral("dng-16bit-strip.dng")).isEmpty()) {
            QTest::newRow("dng cut in its strip")
                << "cut.dng" << cut("dng-16bit-strip.dng", 60) << invalid;
            QTest::newRow("dng cut in its tiles")
                << "cutt.dng" << cut("dng-14bit-ljpeg-tiles.dng", 70) << invalid;
            QTest::newRow("dng cut in its directory")
                << "cutd.dng" << cut("dng-16bit-strip.dng", 4) << invalid;
            QTest::newRow("dng claiming 100000 x 100000 over 1 KB")
                << "huge.dng" << dngClaiming(100000, 100000) << invalid;
            QTest::newRow("dng claiming 60000 x 40000 over 1 KB")
                << "large.dng" << dngClaiming(60000, 40000) << memory;
            QTest::newRow("dng whose tiles lie past its end")
                << "tiles.dng" << dngWithTilesPastTheEnd() << invalid;
            QTest::newRow("camera raw file cut")
                << "cut.nef" << cut("raw-nikon-12bit.nef", 70) << invalid;
        }

        // Profiles that cannot be used are passed over: the picture loads as stored.
        PictureFixtures::Jpeg j;
        j.width = 40;
        j.height = 30;
        j.samples = PictureFixtures::patternSamples(40, 30, 3, 1);
        const QByteArray photo = PictureFixtures::jpegFile(j);
        const QByteArray adobe = IccFixtures::rgbProfile(IccFixtures::Space::AdobeRgb);
        const auto profiled = [&](const QByteArray &profile) {
            return IccFixtures::withIccSegments(photo, profile);
        };
        QTest::newRow("jpeg profile with a lying tag count")
            << "tags.jpg" << profiled(withBytes(adobe, 128, QByteArray::fromHex("FFFFFFF0")))
            << QString();
        QTest::newRow("jpeg profile claiming 4 GB")
            << "huge.jpg" << profiled(withBytes(adobe, 0, QByteArray::fromHex("FFFFFFFF")))
            << QString();
        QTest::newRow("jpeg profile cut short")
            << "cutp.jpg" << profiled(adobe.left(150)) << QString();
        QTest::newRow("grey profile on a colour jpeg")
            << "grey.jpg" << profiled(IccFixtures::greyProfile()) << QString();
        QTest::newRow("CMYK profile on a colour jpeg")
            << "cmyk.jpg" << profiled(IccFixtures::cmykLabelledProfile()) << QString();
        QTest::newRow("Lab profile on a colour jpeg")
            << "lab.jpg" << profiled(IccFixtures::labProfile()) << QString();
        QTest::newRow("jpeg with 255 profile chunks of junk")
            << "junk.jpg"
            << IccFixtures::withIccSegments(photo, QByteArray(qsizetype(255) * 60000, 'j'), 60000)
            << QString();
    }
    void oneReportEachAndTheRunEnds()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, report);

        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        writeFile(path, bytes);
        const QString good = writeImage(dir.filePath(QStringLiteral("good.bmp")),
                                        solidImage(4, 4, Qt::white), "bmp");
        // As the first picture the file's own size is kept; as a later one only the
        // canvas's rectangle, so a claim too large for memory no longer matters
        // there: what the file holds decides.
        const QHash<QString, QString> asLater = {
            {QStringLiteral("tiff claiming 200000 x 200000"), QStringLiteral("Invalid picture")},
            {QStringLiteral("animated webp on a canvas of 60000 x 60000"), QString()}};
        for (const bool first : {true, false}) {
            const QString expected =
                first ? report : asLater.value(QLatin1String(QTest::currentDataTag()), report);
            QTemporaryDir out;
            OverlayHarness h;
            h.list.append(first ? path : good);
            h.list.append(first ? good : path);
            h.folder = out.path();
            QElapsedTimer timer;
            timer.start();
            const OverlayOutcome outcome = h.run();
            QVERIFY(outcome.done);
            const QStringList texts = h.shell.messageTexts();
            QVERIFY2(texts.size() == (expected.isEmpty() ? 1 : 2),
                     first ? "as the first picture" : "as a later picture");
            if (!expected.isEmpty())
                QVERIFY2(
                    texts.first().startsWith(expected + QStringLiteral("\r\n")),
                    qPrintable((first ? QStringLiteral("first: ") : QStringLiteral("later: ")) +
                               texts.first()));
            QCOMPARE(texts.last(), QStringLiteral("Done."));
            // A generous bound for a slow machine; a hang or a minutes-long decode fails.
            QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
        }
    }

    // A grid is judged from the file's boxes before any memory is asked for it or any
    // tile decoded: the repeated tile once cost seconds and 805 MB before libheif
    // gave up.
    void anAbsurdGridIsRefusedBeforeItsMemoryIsAsked_data()
    {
        QTest::addColumn<QString>("file");
        for (const auto &[row, file] : hostileGrids())
            QTest::newRow(row) << file;
    }
    void anAbsurdGridIsRefusedBeforeItsMemoryIsAsked()
    {
        QFETCH(QString, file);
        const QByteArray bytes = fixture(file);
        QVERIFY(!bytes.isEmpty());
        for (const QSize clip : {QSize(), QSize(640, 480)}) {
            qint64 asked = 0;
            DecodeRequest request;
            request.clip = clip;
            request.admit = [&](qint64 wanted) { asked = std::max(asked, wanted); };
            Surface out;
            int number = 0;
            try {
                FormatDecoders::decode(reinterpret_cast<const uchar *>(bytes.constData()),
                                       bytes.size(), request, out);
            } catch (const Failure &failure) {
                number = failure.Number;
            }
            QCOMPARE(number, Err::InvalidPicture);
            QCOMPARE(asked, qint64(0));
            QVERIFY(out.isNull());
        }
    }
};

QTEST_GUILESS_MAIN(TestHostileFormats)
#include "tst_hostileformats.moc"
