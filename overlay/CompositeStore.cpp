/*
 * Keeps the composite in P once any blend has gone in place there, and tracks the one copy to P3
 * this then owes. startCopy runs that copy on m_copying into P3 or a spare block. joinCopy waits
 * for it and swaps a spare into P3, and finish makes any copy still owed on the calling thread.
 */
#include "overlay/CompositeStore.h"

#include <utility>

namespace {

// A block is taken for a copy when it holds it without being far too large, so a
// huge block a worker left does not outlive the run as P3.
bool holds(const Surface &block, qsizetype needed)
{
    // A block qualifies when it holds between needed and twice needed bytes: for 100 MB, a block
    // of 100 to 200 MB.
    return block.byteCount() >= needed && block.byteCount() / 2 <= needed;
}

} // namespace

Surface &CompositeStore::blendOutput(bool blendSetsEveryPixel)
{
    // Sticky: once the composite is in P, every later blend goes there too.
    m_inPlace = m_composedInP || blendSetsEveryPixel;
    return m_inPlace ? m_P : m_P3;
}

void CompositeStore::takeBlend()
{
    if (m_inPlace)
        m_composedInP = true;
    else
        m_P = m_P3;
}

Surface *CompositeStore::copyTarget(const SpareSource &spares)
{
    const qsizetype needed = m_P.byteCount();
    if (m_P3.byteCount() >= needed)
        return &m_P3;
    if (m_spare.byteCount() == 0)
        m_spare = spares();
    return holds(m_spare, needed) ? &m_spare : nullptr;
}

void CompositeStore::startCopy(const SpareSource &spares)
{
    if (!copyOwed() || m_copying.joinable())
        return;
    Surface *into = copyTarget(spares);
    if (!into)
        return;
    m_copying = std::jthread([this, into] { *into = m_P; });
    m_copyInto = into;
}

void CompositeStore::joinCopy()
{
    if (!m_copying.joinable())
        return;
    m_copying.join();
    // The old P3 becomes the spare.
    if (m_copyInto == &m_spare)
        std::swap(m_P3, m_spare);
    m_copied = true;
}

void CompositeStore::keepSpare(const SpareSource &spares)
{
    if (copyOwed() && m_spare.byteCount() == 0)
        m_spare = spares();
}

void CompositeStore::finish()
{
    joinCopy();
    if (!copyOwed())
        return;
    const qsizetype needed = m_P.byteCount();
    if (m_P3.byteCount() < needed && holds(m_spare, needed))
        std::swap(m_P3, m_spare);
    m_P3 = m_P;
    m_copied = true;
}
