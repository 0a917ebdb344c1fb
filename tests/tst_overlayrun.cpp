/*
 * Drives OverlayRun through OverlayHarness and checks what a run leaves behind. Each test writes
 * pictures into temporary folders, fills the harness list and output folder, and calls run(). It
 * then compares the shell's recorded message boxes, output.bmp, the surfaces P, P2 and P3, the two
 * bars and the pointer modes against expected values. The shell's onYield hook, given a running
 * yield count, lets a test clear or edit the list, or rewrite files, at a chosen point mid-run. A
 * single harness run twice shows what carries over between runs. The reference result comes from
 * expectedComposite, a running per-channel average.
 */
#include "common/Indicators.h"
#include "common/ItemList.h"
#include "overlay/OverlayRun.h"
#include "platform/imageio/MemoryLedger.h"
#include "platform/imageio/Picture.h"
#include "platform/imageio/Surface.h"
#include "tests/support/ScriptedShell.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace TestSupport;

namespace {

// Fixed text placed between the description and the reported number in every error report.
const QString Location = QStringLiteral("in Ferrowind2021/08/31.Form1.PushButton2_Click ");
const QString Tail =
    QStringLiteral("\r\rPlease email screenshot of this message to support@quorvane.org");

QString report(const QString &description, int line)
{
    return description + QStringLiteral("\r\n") + Location + QStringLiteral("at line ") +
           QString::number(line) + Tail;
}

// The composite the run must produce: a running average, white outside each picture.
Surface expectedComposite(const QList<QImage> &images)
{
    // The first picture fixes the canvas: its width and height bound every later loop, so later
    // pictures are cropped to it.
    Surface composite = Surface::fromImage(images.first());
    for (qsizetype k = 1; k < images.size(); ++k) {
        const Surface next = Surface::fromImage(images[k]);
        for (int y = 0; y < composite.height(); ++y) {
            for (int x = 0; x < composite.width(); ++x) {
                // A later pixel read as -1 lies outside that picture, and each of its channels
                // counts as 255 (white).
                const std::int32_t a = composite.pixel(x, y), b = next.pixel(x, y);
                int out = 0;
                // Only the three low bytes are averaged, so the top byte of out stays 0. Repeated
                // halving weights earlier pictures less: black, black, then (200,100,40) gives 0
                // after two steps and average(0,200) in the red channel after the third, so the
                // shares are a quarter, a quarter and a half.
                for (int shift = 0; shift < 24; shift += 8) {
                    const int cb = b == -1 ? 255 : (b >> shift) & 255;
                    out |= average((a >> shift) & 255, cb) << shift;
                }
                composite.setPixel(x, y, out);
            }
        }
    }
    return composite;
}

// A surface as an image, pixel by pixel.
QImage imageOf(const Surface &surface)
{
    // Red sits in the low byte of a surface pixel and blue in bits 16 to 23, so the channels are
    // unpacked in that order into qRgb.
    QImage image(surface.width(), surface.height(), QImage::Format_RGB32);
    for (int y = 0; y < surface.height(); ++y) {
        for (int x = 0; x < surface.width(); ++x) {
            const std::int32_t c = surface.pixel(x, y);
            image.setPixel(x, y, qRgb(c & 255, (c >> 8) & 255, (c >> 16) & 255));
        }
    }
    return image;
}

} // namespace

// Each slot builds its own OverlayHarness, so state shared between runs is only checked where one
// harness runs twice.
class TestOverlayRun : public QObject {
    Q_OBJECT
private:
    // Holds the input pictures for every slot and lives as long as the test object. A name reused
    // by a later slot or data row overwrites the earlier file.
    QTemporaryDir m_dir;

    // Writes picture into m_dir in the given format and returns writeImage's result, which callers
    // append to the list as the entry's path.
    QString image(const QString &name, const QImage &picture, const char *format = "bmp")
    {
        return writeImage(m_dir.filePath(name), picture, format);
    }

private slots:
    // Every row expects the run to refuse with exactly one message and to touch nothing.
    void refusesToStart_data()
    {
        QTest::addColumn<int>("images");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty list") << 0 << "out"
                                    << "No files added.";
        QTest::newRow("one image") << 1 << "out"
                                   << "Must have at least two image to overlay.";
        QTest::newRow("empty folder field")
            << 2 << ""
            << "Folder does not exist. Please select another folder.";
        QTest::newRow("missing folder") << 2 << "missing"
                                        << "Folder does not exist. Please select another folder.";
        QTest::newRow("folder names a file")
            << 2 << "file"
            << "Folder does not exist. Please select another folder.";
    }
    // output.bmp is seeded with "keep me" to prove a refused run deletes no old output. A plain
    // file named "file" exists so that the row using that name points the folder at a file.
    void refusesToStart()
    {
        QFETCH(int, images);
        QFETCH(QString, folder);
        QFETCH(QString, message);
        QTemporaryDir out;
        writeFile(out.filePath("output.bmp"), "keep me");
        writeFile(out.filePath("file"), "x");
        OverlayHarness h;
        for (int i = 0; i < images; ++i)
            h.list.append(image(QStringLiteral("r%1.bmp").arg(i), solidImage(2, 2, Qt::red)));
        // "out" maps to the folder itself, an empty string to a null QString, and any other name
        // to a path inside out.
        h.folder = folder == "out"    ? out.path()
                   : folder.isEmpty() ? QString()
                                      : out.filePath(folder);
        const OverlayOutcome outcome = h.run();
        QVERIFY(!outcome.done);
        QCOMPARE(h.shell.messageTexts(), QStringList{message});
        // Refusals use style 0 and the fixed title, unlike error reports, which use style 48.
        QCOMPARE(h.shell.messageBoxes().first().style, 0);
        QCOMPARE(h.shell.messageBoxes().first().title, QStringLiteral("Quorvane"));
        QCOMPARE(readFile(out.filePath("output.bmp")), QByteArray("keep me"));
        // An empty mode list shows the pointer was never changed.
        QVERIFY(h.pointer.modes.isEmpty());
    }

    // folderSuffix is appended to the folder path, so rows try the path with no trailing
    // separator, one, and two.
    void blendsTheListIntoOutput_data()
    {
        QTest::addColumn<QList<QImage>>("images");
        QTest::addColumn<QString>("folderSuffix");
        QTest::addColumn<QString>("format");
        // Rows default to PNG files; the JPEG row passes its format explicitly.
        const auto row = [](const char *name, const QList<QImage> &images, const char *suffix,
                            const char *format = "png") {
            QTest::newRow(name) << images << QString::fromLatin1(suffix)
                                << QString::fromLatin1(format);
        };
        row("two equal sizes, exact average", {patternImage(31, 9, 1), patternImage(31, 9, 2)},
            "/");
        row("three images weigh a quarter, a quarter, a half",
            {solidImage(4, 4, QColor(0, 0, 0)), solidImage(4, 4, QColor(0, 0, 0)),
             solidImage(4, 4, QColor(200, 100, 40))},
            "");
        // The 40x30 later picture is cut to the 10x6 canvas of the first.
        row("larger later image is cropped", {patternImage(10, 6, 3), patternImage(40, 30, 4)},
            "/");
        // Outside the 7x3 later picture the 20x12 canvas is averaged with white.
        row("smaller later image meets white", {patternImage(20, 12, 5), patternImage(7, 3, 6)},
            "//");
        row("five mixed",
            {patternImage(16, 16, 1), patternImage(8, 20, 2), patternImage(30, 5, 3),
             patternImage(16, 16, 4), patternImage(1, 1, 5)},
            "/");
        // Larger than the surfaces a run starts with: the copy into P3 at the end goes
        // into a pixel block a worker held, last holding another picture.
        row("larger than the surfaces, ending smaller",
            {patternImage(320, 240, 1), patternImage(300, 230, 2), patternImage(320, 240, 3),
             patternImage(200, 100, 4)},
            "/");
        row("JPEG files, the second decoded at the first one's size",
            {patternImage(260, 330, 6), patternImage(250, 340, 7), patternImage(260, 330, 8)}, "",
            "jpg");
    }
    // Writes each picture under img<i>.<format>, runs, and checks that the output file, P and P3
    // all equal the reference composite.
    void blendsTheListIntoOutput()
    {
        QFETCH(QList<QImage>, images);
        QFETCH(QString, folderSuffix);
        QFETCH(QString, format);
        QTemporaryDir out;
        writeFile(out.filePath("output.bmp"), "old output");
        OverlayHarness h;
        for (qsizetype i = 0; i < images.size(); ++i) {
            // The file extension and the encoder both come from the format column.
            const QString name = image(QStringLiteral("img%1.").arg(i) + format, images[i],
                                       format.toLatin1().constData());
            // A lossy file is compared with what our decoder makes of it.
            if (format == QLatin1String("jpg"))
                images[i] = imageOf(Picture::Load(name));
            // Entries are added in order, so list order is blend order.
            h.list.append(name);
        }
        // The suffix may add separators after the folder path, which the run must still accept.
        h.folder = out.path() + folderSuffix;
        const OverlayOutcome outcome = h.run();
        QVERIFY(outcome.done);
        QCOMPARE(outcome.failureReports, 0);
        QCOMPARE(h.shell.messageTexts(), QStringList{"Done."});
        const Surface expected = expectedComposite(images);
        QCOMPARE(readBitmap(out.filePath("output.bmp")), expected);
        QCOMPARE(h.P, expected);
        QCOMPARE(h.P3, expected);
        // The last image as far as it shows: the part inside the first image's size.
        const QSize canvas = images.first().size();
        // boundedTo takes the smaller width and the smaller height. A 40x30 last picture over a
        // 10x6 canvas is compared as its 10x6 top-left corner, and a 7x3 one over 20x12 stays
        // whole.
        QCOMPARE(h.P2, Surface::fromImage(images.last().copy(
                           QRect(QPoint(0, 0), images.last().size().boundedTo(canvas)))));
        // Back at rest before "Done." shows.
        QCOMPARE(h.pointer.mousePointer(), 0);
        // Both bars end at 0 with the caption "Progress Bar".
        QCOMPARE(h.bar1.progress(), 0.0);
        QCOMPARE(h.bar1.caption(), QStringLiteral("Progress Bar"));
        QCOMPARE(h.bar2.progress(), 0.0);
        QCOMPARE(h.bar2.caption(), QStringLiteral("Progress Bar"));
    }

    void smallerPicturesAfterLargerOnesShowNothingOfThem()
    {
        // Surfaces and the workers' pixel blocks are kept from picture to picture and
        // from run to run: nothing of a larger picture may show in a smaller one that
        // takes over its block. Odd widths give every row padding.
        QTemporaryDir out;
        OverlayHarness h;
        h.folder = out.path();
        // These 301-wide pictures fill the surfaces and blocks first, so the second run's smaller
        // pictures reuse them.
        const QList<QImage> large{patternImage(301, 200, 1), patternImage(301, 200, 2),
                                  patternImage(301, 200, 3), patternImage(301, 200, 4)};
        for (qsizetype i = 0; i < large.size(); ++i)
            h.list.append(image(QStringLiteral("large%1.bmp").arg(i), large[i]));
        h.run();
        QCOMPARE(h.P3, expectedComposite(large));

        // List and recorded calls are cleared, but the harness and its surfaces are kept, so the
        // second run starts from the first one's state.
        h.list.clear();
        h.shell.calls.clear();
        const QList<QImage> smaller{patternImage(283, 190, 5), patternImage(271, 150, 6),
                                    patternImage(291, 195, 7), patternImage(263, 181, 8)};
        for (qsizetype i = 0; i < smaller.size(); ++i)
            h.list.append(image(QStringLiteral("smaller%1.png").arg(i), smaller[i], "png"));
        h.run();
        QCOMPARE(h.shell.messageTexts(), QStringList{"Done."});
        const Surface expected = expectedComposite(smaller);
        QCOMPARE(readBitmap(out.filePath("output.bmp")), expected);
        QCOMPARE(h.P, expected);
        QCOMPARE(h.P3, expected);
        // The last smaller picture (263x181) fits inside the 283x190 canvas, so P2 is compared
        // with the whole picture.
        QCOMPARE(h.P2, Surface::fromImage(smaller.last()));
    }

    // keepHistory makes bar1 record every value and caption it is given, not just the last.
    void barsAndPointerDuringRun()
    {
        QTemporaryDir out;
        OverlayHarness h;
        h.bar1.keepHistory = true;
        for (int i = 1; i <= 4; ++i)
            h.list.append(image(QStringLiteral("pic%1.bmp").arg(i), solidImage(3, 3, Qt::blue)));
        h.folder = out.path();
        QList<int> modesAtYield;
        // Samples the pointer mode at every yield, to show the busy mode is in effect while the
        // run yields.
        h.shell.onYield = [&](int) { modesAtYield << h.pointer.mousePointer(); };
        h.run();
        // Four pictures step the bar by 100/4 = 25 per picture, and it is reset to 0 at the end.
        QCOMPARE(h.bar1.values, (QList<double>{25, 50, 75, 100, 0}));
        QCOMPARE(h.bar1.captions,
                 (QStringList{"Processing: pic1.bmp", "Processing: pic2.bmp",
                              "Processing: pic3.bmp", "Processing: pic4.bmp", "Progress Bar"}));
        // The hourglass is set for each image, then the default pointer comes back.
        QCOMPARE(h.pointer.modes, (QList<int>{11, 11, 11, 11, 0}));
        QVERIFY(modesAtYield.contains(11));
    }

    void oldOutputIsDeletedBeforeTheFirstImage()
    {
        QTemporaryDir out;
        writeFile(out.filePath("output.bmp"), "old");
        OverlayHarness h;
        h.list.append(image("a.bmp", solidImage(2, 2, Qt::red)));
        h.list.append(image("b.bmp", solidImage(2, 2, Qt::blue)));
        h.folder = out.path();
        // Starts true, so the check fails if yield 2 never comes.
        bool presentAtFirstImage = true;
        // Yield 1 is the delete routine's own, yield 2 the first image's.
        h.shell.onYield = [&](int n) {
            if (n == 2)
                presentAtFirstImage = QFile::exists(out.filePath("output.bmp"));
        };
        h.run();
        QVERIFY(!presentAtFirstImage);
        // By the end the run has written a new output.bmp.
        QVERIFY(QFile::exists(out.filePath("output.bmp")));
    }

    // An empty byte array means no file is written, so the "missing" row lists a path that does
    // not exist.
    void unloadableImageIsReportedAndRunGoesOn_data()
    {
        QTest::addColumn<QString>("badName");
        QTest::addColumn<QByteArray>("badBytes");
        QTest::addColumn<QString>("description");
        QTest::newRow("not a picture") << "notes.jpg" << QByteArray("hello") << "Invalid picture";
        QTest::newRow("missing") << "gone.bmp" << QByteArray() << "File not found";
    }
    void unloadableImageIsReportedAndRunGoesOn()
    {
        QFETCH(QString, badName);
        QFETCH(QByteArray, badBytes);
        QFETCH(QString, description);
        QTemporaryDir out;
        OverlayHarness h;
        const QImage first = patternImage(6, 4, 7);
        h.list.append(image("first.bmp", first));
        const QString bad = m_dir.filePath(badName);
        // m_dir is shared across rows, so a file left by another row is removed first.
        QFile::remove(bad);
        if (!badBytes.isEmpty())
            writeFile(bad, badBytes);
        h.list.append(bad);
        h.folder = out.path();
        const OverlayOutcome outcome = h.run();
        QVERIFY(outcome.done);
        // One error report for the bad entry, then "Done." The run is not cut short.
        QCOMPARE(h.shell.messageTexts(), (QStringList{report(description, 76), "Done."}));
        // Error reports use the title "Application Error" and style 48.
        QCOMPARE(h.shell.messageBoxes().first().title, QStringLiteral("Application Error"));
        QCOMPARE(h.shell.messageBoxes().first().style, 48);
        // The blend used what P2 held before: a white surface in a first run.
        QCOMPARE(readBitmap(out.filePath("output.bmp")),
                 expectedComposite(
                     {first, solidImage(DesignSurfaceWidth, DesignSurfaceHeight, Qt::white)}));
    }

    // The missing first entry leaves the base as it was. Pixel (0,0) expects 128 per channel,
    // which fits white (255) averaged with black (0). Pixel (5,5), outside the 3x2 picture, stays
    // white, and the output keeps the design size.
    void firstImageFailingKeepsThePreviousBase()
    {
        QTemporaryDir out;
        OverlayHarness h;
        h.list.append(m_dir.filePath("nothing-here.bmp"));
        h.list.append(image("second.bmp", solidImage(3, 2, Qt::black)));
        h.folder = out.path();
        h.run();
        const Surface written = readBitmap(out.filePath("output.bmp"));
        QCOMPARE(written.width(), DesignSurfaceWidth);
        QCOMPARE(written.height(), DesignSurfaceHeight);
        QCOMPARE(written.pixel(0, 0), colourValue(128, 128, 128));
        QCOMPARE(written.pixel(5, 5), Surface::White);
    }

    void oldOutputListedFirstIsGoneAtItsTurn()
    {
        // The first entry is decoded ahead while the old output is removed; listed
        // first, that output is gone by its turn.
        QTemporaryDir out;
        // A valid 12x8 picture sits where the output will be written.
        writeImage(out.filePath("output.bmp"), patternImage(12, 8, 1), "bmp");
        QTest::qSleep(20); // past the file clock's tick, so the decode ahead is trusted
        OverlayHarness h;
        // The old output is listed as the first entry, so its turn comes after the run has removed
        // it.
        h.list.append(out.filePath("output.bmp"));
        const QImage second = patternImage(12, 8, 2);
        h.list.append(image("second.bmp", second));
        h.folder = out.path();
        h.run();
        // The removed file is reported as not found at its turn.
        QCOMPARE(h.shell.messageTexts(), (QStringList{report("File not found", 76), "Done."}));
        // The base stays a white design-size surface, and the second picture is averaged onto it.
        QCOMPARE(readBitmap(out.filePath("output.bmp")),
                 expectedComposite(
                     {solidImage(DesignSurfaceWidth, DesignSurfaceHeight, Qt::white), second}));
    }

    void failedSaveIsReportedPerImage()
    {
        QTemporaryDir out;
        // A folder in the way of output.bmp cannot be replaced by a file.
        QVERIFY(QDir(out.path()).mkdir("output.bmp"));
        OverlayHarness h;
        for (int i = 0; i < 3; ++i)
            h.list.append(image(QStringLiteral("s%1.bmp").arg(i), solidImage(2, 2, Qt::green)));
        h.folder = out.path();
        const OverlayOutcome outcome = h.run();
        QVERIFY(outcome.done);
        // Three pictures give two identical access-error reports. The run still ends with "Done."
        QCOMPARE(outcome.failureReports, 2);
        const QString failed = report("Path/File access error", 773);
        QCOMPARE(h.shell.messageTexts(), (QStringList{failed, failed, "Done."}));
        QVERIFY(QFileInfo(out.filePath("output.bmp")).isDir());
    }

    void overflowInBlendIsReportedAndPartialOutputSaved()
    {
        QTemporaryDir out;
        OverlayHarness h;
        // A 2x32767 black picture makes the blend overflow partway; the small second picture is
        // also black.
        h.list.append(image("tall.bmp", solidImage(2, 32767, Qt::black)));
        h.list.append(image("other.bmp", solidImage(2, 2, Qt::black)));
        h.folder = out.path();
        h.run();
        QCOMPARE(h.shell.messageTexts(), (QStringList{report("Overflow", 771), "Done."}));
        const Surface written = readBitmap(out.filePath("output.bmp"));
        // The partial result is still saved at the first picture's full height.
        QCOMPARE(written.height(), 32767);
        // Column 0 was blended (black with black gives 0); column 1 was not reached and stays
        // white.
        QCOMPARE(written.pixel(0, 1), 0); // the column finished before the failure
        QCOMPARE(written.pixel(1, 1), colourValue(255, 255, 255));
    }

    void overflowAfterAnEarlierRunShowsThatRunsComposite()
    {
        // A blend that stops early leaves what P3 last held in the columns it did not
        // reach, and that is the composite of the run before, in both surfaces.
        QTemporaryDir out;
        OverlayHarness h;
        h.list.append(image("a.bmp", solidImage(4, 3, QColor(10, 20, 30))));
        h.list.append(image("b.bmp", solidImage(4, 3, QColor(30, 40, 50))));
        h.folder = out.path();
        h.run();
        // (10,20,30) and (30,40,50) average to (20,30,40) per channel.
        const std::int32_t composite = colourValue(20, 30, 40);
        QCOMPARE(h.P3.pixel(1, 1), composite);
        QCOMPARE(h.P, h.P3);

        h.list.clear();
        h.shell.calls.clear();
        h.list.append(image("tall.bmp", solidImage(2, 32767, Qt::black)));
        h.list.append(image("other.bmp", solidImage(2, 2, Qt::black)));
        h.run();
        QCOMPARE(h.shell.messageTexts(), (QStringList{report("Overflow", 771), "Done."}));
        const Surface written = readBitmap(out.filePath("output.bmp"));
        // Column 0 is blended black. Column 1 keeps the earlier 4x3 composite at row 1. Row 3 lies
        // outside that 4x3 picture, so it is white.
        QCOMPARE(written.pixel(0, 1), 0);
        QCOMPARE(written.pixel(1, 1), composite);
        QCOMPARE(written.pixel(1, 3), Surface::White);
        QCOMPARE(h.P3, written);
    }

    // ceiling is in MiB: it is shifted left by 20 before it is set, so 12 becomes 12582912 bytes.
    void runningOutOfMemoryIsReportedAndTheRunEnds_data()
    {
        QTest::addColumn<qint64>("ceiling");
        QTest::addColumn<QStringList>("reports");
        // The first image fits, a second copy of it does not: the copy into P3 at
        // the end fails.
        QTest::newRow("copy at the end") << qint64(12) << QStringList{report("Out of memory", 772)};
        // Not even the first image fits: refused from its header, the run goes on.
        QTest::newRow("first image") << qint64(4) << QStringList{report("Out of memory", 76)};
    }
    void runningOutOfMemoryIsReportedAndTheRunEnds()
    {
        QFETCH(qint64, ceiling);
        QFETCH(QStringList, reports);
        QTemporaryDir out;
        OverlayHarness h;
        // Blocks this large are counted against the ceiling.
        const QImage big = solidImage(1500, 1500, QColor(200, 100, 0));
        h.list.append(image("big.bmp", big));
        h.list.append(image("small.bmp", solidImage(2, 2, Qt::blue)));
        h.folder = out.path();
        // The ceiling is reset to 0 right after run(), before any check, so a failing check cannot
        // leave it set for later slots.
        MemoryLedger::setCeilingForTesting(ceiling << 20);
        const OverlayOutcome outcome = h.run();
        MemoryLedger::setCeilingForTesting(0);
        QVERIFY(outcome.done);
        QCOMPARE(h.shell.messageTexts(), reports + QStringList{"Done."});
        // Only the row that fails at the final copy is expected to have completed the blend, so
        // only its output is compared.
        if (reports.last().contains(QLatin1String("line 772")))
            QCOMPARE(readBitmap(out.filePath("output.bmp")),
                     expectedComposite({big, solidImage(2, 2, Qt::blue)}));
    }

    void listClearedDuringRunIsReportedNotFatal()
    {
        QTemporaryDir out;
        OverlayHarness h;
        for (int i = 0; i < 3; ++i)
            h.list.append(image(QStringLiteral("c%1.bmp").arg(i), solidImage(2, 2, Qt::cyan)));
        h.folder = out.path();
        // Yield 2 belongs to the first image, so the list is emptied while the first image is
        // processed.
        h.shell.onYield = [&](int n) {
            if (n == 2)
                h.list.clear();
        };
        const OverlayOutcome outcome = h.run();
        QVERIFY(outcome.done);
        // An emptied list leads to out-of-bounds and division-by-zero reports, yet the run still
        // completes.
        QVERIFY(outcome.failureReports > 0);
        QCOMPARE(h.shell.messageTexts().last(), QStringLiteral("Done."));
        QVERIFY(h.shell.messageTexts().contains(report("Index out of bounds", 71)));
        QVERIFY(h.shell.messageTexts().contains(report("Division by zero", 72)));
    }

    // An entry that cannot be read at its turn leaves the path before it: that name
    // is shown and that file loaded again, with no report beyond the failed read.
    void unreadableEntryKeepsThePreviousPath_data()
    {
        QTest::addColumn<QString>("yieldingImage"); // whose yield edits the list
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("blended");
        // Entry 3 is removed while b yields, so the third turn cannot read its entry. It shows b's
        // caption again and blends b a second time.
        QTest::newRow("last entry removed while image 2 yields")
            << "b.bmp"
            << "remove 3" << QStringList{report("Index out of bounds", 71)}
            << QStringList{"Processing: a.bmp", "Processing: b.bmp", "Processing: b.bmp",
                           "Progress Bar"}
            << QStringList{"a", "b", "b"};
        // Clearing while a yields makes the second turn reuse a. It also adds a division-by-zero
        // report.
        QTest::newRow("list cleared while image 1 yields")
            << "a.bmp"
            << "clear"
            << QStringList{report("Index out of bounds", 71), report("Division by zero", 72)}
            << QStringList{"Processing: a.bmp", "Processing: a.bmp", "Progress Bar"}
            << QStringList{"a", "a"};
    }
    // Only the reports, captions and blended order differ between rows; the final composite is
    // checked from the blended names.
    void unreadableEntryKeepsThePreviousPath()
    {
        QFETCH(QString, yieldingImage);
        QFETCH(QString, edit);
        QFETCH(QStringList, reports);
        QFETCH(QStringList, captions);
        QFETCH(QStringList, blended);
        const QMap<QString, QImage> images{{"a", patternImage(6, 4, 1)},
                                           {"b", patternImage(6, 4, 2)},
                                           {"c", patternImage(6, 4, 3)}};
        QTemporaryDir out;
        OverlayHarness h;
        h.folder = out.path();
        // Three entries to remove the last of, two to clear.
        const QStringList names =
            edit == "clear" ? QStringList{"a", "b"} : QStringList{"a", "b", "c"};
        for (const QString &name : names)
            h.list.append(image(name + ".bmp", images[name]));
        h.bar1.keepHistory = true;
        bool edited = false;
        // Edits the list once, at the first yield after bar1 shows the chosen image's caption.
        h.shell.onYield = [&](int) {
            if (edited || h.bar1.caption() != "Processing: " + yieldingImage)
                return;
            edited = true;
            if (edit == "clear")
                h.list.clear();
            else
                h.list.remove(3);
        };
        const OverlayOutcome outcome = h.run();
        QVERIFY(outcome.done);
        QCOMPARE(h.shell.messageTexts(), reports + QStringList{"Done."});
        QCOMPARE(h.bar1.captions, captions);
        QList<QImage> expected;
        for (const QString &name : blended)
            expected << images[name];
        QCOMPARE(readBitmap(out.filePath("output.bmp")), expectedComposite(expected));
        QCOMPARE(h.P, expectedComposite(expected));
    }

    void everyEntryIsLoadedAsItIsAtItsTurn_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("nothing changes") << "";
        QTest::newRow("text replaced during the previous blend") << "text";
        QTest::newRow("file rewritten during the previous blend") << "file";
        QTest::newRow("output file listed") << "output";
    }
    // Checks that each entry is read as it stands when its turn comes, even though the next entry
    // is decoded ahead during the blend before.
    void everyEntryIsLoadedAsItIsAtItsTurn()
    {
        QFETCH(QString, change);
        QTemporaryDir out;
        OverlayHarness h;
        h.folder = out.path();
        const QImage a = patternImage(40, 30, 1), b = patternImage(40, 30, 2);
        const QImage c = patternImage(40, 30, 3), d = patternImage(40, 30, 4);
        h.list.append(image("first.bmp", a));
        // A PNG stored under a .jpg name, so the content, not the extension, decides how it is
        // read.
        h.list.append(image("second.jpg", b, "png"));
        const QString third = image("third.bmp", c);
        // In the "output" row, entry 3 is output.bmp itself. By its turn it holds the composite of
        // a and b, and averaging that with itself gives it back, hence firstTwo.
        h.list.append(change == "output" ? out.filePath("output.bmp") : third);
        const QString other = image("other.bmp", d);
        int secondImageYields = 0;
        h.shell.onYield = [&](int) {
            // The second yield of image 2 is its blend's: entry 3 is being decoded ahead.
            if (h.bar1.caption() != "Processing: second.jpg" || ++secondImageYields != 2)
                return;
            // Waits past the file clock's tick so a rewrite made now carries a later time than the
            // decode ahead saw.
            QTest::qSleep(100);
            // "text" points entry 3 at another file; "file" overwrites the third file's bytes with
            // the other picture.
            if (change == "text")
                h.list.setText(3, other);
            else if (change == "file")
                writeFile(third, readFile(other));
        };
        h.run();
        QCOMPARE(h.shell.messageTexts(), QStringList{"Done."});
        const Surface firstTwo = expectedComposite({a, b});
        // Unchanged, the third picture c is blended. After either change, d must be used instead
        // of whatever was decoded ahead.
        const Surface expected = change == "output" ? firstTwo
                                 : change.isEmpty() ? expectedComposite({a, b, c})
                                                    : expectedComposite({a, b, d});
        QCOMPARE(readBitmap(out.filePath("output.bmp")), expected);
        QCOMPARE(h.P, expected);
    }
};

// Runs the tests under QCoreApplication, with no GUI application object.
QTEST_GUILESS_MAIN(TestOverlayRun)
#include "tst_overlayrun.moc"
