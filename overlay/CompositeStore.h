#pragma once

#include "platform/imageio/Surface.h"

#include <functional>
#include <thread>

// Where an overlay run keeps its composite, and the memory it reuses for it.
// A blend is made in place in P whenever no pixel of the old P3 can show in its
// result, so P then holds the composite and P3 is stale: copying it every step
// would cost as much as the blend. P3 gets one copy at the end, into a pixel
// block P3 or the decode workers already hold, so that copy needs no fresh memory;
// where it can, the copy runs on a helper thread while the last output is saved.
class CompositeStore {
public:
    // Hands over a spare pixel block (its pixels undefined), or an empty surface.
    using SpareSource = std::function<Surface()>;

    CompositeStore(Surface &P, Surface &P3) : m_P(P), m_P3(P3) {}
    CompositeStore(const CompositeStore &) = delete;
    CompositeStore &operator=(const CompositeStore &) = delete;
    ~CompositeStore() = default; // joins a copy still under way

    // Where the next blend writes: P itself when the blend sets every pixel (or an
    // earlier one already went there), else P3.
    Surface &blendOutput(bool blendSetsEveryPixel);
    // The blend just made, complete or not, becomes the composite.
    void takeBlend();
    // The composite as it stands: what is saved and watched.
    const Surface &composite() const { return m_composedInP ? m_P : m_P3; }

    // Starts the copy into P3 on a helper thread when a block for it is at hand: P3's
    // own, else one taken from spares. Raises when no thread can be had; the copy is
    // then left to finish().
    void startCopy(const SpareSource &spares);
    // Waits for the copy startCopy began; P3 then holds the composite.
    void joinCopy();
    // Keeps a block from spares for finish(), while they still have one to give.
    void keepSpare(const SpareSource &spares);
    // Brings P3 up to the composite if that copy is still owed. Fails as any copy
    // would, leaving P3 as it was.
    void finish();

    // True while P3 lags behind the composite.
    bool copyOwed() const { return m_composedInP && !m_copied; }

private:
    Surface *copyTarget(const SpareSource &spares);

    Surface &m_P;
    Surface &m_P3;
    bool m_inPlace = false;
    bool m_composedInP = false;
    bool m_copied = false;
    Surface m_spare;
    Surface *m_copyInto = nullptr;
    std::jthread m_copying; // last, so it is joined before the blocks it writes go
};
