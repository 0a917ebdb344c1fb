// An embedded profile's conversion to sRGB on a 12-megapixel picture, row by row as
// the decoders call it, against copying the rows.
#include "PhotoLike.h"

#include "platform/imageio/ColourProfile.h"
#include "tests/support/IccFixtures.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using IccFixtures::Space;

// The conversion is built once, so only the per-row conversion itself is timed.
void BM_ConvertToSrgb(benchmark::State &state, Space space)
{
    const auto conversion =
        ColourProfile::toSrgb(IccFixtures::rgbProfile(space), ColourProfile::Samples::Rgb);
    const Surface original = photoLike(1);
    Surface picture = original;
    for (auto _ : state) {
        // Restoring the original bytes without timing it means each pass converts the same
        // unconverted picture, not the output of the pass before.
        state.PauseTiming();
        std::memcpy(picture.bits(), original.bits(), size_t(original.byteCount()));
        state.ResumeTiming();
        conversion->convert(picture);
        benchmark::DoNotOptimize(picture.bits());
    }
    // Items are pixels, so the report reads as pixels per second.
    state.SetItemsProcessed(state.iterations() * Width * Height);
}
// One benchmark for each profile space, passed as the extra argument.
BENCHMARK_CAPTURE(BM_ConvertToSrgb, AdobeRgb, Space::AdobeRgb)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ConvertToSrgb, DisplayP3, Space::DisplayP3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// For scale: the same rows copied.
void BM_CopyRows(benchmark::State &state)
{
    const Surface original = photoLike(1);
    // A single row buffer is reused for every row, so only reading the source rows is measured.
    std::vector<std::uint8_t> row(size_t(Width) * 3);
    for (auto _ : state) {
        for (int y = 0; y < Height; ++y)
            std::memcpy(row.data(), original.scanLine(y), row.size());
        benchmark::DoNotOptimize(row.data());
    }
    state.SetItemsProcessed(state.iterations() * Width * Height);
}
BENCHMARK(BM_CopyRows)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
