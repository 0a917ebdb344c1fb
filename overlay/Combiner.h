#pragma once

#include "overlay/BlendMode.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

class ProgressIndicator;
class Shell;
class Surface;

// A blend mode that weighs every readable image, applied step by step: the first
// readable image starts the result in P and sets the canvas, each further one is
// combined into it. Pixels outside an image count as white; what lies beyond the
// canvas is left out.
class Combiner {
public:
    // Null for the halving blend, which the run makes with BlendPictures. The
    // median keeps its images in a scratch file in scratchFolder (or the system's
    // temporary folder).
    static std::unique_ptr<Combiner> make(const BlendChoice &choice, const QString &scratchFolder);

    virtual ~Combiner() = default;

    // The first readable image, in P. A canvas side of 32767 pixels or more raises
    // "Overflow" (6) and starts nothing.
    virtual void start(Surface &P) = 0;
    // Combines the incoming P2, yielding to the event queue once a block of columns
    // and moving bar2 once a column, as the halving blend does.
    virtual void add(Surface &P, const Surface &P2, ProgressIndicator &bar2, Shell &shell) = 0;
    // Whether P holds the result over the images so far after every step; the
    // median knows its result only once every image is in.
    virtual bool resultEachStep() const { return true; }
    // Makes the result in P from every image added (the median's passes).
    virtual void finish(Surface &P, ProgressIndicator &bar2, Shell &shell);
};

// One row of the mean's step: adds the incoming bytes to the first `covered` sums
// and white (255) to the rest of the n, then writes each sum / count taken to the
// nearest integer, halves to the even neighbour (sums stay below 2^31). The widest
// path of ActiveBlendPath() runs it.
void AddAndDivide(std::uint8_t *out, std::uint32_t *sums, const std::uint8_t *incoming,
                  std::size_t covered, std::size_t n, std::uint32_t count);

// The same with sums of two bytes, for counts up to MaxNarrowMeanImages (255 times
// that still fits): half the memory to read and write at every step.
inline constexpr std::uint32_t MaxNarrowMeanImages = 257;
void AddAndDivide(std::uint8_t *out, std::uint16_t *sums, const std::uint8_t *incoming,
                  std::size_t covered, std::size_t n, std::uint32_t count);

// One row of the trails' step: each of the first `covered` channels becomes the
// larger of round(F × c) (F = fadePermille / 1000, halves to even) and the incoming
// value; the rest of the n become white. The widest path of ActiveBlendPath() runs it.
void FadeAndLighten(std::uint8_t *composite, const std::uint8_t *incoming, std::size_t covered,
                    std::size_t n, int fadePermille);
