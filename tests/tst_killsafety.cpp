// Killing the program at any moment loses nothing: output.bmp is absent or whole,
// and the settings file is always readable with whole values.
#include "platform/system/SettingsStore.h"
#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/types.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

// Waits until a name that starts with prefix (or is it, when exact) appears in the
// watched folder from now on; false when none came within the time.
bool waitForName(int watch, const QByteArray &prefix, int milliseconds, bool exact = false,
                 uint32_t mask = IN_ALL_EVENTS)
{
    QDeadlineTimer deadline(milliseconds);
    alignas(inotify_event) char buffer[4096];
    while (::read(watch, buffer, sizeof buffer) > 0) {
    }
    while (!deadline.hasExpired()) {
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, int(deadline.remainingTime())) <= 0)
            return false;
        const ssize_t got = ::read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            const QByteArray name = event->len > 0 ? QByteArray(event->name) : QByteArray();
            if ((event->mask & mask) && !name.isEmpty() &&
                (exact ? name == prefix : name.startsWith(prefix)))
                return true;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    return false;
}

} // namespace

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
        // Every other kill comes a random moment after the first save rather than
        // after the start, so that kills land after a save however slow the machine.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        const auto closeWatch = qScopeGuard([&] { ::close(watch); });
        QVERIFY(::inotify_add_watch(watch, QFile::encodeName(dir.filePath("out")).constData(),
                                    IN_CREATE) >= 0);
        QRandomGenerator random(12345);
        int sawWhole = 0;
        for (int round = 0; round < 25; ++round) {
            QProcess process;
            process.start(qEnvironmentVariable("QUORVANE_OVERLAY"), args);
            QVERIFY(process.waitForStarted());
            if (round % 2 == 1)
                waitForName(watch, "output.bmp", 20000);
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

    // A polite end waits for a replacement under way: output.bmp is whole or absent,
    // no temporary name stays beside it, and the program ends by the signal itself.
    void signalledRunLeavesNoLitter_data()
    {
        QTest::addColumn<int>("signo");
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("moment");
        // Many small pictures: the run spends much of its time replacing output.bmp.
        QTest::newRow("SIGTERM") << int(SIGTERM) << 20000 << 16 << "random";
        QTest::newRow("SIGINT") << int(SIGINT) << 20000 << 16 << "random";
        // Larger pictures, signalled a moment after the second save took the place of
        // the first: mostly between two steps, while the output a save displaced is
        // kept beside output.bmp for the next one.
        QTest::newRow("SIGTERM between steps") << int(SIGTERM) << 1000 << 900 << "after a step";
        QTest::newRow("SIGHUP between steps") << int(SIGHUP) << 1000 << 900 << "after a step";
        // Signalled the moment the run set the old output aside for its first save:
        // the old output must go all the same, never come back as output.bmp.
        QTest::newRow("SIGTERM with the old output set aside")
            << int(SIGTERM) << 1000 << 900 << "old output set aside";
    }
    void signalledRunLeavesNoLitter()
    {
        QFETCH(int, signo);
        QFETCH(int, entries);
        QFETCH(int, width);
        QFETCH(QString, moment);
        const int height = width * 3 / 4;
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("out"));
        writeImage(dir.filePath("a.bmp"), patternImage(width, height, 1), "bmp");
        writeImage(dir.filePath("b.bmp"), patternImage(width, height, 2), "bmp");
        QStringList args{"out"};
        for (int i = 0; i < entries; ++i)
            args << (i % 2 ? QStringLiteral("b.bmp") : QStringLiteral("a.bmp"));
        // The signal is sent the moment a temporary name shows beside output.bmp, while
        // the replacement is under way, or else at a random moment; or a random moment
        // after the second save put output.bmp in the place of the first.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        const auto closeWatch = qScopeGuard([&] { ::close(watch); });
        QVERIFY(::inotify_add_watch(watch, QFile::encodeName(dir.filePath("out")).constData(),
                                    IN_CREATE | IN_MOVED_TO) >= 0);
        QRandomGenerator random(777 + quint32(signo) + quint32(entries));
        int signalled = 0;
        int sawWhole = 0;
        int setAside = 0;
        for (int round = 0; round < 40; ++round) {
            if (moment == QLatin1String("old output set aside") &&
                !QFileInfo::exists(dir.filePath("out/output.bmp")))
                writeFile(dir.filePath("out/output.bmp"), "an old output");
            QProcess process;
            process.setWorkingDirectory(dir.path());
            process.setStandardErrorFile(QProcess::nullDevice());
            process.start(qEnvironmentVariable("QUORVANE_OVERLAY"), args);
            QVERIFY(process.waitForStarted());
            if (moment == QLatin1String("after a step")) {
                QVERIFY(waitForName(watch, "output.bmp", 20000, true, IN_MOVED_TO));
                QTest::qWait(int(random.bounded(0, 60)));
            } else if (moment == QLatin1String("old output set aside")) {
                // Where the file system lets the run keep files; else it is removed.
                if (waitForName(watch, "output.bmp.", 5000, false, IN_MOVED_TO))
                    ++setAside;
            } else {
                QTest::qWait(int(random.bounded(10, 300)));
                waitForName(watch, "output.bmp.", 500, false, IN_CREATE);
            }
            QVERIFY(::kill(pid_t(process.processId()), signo) == 0);
            QVERIFY(process.waitForFinished(30000));
            if (process.exitStatus() == QProcess::CrashExit) {
                ++signalled;
                QCOMPARE(process.exitCode(), signo);
            }
            const QStringList left = QDir(dir.filePath("out"))
                                         .entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                    QDir::NoDotAndDotDot);
            QVERIFY2(
                left.isEmpty() || left == QStringList{"output.bmp"},
                qPrintable(QStringLiteral("round %1 left: %2").arg(round).arg(left.join(", "))));
            if (!left.isEmpty()) {
                const Surface written = readBitmap(dir.filePath("out/output.bmp"));
                QVERIFY2(written.width() == width && written.height() == height,
                         "output.bmp is not a whole bitmap");
                ++sawWhole;
            }
        }
        QVERIFY2(signalled > 30, "most runs ended before their signal; the test proved nothing");
        if (moment == QLatin1String("old output set aside") && setAside == 0)
            QSKIP("the temporary folder's file system lets no run keep a file aside");
        if (moment == QLatin1String("old output set aside"))
            QVERIFY2(setAside > 30, "the old output was seldom set aside; the test proved nothing");
        else
            QVERIFY2(sawWhole > 0, "no signal landed after a save; the test proved nothing");
    }

    void killedWriterLeavesSettingsWhole()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("Quorvane.ini");
        // Every other kill comes a random moment after the file first took its name,
        // so that kills land after a write however slow the machine.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        const auto closeWatch = qScopeGuard([&] { ::close(watch); });
        QVERIFY(::inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(),
                                    IN_CREATE | IN_MOVED_TO) >= 0);
        QRandomGenerator random(54321);
        int killedAfterAWrite = 0;
        for (int round = 0; round < 15; ++round) {
            // Each round starts without the file, so a value found was written in it.
            QFile::remove(ini);
            QProcess process;
            process.start(qEnvironmentVariable("QUORVANE_SETTINGS_WRITER"), {ini});
            QVERIFY(process.waitForStarted());
            if (round % 2 == 1)
                waitForName(watch, "Quorvane.ini", 20000, true);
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
