#pragma once
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <limits>

namespace kv::platform {

// Failures that a test asks of the simulated spooler's raw-job calls, in this
// process only, until they are replaced or cleared.
struct SpoolerFaults {
    bool startDocFails = false;   // StartDocPrinter answers 0
    bool startPageFails = false;  // StartPagePrinter answers FALSE
    DWORD writeChunk = 0;         // WritePrinter takes at most this many bytes a call and answers TRUE; 0: no limit
    uint64_t jobCapacity = std::numeric_limits<uint64_t>::max();  // bytes one job takes; a write past them fails

    static void set(const SpoolerFaults& faults);
    static SpoolerFaults current();
    static void clear() { set({}); }
};

}  // namespace kv::platform
