// Killing the program at any moment loses nothing: output.bmp is absent or whole,
// and the settings file is always readable with whole values.
#include "platform/system/SettingsStore.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace TestSupport;

class TestKillSafety : public QObject {
    Q_OBJECT
private slots:
    void killedRunLeavesOutputAbsentOrWhole()
    {
        QTemporaryDir dir;
        QStringList args{dir.filePath("out")};
        QDir(dir.path()).mkdir("out");
        for (int i = 0; i < 6; ++i)
            args << writeImage(dir.filePath(QStringLiteral("p%1.bmp").arg(i)),
                               patternImage(1200, 900, i), "bmp");
        QRandomGenerator random(12345);
        int sawWhole = 0;
        for (int round = 0; round < 25; ++round) {
            QProcess process;
            process.start(qEnvironmentVariable("QUORVANE_OVERLAY"), args);
            QVERIFY(process.waitForStarted());
            QTest::qWait(int(random.bounded(5, 400)));
            process.kill();
            process.waitForFinished();
            const QString out = dir.filePath("out/output.bmp");
            if (QFile::exists(out)) {
                const Surface written = readBitmap(out);
                QVERIFY2(written.width() == 1200 && written.height() == 900,
                         "output.bmp is not a whole bitmap");
                ++sawWhole;
            }
        }
        QVERIFY2(sawWhole > 0, "no kill landed after a save; the test proved nothing");
    }

    void killedWriterLeavesSettingsWhole()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("Quorvane.ini");
        QRandomGenerator random(54321);
        int killedAfterAWrite = 0;
        for (int round = 0; round < 15; ++round) {
            // Each round starts without the file, so a value found was written in it.
            QFile::remove(ini);
            QProcess process;
            process.start(qEnvironmentVariable("QUORVANE_SETTINGS_WRITER"), {ini});
            QVERIFY(process.waitForStarted());
            QTest::qWait(int(random.bounded(20, 200)));
            // The writer never ends by itself: still running here means the kill
            // below is what stops it.
            const bool stillWriting = process.state() == QProcess::Running;
            process.kill();
            process.waitForFinished();
            SettingsStore store(ini);
            QVERIFY2(store.damagedCopy().isEmpty(), "the kill left a settings file not readable");
            const QString text = store.GetSetting("Text1", "missing");
            if (text == "missing")
                continue; // killed before the first write finished
            QVERIFY2(text.size() > 2000, "a cut-off value");
            QCOMPARE(text.left(2000), QString(2000, text.at(0)));
            if (stillWriting && process.exitStatus() == QProcess::CrashExit)
                ++killedAfterAWrite;
        }
        QVERIFY2(killedAfterAWrite > 0,
                 "no kill interrupted the writer after a write; the test proved nothing");
    }
};

QTEST_GUILESS_MAIN(TestKillSafety)
#include "tst_killsafety.moc"
