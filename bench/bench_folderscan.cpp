// bench_folderscan [ROUNDS] [--dump FILE] [--part N] [--only STEP] [--keep] [--tree DIR]
// Builds a folder tree of the shape of /usr (17,500 folders, 142,000 files) and times,
// in interleaved rounds: `find` on the tree; the sub-folder collection alone; the core
// collection and listing of every file (a drop's work, without a window); "Add All
// Images File(s) In Folder" with "*" in the real window; and a real drop of the tree
// on the window's list. The window figures run until the list is filled and shown;
// beside them stands the longest stretch in which the window handled no events.
// Prints the medians as a Markdown table. --dump writes the listed paths, one a line,
// so two builds can be compared; --part N builds one N-th of the tree for a quick look;
// --only runs one step ROUNDS times, for a profiler; --keep leaves the tree in place;
// --tree builds the tree in DIR when DIR does not exist yet, and reuses it after that
// (the profiler then sees the scans, not the building and removing of the tree).
#include "FolderTree.h"

#include "app/Form1.h"
#include "common/ItemList.h"
#include "imagelist/AddFolder.h"
#include "imagelist/AddImages.h"
#include "platform/system/SettingsStore.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/QtShell.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

// The desktop seam with its real yields; the extension prompt and the folder browser
// answer at once.
class AnsweringShell : public QtShell {
public:
    QString folder;
    QString inputBox(const QString &, const QString &, const QString &) override
    {
        return QStringLiteral("*");
    }
    QString browseForFolder(const QString &, const QString &) override { return folder; }
    int messageBox(const QString &text, int, const QString &) override
    {
        messages << text;
        return Ok;
    }
    QStringList messages;
};

// Times a step and the longest stretch in which a 1 ms timer of the window could not fire:
// by the clock, and by the CPU time the event thread spent in it, which leaves out the
// time other programs of a loaded machine held the processor.
// CPU time counts too: on a loaded machine it shows the work apart from the waiting.
struct Watch {
    double ms = 0;
    double longestGapMs = 0;
    double cpuMs = 0;
    double longestGapCpuMs = 0;
    double longestCpuGapEndMs = 0; // when the longest stretch by CPU time ended
};

double threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// CPU time of this process and of its finished children.
double cpuNowMs()
{
    rusage own{}, children{};
    getrusage(RUSAGE_SELF, &own);
    getrusage(RUSAGE_CHILDREN, &children);
    auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(own.ru_utime) + ms(own.ru_stime) + ms(children.ru_utime) + ms(children.ru_stime);
}

Watch timed(const std::function<void()> &step)
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    double lastCpu = 0;
    double longestCpu = 0;
    qint64 longestCpuEnd = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = threadCpuNs();
        longest = std::max(longest, now - last);
        if (cpu - lastCpu > longestCpu) {
            longestCpu = cpu - lastCpu;
            longestCpuEnd = now;
        }
        last = now;
        lastCpu = cpu;
    });
    ticker.start();
    const double cpuBefore = cpuNowMs();
    lastCpu = threadCpuNs();
    clock.start();
    step();
    const qint64 end = clock.nsecsElapsed();
    longest = std::max(longest, end - last);
    if (threadCpuNs() - lastCpu > longestCpu) {
        longestCpu = threadCpuNs() - lastCpu;
        longestCpuEnd = end;
    }
    return {double(end) / 1e6, double(longest) / 1e6, cpuNowMs() - cpuBefore, longestCpu / 1e6,
            double(longestCpuEnd) / 1e6};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments().mid(1);
    int rounds = 5;
    QString dumpPath;
    int part = 1;
    QString only;
    bool keep = false;
    QString treeDir;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--dump") && i + 1 < args.size())
            dumpPath = args[++i];
        else if (args[i] == QLatin1String("--part") && i + 1 < args.size())
            part = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--keep"))
            keep = true;
        else if (args[i] == QLatin1String("--tree") && i + 1 < args.size())
            treeDir = args[++i];
        else if (args[i] == QLatin1String("--only") && i + 1 < args.size())
            only = args[++i];
        else
            rounds = std::max(1, args[i].toInt());
    }

    // QUORVANE_BENCH_DIR chooses the file system the tree is built on.
    const QString base = qEnvironmentVariable("QUORVANE_BENCH_DIR", QDir::tempPath());
    QTemporaryDir dir(base + QStringLiteral("/quorvane-folderscan-XXXXXX"));
    if (!dir.isValid())
        return 1;
    dir.setAutoRemove(!keep);
    const bool reuse = !treeDir.isEmpty() && QFileInfo::exists(treeDir);
    const QString root =
        treeDir.isEmpty() ? dir.path() + QStringLiteral("/tree") : QDir(treeDir).absolutePath();
    QElapsedTimer building;
    building.start();
    const FolderTree::Shape shape = FolderTree::MakeShape(part);
    if (!reuse && (!QDir().mkpath(root) || !FolderTree::Build(root, shape))) {
        std::fprintf(stderr, "cannot build the tree under %s\n", qPrintable(root));
        return 1;
    }
    const int expected = FolderTree::ListedFiles(shape, int(root.size()));
    std::printf("tree: %d folders, %d files (%d listed) under %s, %s in %.1f s\n",
                shape.folderCount, shape.fileCount, expected, qPrintable(root),
                reuse ? "reused" : "built", double(building.elapsed()) / 1000);

    QTemporaryDir home;
    SettingsStore settings(home.filePath(QStringLiteral("settings.ini")));
    AnsweringShell shell;
    shell.folder = root;
    Form1 form(shell, settings);
    form.Form_Load();
    form.show();
    QCoreApplication::processEvents();

    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(root)});
    const QPoint middle = form.ListView1->viewport()->rect().center();

    auto runFind = [&] {
        QProcess find;
        find.setStandardOutputFile(QProcess::nullDevice());
        find.start(QStringLiteral("find"), {root});
        find.waitForFinished(-1);
    };
    QStringList reference;
    int folders = 0;
    auto runCollect = [&] {
        QStringList collection{root + u'/'};
        AddFolder::GetSubDirectories2016(shell, collection, true);
        folders = int(collection.size());
    };
    auto runCore = [&] {
        StringItemList list;
        AddImages::DropPaths(shell, list, {root});
        reference = list.texts();
    };
    auto runAddAll = [&] {
        form.PushButton3->click();
        QCoreApplication::processEvents();
    };
    auto runDrop = [&] {
        // A real drop: the drag enters and moves over the list before it lands.
        QDragEnterEvent enter(middle, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form.ListView1->viewport(), &enter);
        QDragMoveEvent move(middle, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form.ListView1->viewport(), &move);
        QDropEvent event(QPointF(middle), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form.ListView1->viewport(), &event);
        QCoreApplication::processEvents();
    };
    // The window's list must hold exactly what the core listed.
    auto checkWindow = [&](const char *what) {
        const bool same = form.ListView1->texts() == reference;
        const int listed = form.ListView1->count();
        form.ListView1->clear();
        QCoreApplication::processEvents();
        if (!same || !shell.messages.isEmpty()) {
            std::fprintf(stderr, "%s: the window's list differs from the core listing (%d, %lld)\n",
                         what, listed, static_cast<long long>(reference.size()));
            return false;
        }
        return true;
    };

    runFind(); // warms the caches
    runCollect();
    runCore();
    if (reference.size() != expected) {
        std::fprintf(stderr, "listed %lld files, expected %d\n",
                     static_cast<long long>(reference.size()), expected);
        return 1;
    }
    if (!dumpPath.isEmpty()) {
        QFile dump(dumpPath);
        if (!dump.open(QIODevice::WriteOnly))
            return 1;
        for (const QString &path : std::as_const(reference))
            dump.write(QFile::encodeName(path) + '\n');
    }

    // One step alone, for a profiler.
    if (!only.isEmpty()) {
        const std::map<QString, std::function<void()>> steps{
            {QStringLiteral("find"), runFind},
            {QStringLiteral("collect"), runCollect},
            {QStringLiteral("core"), runCore},
            {QStringLiteral("addall"), runAddAll},
            {QStringLiteral("drop"), runDrop}};
        const auto step = steps.find(only);
        if (step == steps.end())
            return 2;
        for (int round = 0; round < rounds; ++round) {
            const Watch watch = timed(step->second);
            std::printf("%s: %.0f ms, CPU %.0f ms; longest stretch without events %.0f ms, by "
                        "CPU time %.1f ms (ending at %.0f ms)\n",
                        qPrintable(only), watch.ms, watch.cpuMs, watch.longestGapMs,
                        watch.longestGapCpuMs, watch.longestCpuGapEndMs);
            form.ListView1->clear();
        }
        return 0;
    }

    const auto loadAverage = [] {
        double l = 0;
        if (FILE *f = std::fopen("/proc/loadavg", "r")) {
            if (std::fscanf(f, "%lf", &l) != 1)
                l = 0;
            std::fclose(f);
        }
        return l;
    };
    const double loadBefore = loadAverage();
    enum Step { Find, Collect, Core, AddAll, Drop, Steps };
    std::vector<Watch> watches[Steps];
    for (int round = 0; round < rounds; ++round) {
        watches[Find].push_back(timed(runFind));
        watches[Collect].push_back(timed(runCollect));
        watches[Core].push_back(timed(runCore));
        watches[AddAll].push_back(timed(runAddAll));
        if (!checkWindow("Add All"))
            return 1;
        watches[Drop].push_back(timed(runDrop));
        if (!checkWindow("drop"))
            return 1;
        std::printf("round %d: find %.0f, collect %.0f, core %.0f, Add All %.0f (gap %.0f, CPU "
                    "%.0f), drop %.0f (gap %.0f, CPU %.0f) ms\n",
                    round + 1, watches[Find].back().ms, watches[Collect].back().ms,
                    watches[Core].back().ms, watches[AddAll].back().ms,
                    watches[AddAll].back().longestGapMs, watches[AddAll].back().longestGapCpuMs,
                    watches[Drop].back().ms, watches[Drop].back().longestGapMs,
                    watches[Drop].back().longestGapCpuMs);
        std::fflush(stdout);
    }

    auto medianOf = [](const std::vector<Watch> &all, double Watch::*field) {
        std::vector<double> values;
        values.reserve(all.size());
        for (const Watch &w : all)
            values.push_back(w.*field);
        return median(values);
    };
    auto maxOf = [](const std::vector<Watch> &all, double Watch::*field) {
        double m = 0;
        for (const Watch &w : all)
            m = std::max(m, w.*field);
        return m;
    };
    const double find = medianOf(watches[Find], &Watch::ms);
    const double findCpu = medianOf(watches[Find], &Watch::cpuMs);
    std::printf("\n%d folders collected, %lld files listed; medians of %d rounds\n\n", folders,
                static_cast<long long>(reference.size()), rounds);
    std::printf("| step | ms | times `find` | CPU ms | CPU times `find` | longest ms without "
                "events, median / worst round | the same in the event thread's CPU time, "
                "worst round |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    const char *names[Steps] = {
        "`find` on the tree", "sub-folder collection", "core collection and listing",
        "\"Add All\" with \"*\" in the window", "drop on the window's list"};
    for (int step = 0; step < Steps; ++step) {
        const double ms = medianOf(watches[step], &Watch::ms);
        const double cpu = medianOf(watches[step], &Watch::cpuMs);
        std::printf("| %s | %.0f | %.2f | %.0f | %.2f |", names[step], ms, ms / find, cpu,
                    cpu / findCpu);
        if (step >= Core)
            std::printf(" %.0f / %.0f | %.0f |\n", medianOf(watches[step], &Watch::longestGapMs),
                        maxOf(watches[step], &Watch::longestGapMs),
                        maxOf(watches[step], &Watch::longestGapCpuMs));
        else
            std::printf(" | |\n");
    }
    std::printf("\nload average (1 minute) before the rounds: %.2f, after: %.2f\n", loadBefore,
                loadAverage());
    return 0;
}
