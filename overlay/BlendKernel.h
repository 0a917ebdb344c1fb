#pragma once

#include <cstdint>

class ProgressIndicator;
class Shell;
class Surface;

// One pixel's channels, in the order the kernel keeps them.
struct ColorParts {
    std::int16_t red = 0;
    std::int16_t blue = 0;
    std::int16_t green = 0;
};

// Splits a colour value into its channels; the invalid colour -1 gives white.
ColorParts SplitColor(std::int32_t colour);

// The average of two channel values, halves going to the even neighbour.
inline std::uint8_t AverageChannel(unsigned a, unsigned b)
{
    const unsigned sum = a + b;
    const unsigned half = sum >> 1;
    return std::uint8_t(half + (sum & half & 1u));
}

// The blend of two colour values, channel by channel (-1 counts as white).
std::int32_t BlendColors(std::int32_t base, std::int32_t incoming);

// Averages the base P and the incoming P2 into P3 at P's size, column by column,
// yielding to the event queue and moving bar2 once per column. The rows of a large
// block of columns are blended on the calling thread and one helper thread together;
// only the calling thread yields and moves bar2. Pixels outside a
// source count as white; the output is cropped to P. A canvas side of 32767 pixels
// or more raises "Overflow" (6), with the columns finished so far left in P3.
// P3 may be P itself: every pixel depends only on the same pixel of the sources.
void BlendPictures(const Surface &P, const Surface &P2, Surface &P3, ProgressIndicator &bar2,
                   Shell &shell);

// True when a blend onto this base sets every pixel of P3, so that what P3 held
// before cannot show in the result.
bool BlendSetsEveryPixel(const Surface &P);

// The forms of the averaging loops. The kernel runs the widest one the processor
// has; the others would never run on a machine that has it.
enum class BlendPath { Scalar, Sse2, Avx2 };

// Whether this processor runs the path.
bool BlendPathAvailable(BlendPath path);
// The path the kernel runs now.
BlendPath ActiveBlendPath();
// For tests only, so that every path runs on one machine: the kernel runs this
// (available) path from now on. Returns the path it ran before. Not to be called
// while a blend runs.
BlendPath ForceBlendPathForTesting(BlendPath path);
// For tests only, so that the helper thread surely takes part: the rows of a block
// large enough to be shared are blended run by run in turn, the calling thread
// taking the even runs and the helper the odd ones. Returns false when no helper
// thread could be had. Not to be called while a blend runs.
bool ShareBlendRowsInTurnForTesting(bool on);
