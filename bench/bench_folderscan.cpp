// The folder scan on a large tree: 11,110 folders, 100,000 files. Reports the time
// of a whole scan and the longest stretch in which the window handled no events.

#include "imagelist/AddFolder.h"
#include "imagelist/AddImages.h"
#include "platform/widgets/ListView.h"
#include "tests/support/ScriptedShell.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int Fanout = 10;
constexpr int Depth = 4;
constexpr int FilesPerFolder = 9;

QString g_root;

// Root with 10 files; every folder below it 9 files; 10 sub-folders a level, 4 levels.
void buildTree(const QString &folder, int level)
{
    const int files = level == 0 ? 10 : FilesPerFolder;
    for (int i = 0; i < files; ++i) {
        QFile f(folder + QStringLiteral("/img%1.jpg").arg(i));
        if (f.open(QIODevice::WriteOnly))
            f.write("x");
    }
    if (level == Depth)
        return;
    for (int i = 0; i < Fanout; ++i) {
        const QString sub = folder + QStringLiteral("/folder%1").arg(i);
        QDir().mkdir(sub);
        buildTree(sub, level + 1);
    }
}

// Handles events the way the window's shell does (at most every 4 ms) and keeps the
// longest stretch between two chances for the window to handle its events.
class TimingShell : public ScriptedShell {
public:
    void yieldEvents() override
    {
        ++yields;
        if (m_sinceEvents.elapsed() < 4)
            return;
        QCoreApplication::processEvents();
        mark();
    }
    void start()
    {
        longestMs = 0;
        yields = 0;
        m_sinceEvents.start();
    }
    void mark()
    {
        longestMs = std::max<qint64>(longestMs, m_sinceEvents.elapsed());
        m_sinceEvents.restart();
    }
    qint64 longestMs = 0;
    qint64 yields = 0;

private:
    QElapsedTimer m_sinceEvents;
};

void BM_GetSubDirectories2016(benchmark::State &state)
{
    TimingShell shell;
    qint64 longest = 0;
    qsizetype folders = 0;
    for (auto _ : state) {
        shell.start();
        QStringList collection{g_root + u'/'};
        AddFolder::GetSubDirectories2016(shell, collection, true);
        shell.mark();
        longest = std::max(longest, shell.longestMs);
        folders = collection.size();
    }
    state.counters["folders"] = double(folders);
    state.counters["longest_ms_without_events"] = double(longest);
    state.counters["yields"] = double(shell.yields);
}

// A whole drop of the tree's root on the window's list: every file is appended.
void BM_DropTreeOnList(benchmark::State &state)
{
    TimingShell shell;
    ListView list;
    qint64 longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        list.clear();
        state.ResumeTiming();
        shell.start();
        AddImages::DropPaths(shell, list, {g_root});
        shell.mark();
        longest = std::max(longest, shell.longestMs);
    }
    state.counters["files"] = double(list.count());
    state.counters["longest_ms_without_events"] = double(longest);
}

BENCHMARK(BM_GetSubDirectories2016)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DropTreeOnList)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QUORVANE_BENCH_DIR chooses the file system the tree is built on.
    const QString base = qEnvironmentVariable("QUORVANE_BENCH_DIR", QDir::tempPath());
    QTemporaryDir dir(base + QStringLiteral("/quorvane-bench-XXXXXX"));
    if (!dir.isValid())
        return EXIT_FAILURE;
    g_root = dir.path() + QStringLiteral("/tree");
    QDir().mkdir(g_root);
    buildTree(g_root, 0);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
