#pragma once

#include <QtGlobal>

// What the machine can give the decodes of this process: the memory available now
// (the system's, and the control group's and the address-space limit's where they
// are set), less what decodes in flight have reserved and a safety margin. Every
// decode reserves what it will hold before it allocates, on any thread, so two
// decodes at once never count on the same bytes.
namespace MemoryLedger {

// Bytes one more reservation could take now.
qint64 available();

// Bytes reserved by decodes in flight.
qint64 reserved();

// A decode's claim on the ledger, given back when it ends.
class Reservation {
public:
    Reservation() = default;
    ~Reservation();
    Reservation(const Reservation &) = delete;
    Reservation &operator=(const Reservation &) = delete;

    // Makes the claim this many bytes in all. Raises "Out of memory" (7), and keeps
    // the claim as it was, when the growth does not fit.
    void resize(qint64 bytes);
    qint64 bytes() const { return m_bytes; }

private:
    qint64 m_bytes = 0;
};

// Large pixel blocks ask here before they are taken: a block a decode on this
// thread has reserved is taken from its reservation, any other must fit in what
// is available. False: the block does not fit and must not be taken.
bool takePixelBlock(qint64 bytes);
void pixelBlockGiven(qint64 bytes);

// For tests: the machine is taken to have at most this many bytes available,
// less the large pixel blocks in use, so that refusals and failing allocations
// can be shown without exhausting it. Zero or less lifts it.
void setCeilingForTesting(qint64 bytes);

} // namespace MemoryLedger
