#pragma once

#include <QtGlobal>

// What the machine can give this process now, read afresh at each call: the memory
// the system has available, the room left under the memory limits of the control
// groups the process lives in (reclaimable file cache not counted as used), and the
// room under its own address-space and data limits.
namespace MachineMemory {

// The least of those, in bytes; very large where none of them is known.
qint64 available();

} // namespace MachineMemory
