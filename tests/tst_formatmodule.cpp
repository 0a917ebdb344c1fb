// The libraries of HEIF and AVIF, WebP, RAW and DNG, TIFF and JPEG XL are mapped only
// when such a picture is met: a run of bitmaps, GIFs, JPEGs and PNGs never loads the formats
// module, the first WebP loads it (once, whichever look-ahead thread meets it first),
// its failures reach the program's handlers, and a module that cannot be loaded
// refuses the picture with one clear report. The order of the slots matters: the
// first one runs before anything in this process has loaded the module.
#include "common/Failure.h"
#include "overlay/OverlayRun.h"
#include "platform/imageio/FormatDecoders.h"
#include "platform/imageio/Picture.h"
#include "platform/imageio/PictureFormatsModule.h"
#include "platform/imageio/PictureHeader.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <thread>
#include <vector>

using namespace TestSupport;

namespace {

QString fixture(const QString &name)
{
    return QDir(qEnvironmentVariable("QUORVANE_FORMAT_FIXTURES")).filePath(name);
}

// The files this process has mapped whose names contain one of the words.
QStringList mapped(const QStringList &words)
{
    QStringList found;
    const QByteArray maps = readFile(QStringLiteral("/proc/self/maps"));
    for (const QByteArray &line : maps.split('\n')) {
        const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
        for (const QString &word : words) {
            if (line.contains('/') && path.contains(word) && !found.contains(path))
                found << path;
        }
    }
    return found;
}

const QStringList FormatLibraries = {QLatin1String(PictureFormatsModule::FileName),
                                     QStringLiteral("libheif"),
                                     QStringLiteral("libwebp"),
                                     QStringLiteral("libtiff"),
                                     QStringLiteral("libjxl"),
                                     QStringLiteral("libraw"),
                                     QStringLiteral("libhwy")};

// A list of the four other kinds, as a run meets them.
QStringList writeOtherPictures(const QString &folder)
{
    QStringList paths;
    paths << writeImage(QDir(folder).filePath(QStringLiteral("a.bmp")), patternImage(40, 30, 1),
                        "bmp");
    PictureFixtures::Jpeg jpeg;
    jpeg.width = 40;
    jpeg.height = 30;
    jpeg.samples = PictureFixtures::patternSamples(40, 30, 3, 2);
    const QString jpegPath = QDir(folder).filePath(QStringLiteral("b.jpg"));
    writeFile(jpegPath, PictureFixtures::jpegFile(jpeg));
    paths << jpegPath;
    paths << writeImage(QDir(folder).filePath(QStringLiteral("c.png")), patternImage(40, 30, 3),
                        "png");
    PictureFixtures::Gif gif;
    gif.screen = gif.frame = QSize(8, 6);
    gif.palette = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200), qRgb(255, 255, 255)};
    for (int i = 0; i < 8 * 6; ++i)
        gif.indices.append(char(i % 4));
    const QString gifPath = QDir(folder).filePath(QStringLiteral("d.gif"));
    writeFile(gifPath, PictureFixtures::gifFile(gif));
    paths << gifPath;
    return paths;
}

} // namespace

class TestFormatModule : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(fixture(QStringLiteral("manifest.txt"))),
                 "run through CTest, which makes the fixtures first");
        // Nothing of this program links them: only the module may bring them in.
        QCOMPARE(mapped(FormatLibraries), QStringList());
    }

    void otherPicturesNeverLoadTheModule()
    {
        QTemporaryDir dir, out;
        OverlayHarness h;
        for (const QString &path : writeOtherPictures(dir.path())) {
            h.list.append(path);
            QVERIFY2(PictureHeader::Read(path).kind == PictureHeader::Kind::Picture,
                     qPrintable(path));
        }
        h.folder = out.path();
        QVERIFY(h.run().done);
        QCOMPARE(h.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
        QCOMPARE(mapped(FormatLibraries), QStringList());
    }

    void aWebpLoadsTheModuleAndDecodes()
    {
        const Surface decoded = Picture::Load(fixture(QStringLiteral("webp-lossless.webp")));
        const QImage reference(fixture(QStringLiteral("webp-lossless.webp.ref.png")));
        QVERIFY(!reference.isNull());
        QCOMPARE(decoded, Surface::fromImage(reference));
        const QStringList loaded = mapped(FormatLibraries);
        QVERIFY2(!mapped({QLatin1String(PictureFormatsModule::FileName)}).isEmpty(),
                 qPrintable(loaded.join(u' ')));
        QVERIFY2(!mapped({QStringLiteral("libwebp")}).isEmpty(), qPrintable(loaded.join(u' ')));
    }

    // Raised inside the module, caught here as the program's own failure.
    void theModulesFailuresAreTheProgramsFailures()
    {
        const QByteArray whole = readFile(fixture(QStringLiteral("webp-lossy.webp")));
        const QByteArray cut = whole.left(whole.size() / 2);
        Surface out;
        try {
            FormatDecoders::decode(reinterpret_cast<const uchar *>(cut.constData()), cut.size(),
                                   DecodeRequest{}, out);
            QFAIL("a cut WebP decoded");
        } catch (const Failure &failure) {
            QCOMPARE(failure.Number, Err::InvalidPicture);
            QCOMPARE(failure.Description, QStringLiteral("Invalid picture"));
        }
    }

    // The look-ahead decodes on several threads: the first pictures of these formats
    // may reach the loader at the same moment.
    void threadsMeetingTheFirstPictureAtOnceShareOneLoad()
    {
        FormatDecoders::useModuleFolderForTesting({});
        const QByteArray bytes = readFile(fixture(QStringLiteral("tiff-rgb8-plain.tif")));
        const Surface expected = Picture::Load(fixture(QStringLiteral("tiff-rgb8-plain.tif")));
        FormatDecoders::useModuleFolderForTesting({});
        std::vector<Surface> decoded(8);
        std::vector<int> failures(decoded.size(), 0);
        {
            std::vector<std::jthread> threads;
            for (size_t i = 0; i < decoded.size(); ++i)
                threads.emplace_back([&, i] {
                    try {
                        FormatDecoders::decode(reinterpret_cast<const uchar *>(bytes.constData()),
                                               bytes.size(), DecodeRequest{}, decoded[i]);
                    } catch (const Failure &) {
                        failures[i] = 1;
                    }
                });
        }
        for (size_t i = 0; i < decoded.size(); ++i) {
            QCOMPARE(failures[i], 0);
            QCOMPARE(decoded[i], expected);
        }
    }

    void aModuleThatCannotBeLoadedRefusesThePicture_data()
    {
        QTest::addColumn<QByteArray>("module");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("readers");
        const QList<std::pair<QByteArray, bool>> modules = {
            {"missing", false}, {"empty", true}, {"not a library", true}};
        for (const auto &[name, present] : modules) {
            const QByteArray bytes = name == "not a library" ? QByteArray("\x7F"
                                                                          "ELF and then nothing")
                                                             : QByteArray();
            QTest::addRow("%s, WebP", name.constData())
                << bytes << present << QStringLiteral("x.webp")
                << QStringLiteral("HEIF, AVIF, WebP, RAW, DNG, TIFF and JPEG XL pictures");
            QTest::addRow("%s, portable pixmap", name.constData())
                << bytes << present << QStringLiteral("x.ppm")
                << QStringLiteral("the other picture formats");
        }
    }
    void aModuleThatCannotBeLoadedRefusesThePicture()
    {
        QFETCH(QByteArray, module);
        QFETCH(bool, present);
        QFETCH(QString, picture);
        QFETCH(QString, readers);
        QTemporaryDir folder, dir, out;
        if (present)
            writeFile(folder.filePath(QLatin1String(PictureFormatsModule::FileName)), module);
        FormatDecoders::useModuleFolderForTesting(folder.path());
        const auto restore = qScopeGuard([] { FormatDecoders::useModuleFolderForTesting({}); });

        const QString file = dir.filePath(picture);
        if (picture.endsWith(QLatin1String(".webp")))
            QFile::copy(fixture(QStringLiteral("webp-lossless.webp")), file);
        else
            writeImage(file, patternImage(12, 8, 5), "ppm");
        // The header probe refuses a WebP as unreadable, as a damaged file; Qt's
        // readers, which the window has loaded anyway, still read the pixmap's header.
        const PictureHeader::Info info = PictureHeader::Read(file);
        if (picture.endsWith(QLatin1String(".webp"))) {
            QCOMPARE(info.kind, PictureHeader::Kind::Unreadable);
            QCOMPARE(info.error, Err::InvalidPicture);
        } else {
            QCOMPARE(info.kind, PictureHeader::Kind::Picture);
        }

        // The run reports it once, saying why, and goes on with the others.
        const QStringList others = writeOtherPictures(dir.path());
        OverlayHarness h;
        h.list.append(others[0]);
        h.list.append(file);
        h.list.append(others[1]);
        h.folder = out.path();
        QVERIFY(h.run().done);
        const QStringList texts = h.shell.messageTexts();
        QCOMPARE(texts.size(), 2);
        const QString why = QStringLiteral("Invalid picture (the reader of ") + readers +
                            QStringLiteral(" cannot be loaded: ");
        QVERIFY2(texts.first().startsWith(why), qPrintable(texts.first()));
        QVERIFY2(texts.first().contains(folder.path()), qPrintable(texts.first()));
        QVERIFY2(texts.first().contains(QStringLiteral(")\r\nin Ferrowind2021/08/31.")),
                 qPrintable(texts.first()));
        QCOMPARE(texts.last(), QStringLiteral("Done."));

        // Found again where it belongs, the same picture decodes.
        FormatDecoders::useModuleFolderForTesting({});
        QVERIFY(!Picture::Load(file).isNull());
    }
};

QTEST_GUILESS_MAIN(TestFormatModule)
#include "tst_formatmodule.moc"
