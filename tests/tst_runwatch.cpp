#include "common/Failure.h"
#include "overlay/OverlayRun.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace TestSupport;

// The overlay run's optional watchers: told of every saved step, and able to end
// the run after the current image. The run without them is covered elsewhere.
class TestRunWatch : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QList<QImage> m_images;
    QStringList m_paths;

    QString output() const { return m_dir.filePath(QStringLiteral("out/output.bmp")); }

    void prepare(OverlayHarness &run, int count)
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("out"));
        QFile::remove(output());
        run.folder = m_dir.filePath(QStringLiteral("out"));
        m_images.clear();
        m_paths.clear();
        for (int i = 0; i < count; ++i) {
            m_images << patternImage(20, 12, i + 1);
            m_paths << writeImage(m_dir.filePath(QStringLiteral("w%1.bmp").arg(i + 1)),
                                  m_images.last(), "bmp");
        }
        run.list = StringItemList(m_paths);
    }

private slots:
    void everySavedStepIsShownWithWhatTheFileHolds()
    {
        OverlayHarness run;
        prepare(run, 4);
        QList<int> steps;
        run.stepSaved = [&](const Surface &saved, const QString &path, int image, int images) {
            QCOMPARE(path, output());
            QCOMPARE(images, 4);
            // The file is whole and holds exactly the surface shown.
            QCOMPARE(readBitmap(path), saved);
            QCOMPARE(saved, runningComposite(m_images.mid(0, image)));
            steps << image;
        };
        const OverlayOutcome outcome = run.run();
        QVERIFY(outcome.done);
        QCOMPARE(outcome.failureReports, 0);
        QCOMPARE(steps, (QList<int>{2, 3, 4}));
    }

    void stopEndsAfterTheCurrentSave_data()
    {
        QTest::addColumn<int>("askedDuring"); // the image being worked on when stop is asked
        QTest::addColumn<int>("lastImage");   // the last one saved
        QTest::newRow("asked during the first image: the first save is the last") << 1 << 2;
        QTest::newRow("asked during the second") << 2 << 2;
        QTest::newRow("asked during the fourth of six") << 4 << 4;
        QTest::newRow("asked during the last: the run is whole") << 6 << 6;
    }
    void stopEndsAfterTheCurrentSave()
    {
        QFETCH(int, askedDuring);
        QFETCH(int, lastImage);
        OverlayHarness run;
        prepare(run, 6);
        // Entries after the last saved one are missing: loading them would be reported.
        for (int i = lastImage + 1; i <= 6; ++i)
            QVERIFY(QFile::remove(m_paths[i - 1]));

        bool stop = false;
        int asked = 0;
        run.shell.onYield = [&](int) {
            if (run.bar1.caption() == QStringLiteral("Processing: w%1.bmp").arg(askedDuring))
                stop = true;
        };
        run.stopRequested = [&] {
            ++asked;
            return stop;
        };
        QList<int> steps;
        run.stepSaved = [&](const Surface &, const QString &, int image, int) { steps << image; };
        const OverlayOutcome outcome = run.run();

        QVERIFY(outcome.done);
        QCOMPARE(outcome.failureReports, 0);
        QCOMPARE(steps.last(), lastImage);
        // Once at each save but the list's last, which ends the run anyway.
        QCOMPARE(asked, std::min(lastImage, 5) - 1);
        QCOMPARE(readBitmap(output()), runningComposite(m_images.mid(0, lastImage)));
        QCOMPARE(run.P3, runningComposite(m_images.mid(0, lastImage)));
        // The usual last steps.
        QCOMPARE(run.shell.messageTexts(), QStringList{"Done."});
        QCOMPARE(run.bar1.caption(), QStringLiteral("Progress Bar"));
        QCOMPARE(run.bar1.progress(), 0.0);
        QCOMPARE(run.bar2.caption(), QStringLiteral("Progress Bar"));
        QCOMPARE(run.bar2.progress(), 0.0);
        QCOMPARE(run.pointer.mousePointer(), 0);
        QVERIFY(!QFileInfo::exists(output() + QStringLiteral(".tmp")));
        QCOMPARE(QDir(m_dir.filePath("out")).entryList(QDir::Files), QStringList{"output.bmp"});
    }

    void aFailedSaveIsNotShown()
    {
        OverlayHarness run;
        prepare(run, 3);
        // A folder in the output file's place: every save fails and is reported.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("out/output.bmp/inside")));
        int shown = 0;
        run.stepSaved = [&](const Surface &, const QString &, int, int) { ++shown; };
        const OverlayOutcome outcome = run.run();
        QVERIFY(outcome.done);
        QCOMPARE(outcome.failureReports, 2);
        QCOMPARE(shown, 0);
        QVERIFY(QDir(m_dir.filePath("out")).rmdir(QStringLiteral("output.bmp/inside")));
        QVERIFY(QDir(m_dir.filePath("out")).rmdir(QStringLiteral("output.bmp")));
    }

    // The entry in hand and each failure's entry with the exact text of its report;
    // a failed save belongs to no entry.
    void failuresAreToldWithTheirEntry()
    {
        OverlayHarness run;
        prepare(run, 4);
        QVERIFY(QFile::remove(m_paths[1]));
        writeFile(m_paths[2], "not a picture");
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("out/output.bmp/inside")));
        QList<int> inHand;
        QList<int> failed;
        QStringList reports;
        run.imageInHand = [&](int image) {
            inHand << image;
            // Told before the entry's turn shows anything.
            if (image > 0)
                QVERIFY(run.bar1.caption() != QStringLiteral("Processing: w%1.bmp").arg(image));
        };
        run.failureReported = [&](int image, const QString &report) {
            failed << image;
            reports << report;
            // Told before the report is shown.
            QCOMPARE(run.shell.messageTexts().size(), reports.size() - 1);
        };
        const OverlayOutcome outcome = run.run();

        QVERIFY(outcome.done);
        QCOMPARE(inHand, (QList<int>{1, 2, 3, 4, 0}));
        // Entry 2 is missing, entry 3 no picture, and the three saves of 2 to 4 fail.
        QCOMPARE(failed, (QList<int>{2, 0, 3, 0, 0}));
        QCOMPARE(outcome.failureReports, 5);
        QStringList shown = run.shell.messageTexts();
        QCOMPARE(shown.takeLast(), QStringLiteral("Done."));
        QCOMPARE(reports, shown);
        QVERIFY(reports[0].contains(QStringLiteral("at line 76")));
        QVERIFY(QDir(m_dir.filePath("out")).rmdir(QStringLiteral("output.bmp/inside")));
        QVERIFY(QDir(m_dir.filePath("out")).rmdir(QStringLiteral("output.bmp")));
    }

    void aWatcherThatFailsChangesNothing()
    {
        OverlayHarness run;
        prepare(run, 3);
        int shown = 0;
        run.imageInHand = [](int) { Raise(Err::OutOfMemory); };
        run.failureReported = [](int, const QString &) { Raise(Err::OutOfMemory); };
        run.stepSaved = [&](const Surface &, const QString &, int, int) {
            ++shown;
            Raise(Err::OutOfMemory);
        };
        const OverlayOutcome outcome = run.run();
        QVERIFY(outcome.done);
        QCOMPARE(outcome.failureReports, 0);
        QCOMPARE(shown, 2);
        QCOMPARE(run.shell.messageTexts(), QStringList{"Done."});
        QCOMPARE(readBitmap(output()), runningComposite(m_images));
    }
};

QTEST_MAIN(TestRunWatch)
#include "tst_runwatch.moc"
