#include "platform/imageio/MemoryLedger.h"

#include "common/Failure.h"
#include "platform/system/MachineMemory.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace MemoryLedger {

namespace {

std::mutex ledgerMutex;
qint64 reservedBytes = 0; // guarded by ledgerMutex
std::atomic<qint64> ceiling{0};
std::atomic<qint64> pixelBlocks{0}; // large pixel blocks in use
// Reserved bytes that are pixel blocks by now, so not counted twice; guarded.
qint64 reservedInBlocks = 0;
// What the reservations made on this thread still cover of blocks to come, and
// what they have covered.
thread_local qint64 coveredHere = 0;
thread_local qint64 takenHere = 0;

// Bytes a new reservation could take; ledgerMutex held.
qint64 availableLocked()
{
    qint64 machine = MachineMemory::available();
    // Kept free for everything that is not a decode: the window, the libraries,
    // the system's own sudden needs.
    machine -= qint64(64) * 1024 * 1024 + machine / 16;
    // Reserved bytes count until the decode ends, even those whose pages it has
    // already taken, since the system counts a page only once it is written. Under
    // a test ceiling the blocks themselves are counted instead.
    qint64 inFlight = reservedBytes;
    const qint64 testCeiling = ceiling.load();
    if (testCeiling > 0) {
        machine = std::min(machine, testCeiling - pixelBlocks.load());
        inFlight -= reservedInBlocks;
    }
    return std::max<qint64>(0, machine - inFlight);
}

} // namespace

qint64 available()
{
    std::lock_guard lock(ledgerMutex);
    return availableLocked();
}

qint64 reserved()
{
    std::lock_guard lock(ledgerMutex);
    return reservedBytes;
}

Reservation::~Reservation()
{
    std::lock_guard lock(ledgerMutex);
    const qint64 taken = std::min(takenHere, m_bytes);
    takenHere -= taken;
    reservedInBlocks -= taken;
    reservedBytes -= m_bytes;
    coveredHere = std::max<qint64>(0, coveredHere - (m_bytes - taken));
}

void Reservation::resize(qint64 bytes)
{
    bytes = std::max<qint64>(0, bytes);
    std::lock_guard lock(ledgerMutex);
    if (bytes > m_bytes && bytes - m_bytes > availableLocked())
        Raise(Err::OutOfMemory);
    reservedBytes += bytes - m_bytes;
    coveredHere = std::max<qint64>(0, coveredHere + bytes - m_bytes);
    m_bytes = bytes;
}

bool takePixelBlock(qint64 bytes)
{
    std::lock_guard lock(ledgerMutex);
    const qint64 covered = std::min(bytes, coveredHere);
    if (bytes - covered > availableLocked())
        return false;
    coveredHere -= covered;
    takenHere += covered;
    reservedInBlocks += covered;
    pixelBlocks += bytes;
    return true;
}

void pixelBlockGiven(qint64 bytes)
{
    pixelBlocks -= bytes;
}

void setCeilingForTesting(qint64 bytes)
{
    ceiling.store(std::max<qint64>(0, bytes));
}

} // namespace MemoryLedger
