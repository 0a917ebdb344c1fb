#pragma once

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <memory>

class Combiner;

// The median of every readable image. Each image is written once, cut to the
// canvas, to an unnamed scratch file (in the scratch folder, else the system's
// temporary folder) that the system removes as soon as the run lets it go or the
// process ends, however it ends. At the end the canvas is made in bands of rows:
// each band of every image is read back and the median taken channel by channel,
// so memory holds one band of every image and never the whole stack.
std::unique_ptr<Combiner> MakeMedianCombiner(const QString &scratchFolder);

// The band height the median's passes take for this many images of a canvas of
// this size, given the bytes the machine can give: a quarter of them, at most
// MedianBandBudget, at least one row.
inline constexpr qint64 MedianBandBudget = qint64(192) << 20;
int MedianBandRows(qint64 available, qint64 images, int width, int height);
// out[l] = the median of values[j][l] over the `images` images j, for each of
// `lanes` channels; for an even count the mean of the two middle values, halves to
// even. Runs the widest path the processor has (see BlendPath).
void MedianChannels(std::uint8_t *out, const std::uint8_t *const *values, int images,
                    std::size_t lanes);

// For tests only, so that a small canvas is made in many bands: the passes take at
// most this many bytes of rows (zero or less: MedianBandBudget again).
void SetMedianBandBudgetForTesting(qint64 bytes);
