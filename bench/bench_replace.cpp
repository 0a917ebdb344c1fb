// Saving a 4000 x 3000 bitmap (36 MB) over the last one, as every step of an overlay
// run does: a plain replacement (a fresh file each time) against a series of
// replacements (the file displaced the time before overwritten). Run with
// --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true so that both
// meet the same load. The two are not timed in one loop: the pages a plain
// replacement gives back on another thread would be counted against the series.
#include "platform/system/FileReplacement.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype PixelBytes = qsizetype(4000) * 3000 * 3;

const QByteArray &pixels()
{
    static const QByteArray bytes = [] {
        QByteArray b(PixelBytes, Qt::Uninitialized);
        for (qsizetype i = 0; i < b.size(); ++i)
            b[i] = char((i * 7 + i / 12000) & 0xff);
        return b;
    }();
    return bytes;
}

const QByteArray Header(54, 'h');

// Process CPU time counts the helper threads that give pages back.
void BM_ReplaceFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("output.bmp");
    for (auto _ : state)
        ReplaceFile(out, {Header, pixels()}, Sync::Later);
}
BENCHMARK(BM_ReplaceFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_ReplacementSeries(benchmark::State &state)
{
    QTemporaryDir dir;
    ReplacementSeries series(dir.filePath("output.bmp"));
    for (auto _ : state)
        series.replace({Header, pixels()}, Sync::Later);
}
BENCHMARK(BM_ReplacementSeries)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    pixels();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
