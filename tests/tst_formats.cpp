// HEIF and AVIF, WebP, DNG, TIFF and JPEG XL decode to exactly what each format's
// reference decoder makes of the same file, keep only a clip exactly, and ask the
// memory gate before they allocate. The files and the reference decoders' pixels
// come from scripts/make-format-fixtures.py, run by CTest before this test.
#include "common/Failure.h"
#include "platform/imageio/ColourProfile.h"
#include "platform/imageio/FormatDecoders.h"
#include "platform/imageio/Picture.h"
#include "platform/imageio/PictureFormat.h"
#include "tests/support/IccFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>

using namespace TestSupport;

namespace {

// Reads the fixture folder from the environment on every call, so an unset variable yields an
// empty path that initTestCase rejects before any other slot relies on it.
QString fixtures()
{
    return qEnvironmentVariable("QUORVANE_FORMAT_FIXTURES");
}

// A fixture, its reference decoder's pixels and the levels a channel may differ by
// (colour profiles: our table path rounds where lcms2 interpolates).
struct Fixture {
    // The fixture's file name within the fixture folder, as the manifest's first field gives it.
    QString name;
    // The reference decoder's PNG of the same picture, read back through QImage.
    QString reference;
    // Zero, the value for a manifest line with only two fields, demands identical channels.
    int tolerance = 0;
};

// The module's format of a file, as the load tells it: from the whole file (a DNG's
// first directory may lie past the first bytes).
const PictureFormat *recognised(const QByteArray &bytes)
{
    // Passing the whole file rather than a head lets the module look as far as a format needs; a
    // null result means none of the module's formats matched.
    return FormatDecoders::recognise(reinterpret_cast<const uchar *>(bytes.constData()),
                                     bytes.size());
}

// A classic little-endian TIFF whose first directory, right after the header, holds
// these SHORT or ASCII entries (ASCII values follow the directory).
QByteArray tiffWithEntries(const QList<std::pair<quint16, QByteArray>> &entries)
{
    // The eight-byte classic header puts the first directory at offset 8, directly after it, which
    // is the 8 that valuesAt starts from.
    QByteArray head = QByteArray::fromHex("49492A0008000000");
    QByteArray directory(2, 0), values;
    qToLittleEndian<quint16>(quint16(entries.size()), directory.data());
    // ASCII values sit after the header, the count, the twelve-byte entries and the four-byte
    // next-directory offset; for two entries that is 8 + 2 + 24 + 4 = 38.
    const qsizetype valuesAt = 8 + 2 + 12 * entries.size() + 4;
    for (const auto &[tag, value] : entries) {
        QByteArray entry(12, 0);
        qToLittleEndian<quint16>(tag, entry.data());
        // More than two bytes is taken as text, so each SHORT value must be passed as exactly two
        // bytes (as le16 makes it) and text must be longer than two characters.
        const bool text = value.size() > 2;
        qToLittleEndian<quint16>(text ? 2 : 3, entry.data() + 2);
        // An ASCII count includes the terminating zero: "NIKON CORPORATION" is 17 characters, so
        // 18.
        qToLittleEndian<quint32>(text ? quint32(value.size() + 1) : 1, entry.data() + 4);
        if (text) {
            // The offset grows with the values already appended, so a second string lands right
            // after the first one's zero byte.
            qToLittleEndian<quint32>(quint32(valuesAt + values.size()), entry.data() + 8);
            values += value + '\0';
        } else {
            // A SHORT fits in the entry's own four-byte value field, so its two bytes overwrite
            // the first half and no offset is written.
            entry.replace(8, 2, value);
        }
        directory += entry;
    }
    // The four zero bytes after the entries end the directory chain, so readers look for no second
    // directory.
    return head + directory + QByteArray(4, 0) + values;
}

// The fixture script's manifest; only the formats FormatDecoders reads (the colour
// fixtures include JPEG and PNG, whose decoders have tests of their own) when asked.
QList<Fixture> manifest(bool moduleFormatsOnly = false)
{
    QList<Fixture> rows;
    const QByteArray text = readFile(QDir(fixtures()).filePath(QStringLiteral("manifest.txt")));
    // The trailing newline gives an empty last line, which the field-count check drops along with
    // any blank or malformed line.
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2 && parts.size() != 3)
            continue;
        const QString name = QString::fromUtf8(parts[0]);
        // Filtering reads every listed file and keeps only those a module format recognises, so
        // the JPEG and PNG colour fixtures drop out here.
        if (moduleFormatsOnly && !recognised(readFile(QDir(fixtures()).filePath(name))))
            continue;
        // toInt gives 0 for an unreadable third field, which makes that row exact rather than
        // skipping it.
        rows.append({name, QString::fromUtf8(parts[1]), parts.size() == 3 ? parts[2].toInt() : 0});
    }
    return rows;
}

Surface decodeBytes(const QByteArray &bytes, const DecodeRequest &request)
{
    Surface out;
    // decode reports through its result whether any module format took the bytes; failures inside
    // decoding arrive as thrown Failure instead.
    const bool known = FormatDecoders::decode(reinterpret_cast<const uchar *>(bytes.constData()),
                                              bytes.size(), request, out);
    // An unrecognised file becomes a failure here, so a test never goes on to compare a null
    // surface as if it were a decoded one.
    if (!known)
        Raise(Err::InvalidPicture, QStringLiteral("not recognised"));
    return out;
}

} // namespace

// Each slot reads its files from the folder the fixture script filled; the DNG and camera-raw rows
// skip themselves when those files were not made.
class TestFormats : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!fixtures().isEmpty() && QFile::exists(QDir(fixtures()).filePath("manifest.txt")),
                 "run through CTest, which makes the fixtures first");
        // An empty manifest would leave every data-driven slot with no rows, which Qt Test would
        // pass silently.
        QVERIFY(manifest().size() > 0);
    }

    void decodesAsTheReferenceDecoder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<int>("tolerance");
        // Every manifest row is used, including the formats Qt reads, so all fixtures are checked
        // against their references.
        for (const Fixture &f : manifest())
            QTest::newRow(qPrintable(f.name)) << f.name << f.reference << f.tolerance;
    }
    void decodesAsTheReferenceDecoder()
    {
        QFETCH(QString, name);
        QFETCH(QString, reference);
        QFETCH(int, tolerance);
        const QDir dir(fixtures());
        // Loading by path goes through the program's whole picture path, not only FormatDecoders.
        const Surface decoded = Picture::Load(dir.filePath(name));
        const QImage referenceImage(dir.filePath(reference));
        QVERIFY(!referenceImage.isNull());
        // Transparency lies over white and 16-bit samples round to the nearest 8-bit
        // value, as for the formats Qt reads.
        const Surface expected = Surface::fromImage(referenceImage);
        // An empty string means every pixel is within the row's tolerance; otherwise it names the
        // first pixel that is not, for the failure message.
        const QString difference = firstDifference(decoded, expected, tolerance);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // Colour given as code points (HEIF and AVIF nclx) turns into sRGB as lcms2 makes it
    // from the profile they describe, relative colorimetric, within a level; HDR light
    // tone mapped by the documented rule; deep samples converted at their depth.
    // Without colour management nothing changes.
    void heifColourTurnsIntoSrgb_data()
    {
        using IccFixtures::rgbProfile;
        using IccFixtures::Space;
        using IccFixtures::Transfer;
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("profile");
        // Deep pictures: heif-convert's samples, converted by lcms2 at their depth.
        QTest::addColumn<QString>("deepSamples");
        QTest::addColumn<int>("bits");
        // The last two columns are unused by 8-bit rows: no deep sample file, and a depth of 8.
        QTest::newRow("display p3")
            << "nclx-p3.heic" << rgbProfile(Space::DisplayP3) << QString() << 8;
        QTest::newRow("display p3 avif")
            << "nclx-p3.avif" << rgbProfile(Space::DisplayP3) << QString() << 8;
        QTest::newRow("bt2020 pq")
            << "nclx-bt2020-pq.heic" << rgbProfile(Space::Bt2020, Transfer::Pq) << QString() << 8;
        // This row alone is deep, so its expectation comes from the reference's 10-bit samples
        // rather than from the decoder's 8-bit surface.
        QTest::newRow("bt2020 pq 10 bits")
            << "nclx-bt2020-pq-10bit.heic" << rgbProfile(Space::Bt2020, Transfer::Pq)
            << "nclx-bt2020-pq-10bit.heic.samples.png" << 10;
        QTest::newRow("bt2020 hlg")
            << "nclx-bt2020-hlg.heic" << rgbProfile(Space::Bt2020, Transfer::Hlg) << QString() << 8;
        QTest::newRow("bt709 transfer")
            << "nclx-bt709.heic" << rgbProfile(Space::Srgb, Transfer::Bt709) << QString() << 8;
    }
    void heifColourTurnsIntoSrgb()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, profile);
        QFETCH(QString, deepSamples);
        QFETCH(int, bits);
        QVERIFY(!profile.isEmpty());
        const QDir dir(fixtures());
        const QString path = dir.filePath(name);
        Surface stored;
        {
            // With colour management off the load yields the samples as stored, the input the
            // expectation is built from.
            ColourProfile::setEnabled(false);
            // The guard turns colour management back on even when Load throws, so later rows and
            // slots are not left unmanaged.
            const auto restore = qScopeGuard([] { ColourProfile::setEnabled(true); });
            stored = Picture::Load(path);
        }
        const Surface ours = Picture::Load(path);
        // Deep rows convert the reference samples at their own depth, because converting the 8-bit
        // stored surface would carry its rounding into the expectation.
        const Surface expected =
            deepSamples.isEmpty()
                ? IccFixtures::toSrgb(stored, profile)
                : IccFixtures::toSrgb(QImage(dir.filePath(deepSamples)), bits, profile);
        const QString difference = firstDifference(ours, expected, 1);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        // Requiring ours to differ from the stored samples shows a conversion actually ran; a
        // decoder that ignored the colour information would otherwise pass whenever the two were
        // within a level.
        QVERIFY(!firstDifference(ours, stored).isEmpty());
    }

    void aClipKeepsExactlyTheWholePicturesPixels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("clip");
        for (const Fixture &entry : manifest(true)) {
            const QString &name = entry.name;
            // The sizes cover a single pixel, thin rows and columns, and one far wider than its
            // height; any side past the picture is cut to it.
            for (const QSize clip : {QSize(1, 1), QSize(7, 5), QSize(33, 2), QSize(2, 40),
                                     QSize(50, 29), QSize(4000, 3)}) {
                QTest::addRow("%s %dx%d", qPrintable(name), clip.width(), clip.height())
                    << name << clip;
            }
        }
    }
    void aClipKeepsExactlyTheWholePicturesPixels()
    {
        QFETCH(QString, name);
        QFETCH(QSize, clip);
        const QByteArray bytes = readFile(QDir(fixtures()).filePath(name));
        const Surface whole = decodeBytes(bytes, {});
        DecodeRequest request;
        request.clip = clip;
        const Surface clipped = decodeBytes(bytes, request);
        // The clip keeps the top-left corner: for a 40 by 30 picture a 50 by 29 clip keeps 40 by
        // 29 and 4000 by 3 keeps 40 by 3.
        const QSize kept = clip.boundedTo(QSize(whole.width(), whole.height()));
        QCOMPARE(QSize(clipped.width(), clipped.height()), kept);
        Surface expected(kept.width(), kept.height());
        // The expectation is copied from the full decode, so a clip must match it pixel for pixel
        // with no tolerance.
        for (int y = 0; y < kept.height(); ++y)
            for (int x = 0; x < kept.width(); ++x)
                expected.setPixel(x, y, whole.pixel(x, y));
        const QString difference = firstDifference(clipped, expected);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void theGateIsAskedBeforeTheSurfaceGrows_data()
    {
        QTest::addColumn<QString>("name");
        for (const Fixture &entry : manifest(true))
            QTest::newRow(qPrintable(entry.name)) << entry.name;
    }
    void theGateIsAskedBeforeTheSurfaceGrows()
    {
        QFETCH(QString, name);
        const QByteArray bytes = readFile(QDir(fixtures()).filePath(name));
        qint64 asked = 0;
        int calls = 0;
        DecodeRequest refusing;
        // The gate records what it was asked and refuses at once by raising, as a memory gate that
        // said no would.
        refusing.admit = [&](qint64 wanted) {
            asked = wanted;
            ++calls;
            Raise(Err::OutOfMemory);
        };
        Surface out;
        try {
            FormatDecoders::decode(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size(),
                                   refusing, out);
            QFAIL("the refusing gate was not asked");
        } catch (const Failure &failure) {
            QCOMPARE(failure.Number, Err::OutOfMemory);
        }
        // Exactly one call shows the decoder stopped at its first refusal instead of asking again
        // or carrying on.
        QCOMPARE(calls, 1);
        // A null surface shows the decoder handed out nothing once the gate refused.
        QVERIFY(out.isNull());
        // What was asked covers at least the pixels kept.
        const Surface whole = decodeBytes(bytes, {});
        // The full decode runs without a gate, since a default request is used; the sum refused
        // must cover at least its pixel bytes.
        QVERIFY2(asked >= whole.byteCount(), qPrintable(QString::number(asked)));
    }

    // Strips, tiles and WebP's cropping let a small clip of a large picture cost
    // little; the gate is asked for that, not for the whole picture.
    void aSmallClipIsAdmittedForLess_data()
    {
        QTest::addColumn<QString>("name");
        // With 1 the clip needs only to cost less than the whole; with 3, less than a third of it.
        QTest::addColumn<int>("times"); // the clip is asked for less than 1 / times of it
        QTest::newRow("tiff strips") << "tiff-rgb8-strips-lzw.tif" << 1;
        QTest::newRow("tiff tiles") << "tiff-rgb16-tiles-lzw.tif" << 1;
        QTest::newRow("tiff turned") << "tiff-orientation6-tiles.tif" << 1;
        QTest::newRow("webp lossy") << "webp-lossy.webp" << 1;
        QTest::newRow("webp lossy with alpha") << "webp-lossy-alpha.webp" << 1;
        // Developed under the clip alone: LibRaw's working memory is the clip's and
        // its margin's, the mosaic alone is held for the whole sensor.
        QTest::newRow("dng") << "dng-16bit-ljpeg-tiles.dng" << 3;
        QTest::newRow("dng turned") << "dng-12bit-strip.dng" << 3;
    }
    void aSmallClipIsAdmittedForLess()
    {
        QFETCH(QString, name);
        QFETCH(int, times);
        // Only the DNG rows can be missing; the other rows' files are always made.
        if (!QFile::exists(QDir(fixtures()).filePath(name)))
            QSKIP("no DNG fixtures: dcraw_emu (libraw-bin) was missing when they were made");
        const QByteArray bytes = readFile(QDir(fixtures()).filePath(name));
        const auto asked = [&](QSize clip) {
            qint64 bytesAsked = 0;
            DecodeRequest request;
            request.clip = clip;
            // Each call overwrites the figure, so the figure compared is the last sum the decoder
            // asked for.
            request.admit = [&](qint64 b) { bytesAsked = b; };
            decodeBytes(bytes, request);
            return bytesAsked;
        };
        // An empty clip asks the same as the default request, the whole picture.
        const qint64 whole = asked({});
        // Four by four is far smaller than any of these pictures, so anything near the whole sum
        // means the clip did not limit the allocation.
        const qint64 clipped = asked(QSize(4, 4));
        QVERIFY2(clipped * times < whole,
                 qPrintable(QStringLiteral("%1 / %2").arg(clipped).arg(whole)));
    }

    // By content, never by name.
    void formatsAreKnownByContent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("heic") << "heic-photo.heic";
        QTest::newRow("avif") << "avif-photo.avif";
        QTest::newRow("webp") << "webp-lossy.webp";
        QTest::newRow("tiff") << "tiff-rgb8-plain.tif";
        QTest::newRow("jxl") << "jxl-lossless.jxl";
        QTest::newRow("dng") << "dng-14bit-ljpeg-tiles.dng";
        QTest::newRow("camera raw") << "raw-nikon-12bit.nef";
    }
    void formatsAreKnownByContent()
    {
        QFETCH(QString, name);
        if (!QFile::exists(QDir(fixtures()).filePath(name)))
            QSKIP("no raw fixtures: dcraw_emu (libraw-bin) was missing when they were made");
        QTemporaryDir dir;
        const QByteArray bytes = readFile(QDir(fixtures()).filePath(name));
        // A JPEG name on non-JPEG content catches any choice of decoder made from the file name.
        const QString disguised = dir.filePath(QStringLiteral("holiday.jpg"));
        writeFile(disguised, bytes);
        const Surface viaName = Picture::Load(QDir(fixtures()).filePath(name));
        // The copy's decode must equal the one under its real name, pixel for pixel.
        QCOMPARE(Picture::Load(disguised), viaName);
    }

    // The first bytes alone tell the format, before any library is loaded.
    void recognisedByTheirFirstBytes_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("format"); // the module format's name, or none
        const auto hex = [](const char *text) { return QByteArray::fromHex(text); };
        const auto ftyp = [](const QByteArray &brands) {
            // The box size is four big-endian bytes; only the lowest is set, so a box built here
            // must stay under 256 bytes.
            QByteArray box = QByteArray::fromHex("00000000") + "ftyp" + brands;
            // For the HEIC row the brands come to 16 bytes, so the box is 4 + 4 + 16 = 24 and that
            // is the size written.
            box[3] = char(box.size());
            return box;
        };
        QTest::newRow("heic") << ftyp(QByteArray("heic") + hex("00000000") + "mif1heic")
                              << QByteArray("heif");
        QTest::newRow("avif as a compatible brand")
            << ftyp(QByteArray("isom") + hex("00000000") + "mif1avif") << QByteArray("heif");
        QTest::newRow("mp4") << ftyp(QByteArray("isom") + hex("00000200") + "isommp41")
                             << QByteArray("");
        // The length is given because the text holds zero bytes, where the constructor without it
        // would stop.
        QTest::newRow("webp") << QByteArray("RIFF\x24\0\0\0WEBPVP8 ", 16) << QByteArray("webp");
        QTest::newRow("wave") << QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) << QByteArray("");
        QTest::newRow("tiff, little-endian") << hex("49492A0008000000") << QByteArray("tiff");
        QTest::newRow("tiff, big-endian") << hex("4D4D002A00000008") << QByteArray("tiff");
        QTest::newRow("big tiff") << hex("49492B0008000000") << QByteArray("tiff");
        // Four bytes are too few for the module to accept the file as a TIFF.
        QTest::newRow("tiff, cut") << hex("49492A00") << QByteArray("");
        QTest::newRow("jxl codestream") << hex("FF0AFA1F") << QByteArray("jxl");
        QTest::newRow("jxl container") << hex("0000000C4A584C200D0A870A") << QByteArray("jxl");
        QTest::newRow("jxl container, cut") << hex("0000000C4A584C200D0A87") << QByteArray("");
        const auto le16 = [](quint16 v) {
            QByteArray b(2, 0);
            qToLittleEndian<quint16>(v, b.data());
            return b;
        };
        // Each of these rows is built as a full directory, so a TIFF is told apart from a raw file
        // only by which entries the directory holds.
        QTest::newRow("dng") << tiffWithEntries({{0x0100, le16(64)}, {0xC612, le16(0x0401)}})
                             << QByteArray("raw");
        QTest::newRow("nikon's raw file: sub-pictures")
            << tiffWithEntries({{0x010F, "NIKON CORPORATION"}, {0x014A, le16(300)}})
            << QByteArray("raw");
        QTest::newRow("pentax's raw file: a mosaic")
            << tiffWithEntries({{0x0106, le16(32803)}, {0x010F, "PENTAX Corporation"}})
            << QByteArray("raw");
        QTest::newRow("a camera maker's plain tiff")
            << tiffWithEntries({{0x0106, le16(2)}, {0x010F, "NIKON CORPORATION"}})
            << QByteArray("tiff");
        QTest::newRow("another maker's tiff with sub-pictures")
            << tiffWithEntries({{0x010F, "Scanner Works"}, {0x014A, le16(300)}})
            << QByteArray("tiff");
        // The header points its directory past the bytes given; the file must still count as a
        // TIFF, not be refused.
        QTest::newRow("a directory past the bytes given")
            << hex("49492A00FFFF0000") + QByteArray(56, 0) << QByteArray("tiff");
        QTest::newRow("cr2") << hex("49492A00100000004352020000000000") << QByteArray("raw");
        QTest::newRow("cr3") << ftyp(QByteArray("crx ") + hex("00000001") + "crx isom")
                             << QByteArray("raw");
        QTest::newRow("crw") << QByteArray("II\x1A\0\0\0HEAPCCDR", 14) << QByteArray("raw");
        QTest::newRow("raf") << QByteArray("FUJIFILMCCD-RAW 0201FF393") << QByteArray("raw");
        QTest::newRow("orf") << hex("4949524F08000000") << QByteArray("raw");
        QTest::newRow("orf, big-endian") << hex("4D4D4F5200000008") << QByteArray("raw");
        QTest::newRow("rw2") << hex("4949550008000000") << QByteArray("raw");
        QTest::newRow("mrw") << hex("004D524D00000000") << QByteArray("raw");
        QTest::newRow("x3f") << QByteArray("FOVb\0\0\2\0", 8) << QByteArray("raw");
        QTest::newRow("jpeg") << hex("FFD8FFE0") << QByteArray("");
        QTest::newRow("one byte") << hex("FF") << QByteArray("");
        // Empty input must return null without reading, the same as the one-byte row.
        QTest::newRow("nothing") << QByteArray() << QByteArray("");
    }
    void recognisedByTheirFirstBytes()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, format);
        const PictureFormat *recognised = FormatDecoders::recognise(
            reinterpret_cast<const uchar *>(head.constData()), head.size());
        // A null result maps to the empty name, the value the data uses for no module format.
        QCOMPARE(QByteArray(recognised ? recognised->name : ""), format);
    }

    // The fixtures follow the format table: each of the module's formats has files,
    // and each file is recognised as one of them.
    void theFixturesCoverEveryModuleFormat_data()
    {
        QTest::addColumn<QByteArray>("format");
        for (const PictureFormat &format : PictureFormats::all()) {
            // Only formats decoded by the module are checked here; those with another home need no
            // module fixtures.
            if (format.home == PictureFormat::Home::Module)
                QTest::newRow(format.name) << QByteArray(format.name);
        }
    }
    void theFixturesCoverEveryModuleFormat()
    {
        QFETCH(QByteArray, format);
        QStringList files;
        for (const Fixture &entry : manifest(true)) {
            const PictureFormat *known =
                recognised(readFile(QDir(fixtures()).filePath(entry.name)));
            QVERIFY2(known, qPrintable(entry.name));
            if (known->name == format)
                files << entry.name;
        }
        // A missing raw format is excused only when the manifest was made but its DNG files were
        // not; with no fixtures at all the check still fails.
        if (files.isEmpty() && format == "raw" && !manifest().isEmpty() &&
            !QFile::exists(QDir(fixtures()).filePath(QStringLiteral("dng-16bit-strip.dng"))))
            QSKIP("no DNG fixtures: dcraw_emu (libraw-bin) was missing when they were made");
        QVERIFY2(!files.isEmpty(), format.constData());
    }

    void everyReadableTypeIsOffered()
    {
        const QStringList patterns = FormatDecoders::readablePatterns();
        // These patterns must all be offered, whichever reader serves them.
        for (const char *suffix :
             {"*.bmp",  "*.dib",  "*.gif", "*.jpg",  "*.jpeg", "*.png", "*.heic", "*.heif",
              "*.avif", "*.webp", "*.tif", "*.tiff", "*.jxl",  "*.dng", "*.cr2",  "*.cr3",
              "*.nef",  "*.arw",  "*.raf", "*.orf",  "*.rw2",  "*.pef"})
            QVERIFY2(patterns.contains(QLatin1String(suffix)), suffix);
        // SVG must not be offered, as no decoder here reads it.
        QVERIFY(!patterns.contains(QStringLiteral("*.svg")));
    }
};

// A core application without a GUI is enough, as nothing here draws.
QTEST_GUILESS_MAIN(TestFormats)
#include "tst_formats.moc"
