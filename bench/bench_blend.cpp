// The blend of two 4000 x 3000 surfaces, with its per-column progress and yields,
// against copying one such surface with memcpy.
#include "PhotoLike.h"

#include "common/Indicators.h"
#include "overlay/BlendKernel.h"
#include "platform/imageio/Surface.h"
#include "platform/widgets/QtShell.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

void BM_BlendPictures(benchmark::State &state)
{
    const Surface P = photoLike(1), P2 = photoLike(2);
    Surface P3(Width, Height);
    ProgressRecorder bar2;
    QtShell shell; // real yields: events are handled when a yield is due
    for (auto _ : state) {
        BlendPictures(P, P2, P3, bar2, shell);
        benchmark::DoNotOptimize(P3.bits());
    }
    state.SetBytesProcessed(state.iterations() * P.byteCount());
}
BENCHMARK(BM_BlendPictures)->Unit(benchmark::kMillisecond)->UseRealTime();

// The run's usual case: the composite blended in place.
void BM_BlendPicturesInPlace(benchmark::State &state)
{
    Surface P = photoLike(1);
    const Surface P2 = photoLike(2);
    ProgressRecorder bar2;
    QtShell shell;
    for (auto _ : state) {
        BlendPictures(P, P2, P, bar2, shell);
        benchmark::DoNotOptimize(P.bits());
    }
    state.SetBytesProcessed(state.iterations() * P.byteCount());
}
BENCHMARK(BM_BlendPicturesInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();

// Smaller pictures in place, width by height: where sharing a block's rows with the
// helper thread starts to pay.
void BM_BlendPicturesInPlaceBySize(benchmark::State &state)
{
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    Surface P = photoLike(1, width, height);
    const Surface P2 = photoLike(2, width, height);
    ProgressRecorder bar2;
    QtShell shell;
    for (auto _ : state) {
        BlendPictures(P, P2, P, bar2, shell);
        benchmark::DoNotOptimize(P.bits());
    }
    state.SetBytesProcessed(state.iterations() * P.byteCount());
}
BENCHMARK(BM_BlendPicturesInPlaceBySize)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Args({256, 256})
    ->Args({512, 512})
    ->Args({724, 724})
    ->Args({1024, 768})
    ->Args({1024, 1024})
    ->Args({1448, 1448})
    ->Args({2048, 2048});

void BM_MemcpySurface(benchmark::State &state)
{
    const Surface P = photoLike(1);
    std::vector<std::uint8_t> copy(size_t(P.byteCount()));
    for (auto _ : state) {
        std::memcpy(copy.data(), P.bits(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * P.byteCount());
}
BENCHMARK(BM_MemcpySurface)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both alternately, so that they meet the same load on a busy machine; the counters
// give each one's mean time and their ratio.
void BM_BlendOverMemcpy(benchmark::State &state)
{
    const Surface P = photoLike(1), P2 = photoLike(2);
    Surface P3(Width, Height);
    std::vector<std::uint8_t> copy(size_t(P.byteCount()));
    ProgressRecorder bar2;
    QtShell shell;
    double blendNs = 0, copyNs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        BlendPictures(P, P2, P3, bar2, shell);
        benchmark::DoNotOptimize(P3.bits());
        blendNs += double(timer.nsecsElapsed());
        timer.start();
        std::memcpy(copy.data(), P.bits(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        copyNs += double(timer.nsecsElapsed());
    }
    const double n = double(state.iterations());
    state.counters["blend_ms"] = blendNs / n / 1e6;
    state.counters["memcpy_ms"] = copyNs / n / 1e6;
    state.counters["ratio"] = blendNs / copyNs;
}
BENCHMARK(BM_BlendOverMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
