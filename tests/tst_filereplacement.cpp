#include "common/Failure.h"
#include "platform/system/FileReplacement.h"

#include "platform/system/TerminationSignals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList entries(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

struct stat statOf(const QString &path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

// Whether the file system under dir has what a series needs to keep a file: unnamed
// files, the exchange of two names and write leases.
bool keepsFilesIn(const QTemporaryDir &dir)
{
    const QByteArray folder = QFile::encodeName(dir.path());
    const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0)
        return false;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    const QByteArray a = folder + "/probe-a", b = folder + "/probe-b";
    const bool linked =
        ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, a.constData(), AT_SYMLINK_FOLLOW) == 0 &&
        ::linkat(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), 0) == 0;
    const bool exchanged = linked && ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(),
                                                 RENAME_EXCHANGE) == 0;
    ::unlink(b.constData());
    const bool leased =
        exchanged && ::fcntl(fd, F_SETSIG, SIGURG) == 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
    if (leased)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::unlink(a.constData());
    ::close(fd);
    return leased;
}

#define SKIP_WITHOUT_KEPT_FILES(dir)                                                               \
    do {                                                                                           \
        if (!keepsFilesIn(dir))                                                                    \
            QSKIP("the temporary folder's file system lacks unnamed files, exchange or leases");   \
    } while (false)

nlink_t linksOf(int fd)
{
    struct stat info {};
    ::fstat(fd, &info);
    return info.st_nlink;
}

// Bytes that differ from one step of a series to the next everywhere.
QByteArray stepBytes(qsizetype size, int step)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 13 + i / 509 + qsizetype(step) * 37) % 253);
    return bytes;
}

// What a folder may hold while a series of replacements of its output.bmp lives:
// the output and at most the one file the series keeps beside it.
bool onlyOutputAndSpare(const QStringList &names)
{
    const QStringList others = QStringList(names).filter(QRegularExpression("^(?!output\\.bmp$)"));
    return names.contains("output.bmp") && others.size() <= 1 &&
           (others.isEmpty() || others.first().startsWith("output.bmp."));
}

int failureNumber(const std::function<void()> &statement)
{
    try {
        statement();
    } catch (const Failure &failure) {
        return failure.Number;
    }
    return 0;
}

} // namespace

// Replacing a file in one step, whatever its bytes mean.
class TestFileReplacement : public QObject {
    Q_OBJECT

private slots:
    void writesThePartsInOrder_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::newRow("two parts") << QByteArray("head:") << QByteArray("body");
        QTest::newRow("empty first part") << QByteArray() << QByteArray("only the body");
        QTest::newRow("both empty") << QByteArray() << QByteArray();
        QTest::newRow("large") << QByteArray(3 << 20, 'x') << QByteArray(1 << 20, '\0');
        // A synced file goes to the disk in pieces of 4 MiB while it is written: bytes
        // that differ everywhere show a piece out of place or written twice.
        const auto pattern = [](qsizetype size, int seed) {
            QByteArray bytes(size, Qt::Uninitialized);
            for (qsizetype i = 0; i < size; ++i)
                bytes[i] = char((i * 7 + i / 4093 + seed) % 251);
            return bytes;
        };
        QTest::newRow("a header and pieces") << pattern(54, 1) << pattern((9 << 20) + 7, 2);
        QTest::newRow("exactly one piece") << QByteArray() << pattern(4 << 20, 3);
        QTest::newRow("pieces across the parts") << pattern((4 << 20) + 3, 4) << pattern(5, 5);
    }
    void writesThePartsInOrder()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QTemporaryDir dir;
        const QString out = dir.filePath("new.dat");
        ReplaceFile(out, {first, second});
        QCOMPARE(readFile(out), first + second);
        QCOMPARE(entries(dir), QStringList{"new.dat"});
    }

    void replacesAndLeavesNoTemporaryFiles_data()
    {
        QTest::addColumn<Sync>("sync");
        QTest::addColumn<int>("oldMode");
        QTest::newRow("synced, read-only old file") << Sync::ToDisk << 0400;
        QTest::newRow("left to the system") << Sync::Later << 0640;
        QTest::newRow("left to the system, read-only") << Sync::Later << 0444;
    }
    void replacesAndLeavesNoTemporaryFiles()
    {
        QFETCH(Sync, sync);
        QFETCH(int, oldMode);
        QTemporaryDir dir;
        const QString out = dir.filePath("output.bmp");
        writeFile(out, "old contents, longer than the new ones");
        QVERIFY(::chmod(QFile::encodeName(out).constData(), mode_t(oldMode)) == 0);
        ReplaceFile(out, {"new ", "contents"}, sync);
        QCOMPARE(readFile(out), QByteArray("new contents"));
        QCOMPARE(entries(dir), QStringList{"output.bmp"});
        // The replacement keeps the old file's permissions.
        struct stat info;
        QVERIFY(::stat(QFile::encodeName(out).constData(), &info) == 0);
        QCOMPARE(int(info.st_mode & 07777), oldMode);
        // Replacing again its own result, as every step of a run does.
        ReplaceFile(out, {"third"}, sync);
        QCOMPARE(readFile(out), QByteArray("third"));
        QCOMPARE(entries(dir), QStringList{"output.bmp"});
    }

    void linkIsWrittenThrough()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("real"));
        const QString real = dir.filePath("real/output.bmp");
        writeFile(real, "old contents");
        const QString link = dir.filePath("output.bmp");
        QVERIFY(QFile::link(real, link));
        ReplaceFile(link, {"through the link"}, Sync::Later);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readFile(real), QByteArray("through the link"));
    }

    void folderInTheWayFailsAndStays()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("output.bmp/inside"));
        QCOMPARE(
            failureNumber([&] { ReplaceFile(dir.filePath("output.bmp"), {"x"}, Sync::Later); }),
            75);
        QVERIFY(QFileInfo(dir.filePath("output.bmp/inside")).isDir());
        QCOMPARE(entries(dir), QStringList{"output.bmp"});
    }

    // A series keeps the file its previous output displaced and overwrites it next
    // time: the output alternates between two files, each holding exactly its bytes.
    void seriesGivesEachContentInTwoFiles_data()
    {
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<Sync>("sync");
        QTest::newRow("growing") << QList<int>{10, 2000, 70000, 3 << 20, 5 << 20} << Sync::Later;
        QTest::newRow("shrinking") << QList<int>{5 << 20, 3 << 20, 70000, 2000, 10} << Sync::Later;
        QTest::newRow("same size") << QList<int>{4096, 4096, 4096, 4096, 4096} << Sync::Later;
        QTest::newRow("up and down, synced in pieces")
            << QList<int>{(9 << 20) + 7, 54, (4 << 20) + 1, 4 << 20, (9 << 20) + 7, 100}
            << Sync::ToDisk;
        QTest::newRow("empty between") << QList<int>{300, 0, 300, 0, 0, 5} << Sync::Later;
    }
    void seriesGivesEachContentInTwoFiles()
    {
        QFETCH(QList<int>, sizes);
        QFETCH(Sync, sync);
        QTemporaryDir dir;
        SKIP_WITHOUT_KEPT_FILES(dir);
        const QString out = dir.filePath("output.bmp");
        QList<ino_t> inodes;
        {
            ReplacementSeries series(out);
            for (int step = 0; step < sizes.size(); ++step) {
                const QByteArray bytes = stepBytes(sizes[step], step);
                series.replace({bytes.left(54), bytes.mid(54)}, sync);
                QCOMPARE(readFile(out), bytes);
                QVERIFY2(onlyOutputAndSpare(entries(dir)), qPrintable(entries(dir).join(", ")));
                inodes << statOf(out).st_ino;
                QCOMPARE(statOf(out).st_nlink, nlink_t(1));
            }
            // From the third step on, each output is the file two steps before it.
            QVERIFY(inodes[0] != inodes[1]);
            for (int step = 2; step < inodes.size(); ++step)
                QCOMPARE(inodes[step], inodes[step - 2]);
        }
        QCOMPARE(entries(dir), QStringList{"output.bmp"});
        QCOMPARE(readFile(out), stepBytes(sizes.last(), int(sizes.size()) - 1));
    }

    // Every replacement of a series gives the output the permissions of the file it
    // replaces, the user's own file at the start as much as the series' own outputs.
    void seriesKeepsPermissions()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath("output.bmp");
        writeFile(out, "the user's own file");
        const QByteArray outName = QFile::encodeName(out);
        QVERIFY(::chmod(outName.constData(), 0640) == 0);
        // Held without opening it for reading or writing, to see where it goes.
        const int users = ::open(outName.constData(), O_PATH | O_CLOEXEC);
        QVERIFY(users >= 0);
        const auto closeUsers = qScopeGuard([&] { ::close(users); });
        ReplacementSeries series(out);
        const int modes[] = {0640, 0640, 0400, 0400, 0604, 0604};
        for (int step = 0; step < 6; ++step) {
            if (step > 0 && modes[step] != modes[step - 1])
                QVERIFY(::chmod(outName.constData(), mode_t(modes[step])) == 0);
            series.replace({stepBytes(1000, step)}, Sync::Later);
            QCOMPARE(int(statOf(out).st_mode & 07777), modes[step]);
            QCOMPARE(readFile(out), stepBytes(1000, step));
            // The user's file is removed as a plain replacement removes it, never kept.
            QCOMPARE(linksOf(users), nlink_t(0));
            QVERIFY2(onlyOutputAndSpare(entries(dir)), qPrintable(entries(dir).join(", ")));
        }
    }

    // Someone who holds an earlier output keeps its bytes: a file held open, mapped
    // or given another name is never overwritten; a fresh file is written instead.
    void heldOutputIsNeverOverwritten_data()
    {
        QTest::addColumn<QString>("hold");
        QTest::newRow("open for reading") << "open";
        QTest::newRow("open for writing") << "write";
        QTest::newRow("mapped, descriptor closed") << "map";
        QTest::newRow("a second name") << "link";
    }
    void heldOutputIsNeverOverwritten()
    {
        QFETCH(QString, hold);
        QTemporaryDir dir;
        SKIP_WITHOUT_KEPT_FILES(dir);
        const QString out = dir.filePath("output.bmp");
        const QString copy = dir.filePath("kept copy");
        constexpr int Size = 256 << 10;
        ReplacementSeries series(out);
        series.replace({stepBytes(Size, 0)}, Sync::Later);
        const ino_t first = statOf(out).st_ino;
        series.replace({stepBytes(Size, 1)}, Sync::Later);
        const ino_t held = statOf(out).st_ino;

        int fd = -1;
        void *mapped = MAP_FAILED;
        const auto release = qScopeGuard([&] {
            if (fd >= 0)
                ::close(fd);
            if (mapped != MAP_FAILED)
                ::munmap(mapped, Size);
        });
        const QByteArray outName = QFile::encodeName(out);
        if (hold == "link") {
            QVERIFY(::link(outName.constData(), QFile::encodeName(copy).constData()) == 0);
        } else {
            fd = ::open(outName.constData(), hold == "write" ? O_RDWR : O_RDONLY);
            QVERIFY(fd >= 0);
        }
        if (hold == "map") {
            mapped = ::mmap(nullptr, Size, PROT_READ, MAP_SHARED, fd, 0);
            QVERIFY(mapped != MAP_FAILED);
            ::close(std::exchange(fd, -1));
        }
        const auto heldBytes = [&] {
            if (hold == "link")
                return readFile(copy);
            if (hold == "map")
                return QByteArray(static_cast<const char *>(mapped), Size);
            QByteArray bytes(Size, '\0');
            return ::pread(fd, bytes.data(), Size, 0) == Size ? bytes : QByteArray("<short>");
        };

        // The first file is free and taken again; the held one is not.
        series.replace({stepBytes(Size, 2)}, Sync::Later);
        QCOMPARE(statOf(out).st_ino, first);
        series.replace({stepBytes(Size, 3)}, Sync::Later);
        QCOMPARE(readFile(out), stepBytes(Size, 3));
        QVERIFY(statOf(out).st_ino != first);
        QVERIFY(statOf(out).st_ino != held);
        for (int step = 4; step < 7; ++step) {
            series.replace({stepBytes(Size, step)}, Sync::Later);
            QCOMPARE(readFile(out), stepBytes(Size, step));
            QVERIFY(statOf(out).st_ino != held);
        }
        QVERIFY(heldBytes() == stepBytes(Size, 1));
        QCOMPARE(int(QStringList(entries(dir)).filter("output.bmp.").size()), 1);
        if (hold == "link")
            QCOMPARE(statOf(copy).st_ino, held);
    }

    // The old output a run would remove goes aside instead, for the first save to
    // overwrite, only where nothing of it could outlive the removal: a plain file of
    // this user with one name and nothing a new file would not have.
    void oldOutputSetAside_data()
    {
        QTest::addColumn<QString>("old");
        QTest::addColumn<bool>("setAside");
        QTest::newRow("plain file") << "plain" << true;
        QTest::newRow("own permissions") << "mode 0600" << true;
        QTest::newRow("a second name") << "link" << false;
        QTest::newRow("an extended attribute") << "xattr" << false;
        QTest::newRow("another group") << "group" << false;
        QTest::newRow("a link") << "symlink" << false;
        QTest::newRow("a folder") << "folder" << false;
        QTest::newRow("nothing") << "none" << false;
    }
    void oldOutputSetAside()
    {
        QFETCH(QString, old);
        QFETCH(bool, setAside);
        QTemporaryDir dir;
        SKIP_WITHOUT_KEPT_FILES(dir);
        const QString out = dir.filePath("output.bmp");
        const QString other = dir.filePath("other name");
        const QByteArray outName = QFile::encodeName(out);
        const QByteArray oldBytes = stepBytes(64 << 10, 9);
        if (old == "folder")
            QVERIFY(QDir(dir.path()).mkdir("output.bmp"));
        else if (old == "symlink")
            QVERIFY(QFile::link(other, out));
        else if (old != "none")
            writeFile(out, oldBytes);
        if (old == "mode 0600")
            QVERIFY(::chmod(outName.constData(), 0600) == 0);
        if (old == "link")
            QVERIFY(::link(outName.constData(), QFile::encodeName(other).constData()) == 0);
        if (old == "xattr" && ::setxattr(outName.constData(), "user.quorvane-test", "1", 1, 0) != 0)
            QSKIP("the temporary folder's file system keeps no user attributes");
        if (old == "group") {
            const gid_t group = getegid() == 0 ? 1 : 0;
            if (::chown(outName.constData(), uid_t(-1), group) != 0)
                QSKIP("only root may give the file another group");
        }
        // What a new file in the folder gets, whatever the umask.
        writeFile(dir.filePath("new"), "x");
        const mode_t newMode = statOf(dir.filePath("new")).st_mode & 07777;
        const bool newHasAttributes =
            ::listxattr(QFile::encodeName(dir.filePath("new")).constData(), nullptr, 0) != 0;
        QVERIFY(QFile::remove(dir.filePath("new")));
        if (setAside && newHasAttributes)
            QSKIP("new files here carry extended attributes (labels, default ACLs)");
        const struct stat before = statOf(out);
        const QStringList beforeEntries = entries(dir);

        ReplacementSeries series(out);
        QCOMPARE(series.setAsideOld(), setAside);
        if (!setAside) {
            // Nothing changed: the caller removes it as ever.
            QCOMPARE(entries(dir), beforeEntries);
            QCOMPARE(statOf(out).st_ino, before.st_ino);
            QCOMPARE(statOf(out).st_mode, before.st_mode);
            if (old != "folder" && old != "symlink" && old != "none")
                QCOMPARE(readFile(out), oldBytes);
            return;
        }
        // The name is gone at once, as with a removal; the file waits beside it.
        QVERIFY(!QFileInfo::exists(out));
        const QStringList aside = entries(dir);
        QCOMPARE(aside.size(), 1);
        QVERIFY(aside.first().startsWith("output.bmp."));
        // The first replacement overwrites it, with a new file's permissions.
        const QByteArray first = stepBytes(48 << 10, 0);
        series.replace({first}, Sync::ToDisk);
        QCOMPARE(readFile(out), first);
        QCOMPARE(statOf(out).st_ino, before.st_ino);
        QCOMPARE(statOf(out).st_mode & 07777, newMode);
        QCOMPARE(entries(dir), QStringList{"output.bmp"});
        series.replace({stepBytes(48 << 10, 1)}, Sync::Later);
        QCOMPARE(readFile(out), stepBytes(48 << 10, 1));
        QVERIFY(onlyOutputAndSpare(entries(dir)));
    }

    // A set-aside old output that someone still reads is never overwritten, and one
    // the series never got to use goes when the series does: either way it is removed.
    void setAsideOldOutputIsRemovedUnlessOverwritten_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("held open, then replaced") << true << true;
        QTest::newRow("never replaced") << false << false;
    }
    void setAsideOldOutputIsRemovedUnlessOverwritten()
    {
        QFETCH(bool, held);
        QFETCH(bool, replaced);
        QTemporaryDir dir;
        SKIP_WITHOUT_KEPT_FILES(dir);
        const QString out = dir.filePath("output.bmp");
        const QByteArray oldBytes = stepBytes(64 << 10, 5);
        writeFile(out, oldBytes);
        const ino_t old = statOf(out).st_ino;
        int fd = held ? ::open(QFile::encodeName(out).constData(), O_RDONLY) : -1;
        const auto release = qScopeGuard([&] {
            if (fd >= 0)
                ::close(fd);
        });
        {
            ReplacementSeries series(out);
            QVERIFY(series.setAsideOld());
            if (replaced) {
                series.replace({stepBytes(32 << 10, 0)}, Sync::Later);
                QCOMPARE(readFile(out), stepBytes(32 << 10, 0));
                QVERIFY(statOf(out).st_ino != old);
                QCOMPARE(entries(dir), QStringList{"output.bmp"});
            }
        }
        QCOMPARE(entries(dir), replaced ? QStringList{"output.bmp"} : QStringList{});
        if (fd >= 0) {
            QByteArray bytes(oldBytes.size(), '\0');
            QCOMPARE(::pread(fd, bytes.data(), size_t(bytes.size()), 0), ssize_t(bytes.size()));
            QCOMPARE(bytes, oldBytes);
            QCOMPARE(linksOf(fd), nlink_t(0));
        }
    }

    // Whoever opens the kept file while it is overwritten waits until it is whole
    // and named output.bmp; the lease's break must not end the program (the
    // system's usual signal for it would).
    void openingTheKeptFileMeanwhileWaits()
    {
        QTemporaryDir dir;
        SKIP_WITHOUT_KEPT_FILES(dir);
        const QString out = dir.filePath("output.bmp");
        constexpr int Steps = 60;
        constexpr int Size = 2 << 20;
        QList<QByteArray> contents;
        for (int step = 0; step < Steps; ++step)
            contents << stepBytes(Size, step);
        std::atomic<bool> done{false};
        std::atomic<int> opened{0}, torn{0};
        std::thread opener([&] {
            const QByteArray folder = QFile::encodeName(dir.path());
            while (!done.load()) {
                const QStringList kept = QDir(dir.path()).entryList({"output.bmp.*"}, QDir::Files);
                if (kept.isEmpty())
                    continue;
                const int fd =
                    ::open(QFile::encodeName(dir.filePath(kept.first())).constData(), O_RDONLY);
                if (fd < 0)
                    continue;
                ++opened;
                QByteArray bytes(Size, '\0');
                if (::pread(fd, bytes.data(), Size, 0) != Size || !contents.contains(bytes))
                    ++torn;
                ::close(fd);
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
        {
            const auto stop = qScopeGuard([&] {
                done = true;
                opener.join();
            });
            ReplacementSeries series(out);
            for (int step = 0; step < Steps; ++step) {
                series.replace({contents[step]}, Sync::Later);
                QCOMPARE(readFile(out), contents[step]);
            }
        }
        QCOMPARE(torn.load(), 0);
        QVERIFY2(opened.load() > 0, "the kept file was never opened; the test proved nothing");
        QCOMPARE(entries(dir), QStringList{"output.bmp"});
    }

    // A replacement that fails leaves the output as it was and nothing beside it; the
    // series goes on with fresh files.
    void failedReplacementInSeriesLeavesNoLitter()
    {
        QTemporaryDir dir;
        SKIP_WITHOUT_KEPT_FILES(dir);
        const QString out = dir.filePath("output.bmp");
        ReplacementSeries series(out);
        for (int step = 0; step < 3; ++step)
            series.replace({stepBytes(100000, step)}, Sync::Later);
        QCOMPARE(entries(dir).size(), 2);

        // No file may grow past 50000 bytes: the kept file's overwrite fails.
        rlimit limit{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &limit) == 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{50000, limit.rlim_max};
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        const int failure = failureNumber([&] { series.replace({stepBytes(100000, 3)}); });
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
        std::signal(SIGXFSZ, oldHandler);
        QCOMPARE(failure, 75);
        QCOMPARE(readFile(out), stepBytes(100000, 2));
        QCOMPARE(entries(dir), QStringList{"output.bmp"});

        for (int step = 4; step < 7; ++step) {
            series.replace({stepBytes(100000, step)}, Sync::Later);
            QCOMPARE(readFile(out), stepBytes(100000, step));
            QVERIFY2(onlyOutputAndSpare(entries(dir)), qPrintable(entries(dir).join(", ")));
        }
        QCOMPARE(entries(dir).size(), 2);
    }

    // What takes the output's place between two replacements of a series is met as a
    // plain replacement meets it.
    void somethingElseInTheOutputsPlace_data()
    {
        QTest::addColumn<QString>("other");
        QTest::newRow("nothing") << "nothing";
        QTest::newRow("the user's own file") << "file";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a link") << "link";
    }
    void somethingElseInTheOutputsPlace()
    {
        QFETCH(QString, other);
        QTemporaryDir dir;
        const QString out = dir.filePath("output.bmp");
        const QString real = dir.filePath("real/output.bmp");
        {
            ReplacementSeries series(out);
            series.replace({"first"}, Sync::Later);
            series.replace({"second"}, Sync::Later);
            QVERIFY(QFile::remove(out));
            if (other == "file")
                writeFile(out, "the user's own file");
            if (other == "folder")
                QVERIFY(QDir(dir.path()).mkpath("output.bmp/inside"));
            if (other == "link") {
                QVERIFY(QDir(dir.path()).mkdir("real"));
                writeFile(real, "old contents");
                QVERIFY(QFile::link(real, out));
            }
            const int users =
                other == "file" ? ::open(QFile::encodeName(out).constData(), O_PATH) : -1;
            const auto closeUsers = qScopeGuard([&] {
                if (users >= 0)
                    ::close(users);
            });
            const int failure = failureNumber([&] { series.replace({"third"}, Sync::Later); });
            if (other == "folder") {
                QCOMPARE(failure, 75);
                QVERIFY(QFileInfo(dir.filePath("output.bmp/inside")).isDir());
                QCOMPARE(entries(dir), QStringList{"output.bmp"});
                return;
            }
            QCOMPARE(failure, 0);
            if (other == "link") {
                QVERIFY(QFileInfo(out).isSymLink());
                QCOMPARE(readFile(real), QByteArray("third"));
                QCOMPARE(entries(dir), (QStringList{"output.bmp", "real"}));
                return;
            }
            QCOMPARE(readFile(out), QByteArray("third"));
            series.replace({"fourth"}, Sync::Later);
            series.replace({"fifth"}, Sync::Later);
            QCOMPARE(readFile(out), QByteArray("fifth"));
            QVERIFY2(onlyOutputAndSpare(entries(dir)), qPrintable(entries(dir).join(", ")));
            if (other == "file")
                QCOMPARE(linksOf(users), nlink_t(0));
        }
        QCOMPARE(entries(dir), QStringList{"output.bmp"});
    }

    // A termination signal removes one kept file: a series that starts while another
    // keeps one (a run started from within a run) writes fresh files, until the
    // other is gone.
    void oneSeriesAtATimeKeepsAFile()
    {
        QTemporaryDir outer, inner;
        SKIP_WITHOUT_KEPT_FILES(outer);
        ReplacementSeries first(outer.filePath("output.bmp"));
        for (int step = 0; step < 2; ++step)
            first.replace({stepBytes(3000, step)}, Sync::Later);
        QCOMPARE(entries(outer).size(), 2);
        {
            ReplacementSeries second(inner.filePath("output.bmp"));
            for (int step = 0; step < 4; ++step) {
                second.replace({stepBytes(3000, step)}, Sync::Later);
                first.replace({stepBytes(3000, step + 2)}, Sync::Later);
                QCOMPARE(entries(inner), QStringList{"output.bmp"});
                QCOMPARE(entries(outer).size(), 2);
            }
        }
        // The kept file that is registered is the one an abrupt end removes.
        RemoveTerminationLitter();
        QCOMPARE(entries(outer), QStringList{"output.bmp"});
        QCOMPARE(readFile(outer.filePath("output.bmp")), stepBytes(3000, 5));
        {
            ReplacementSeries second(inner.filePath("output.bmp"));
            for (int step = 0; step < 3; ++step)
                second.replace({stepBytes(3000, step)}, Sync::Later);
            QCOMPARE(entries(inner).size(), 2);
        }
        QCOMPARE(entries(inner), QStringList{"output.bmp"});
    }

    // An end of the program that runs no destructors removes the kept file first.
    void keptFileGoesBeforeAnAbruptEnd()
    {
        QTemporaryDir dir;
        SKIP_WITHOUT_KEPT_FILES(dir);
        const QString out = dir.filePath("output.bmp");
        ReplacementSeries series(out);
        for (int step = 0; step < 3; ++step)
            series.replace({stepBytes(5000, step)}, Sync::Later);
        QCOMPARE(entries(dir).size(), 2);
        RemoveTerminationLitter();
        QCOMPARE(entries(dir), QStringList{"output.bmp"});
        QCOMPARE(readFile(out), stepBytes(5000, 2));
        series.replace({stepBytes(5000, 3)}, Sync::Later);
        QCOMPARE(readFile(out), stepBytes(5000, 3));
    }

    void missingFolderFails()
    {
        QTemporaryDir dir;
        QCOMPARE(failureNumber([&] { ReplaceFile(dir.filePath("no/such/folder/out"), {"x"}); }),
                 75);
        QVERIFY(entries(dir).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFileReplacement)
#include "tst_filereplacement.moc"
