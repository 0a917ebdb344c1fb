// The inspector's preview of a 4000 x 3000 composite, made after every step of a
// run: its cost at the sizes a window shows, against blending the same canvas.
#include "PhotoLike.h"

#include "common/Indicators.h"
#include "overlay/BlendKernel.h"
#include "platform/imageio/Surface.h"
#include "platform/imageio/Thumbnail.h"
#include "platform/widgets/QtShell.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

void BM_Preview(benchmark::State &state)
{
    const Surface composite = photoLike(1);
    const QSize bound(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        const QImage preview = Thumbnail::Make(composite, bound);
        benchmark::DoNotOptimize(preview.constBits());
    }
}
// A default inspector's view, a large one, and the largest preview made.
BENCHMARK(BM_Preview)
    ->Args({400, 450})
    ->Args({900, 700})
    ->Args({1024, 1024})
    ->Unit(benchmark::kMillisecond);

void BM_BlendForComparison(benchmark::State &state)
{
    const Surface P = photoLike(1), P2 = photoLike(2);
    Surface P3(Width, Height);
    ProgressRecorder bar2;
    QtShell shell;
    for (auto _ : state) {
        BlendPictures(P, P2, P3, bar2, shell);
        benchmark::DoNotOptimize(P3.bits());
    }
}
BENCHMARK(BM_BlendForComparison)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
