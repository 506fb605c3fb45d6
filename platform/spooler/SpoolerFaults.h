#pragma once
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace kv::platform {

// Failures that a test asks of the simulated spooler, in this process only,
// until they are replaced or cleared.
struct SpoolerFaults {
    bool startDocFails = false;   // StartDocPrinter answers 0
    bool startPageFails = false;  // StartPagePrinter answers FALSE
    DWORD writeChunk = 0;         // WritePrinter takes at most this many bytes a call and answers TRUE; 0: no limit
    uint64_t jobCapacity = std::numeric_limits<uint64_t>::max();  // bytes one job takes; a write past them fails
    // OpenPrinter of this printer asking the right to administer it fails
    // with ERROR_ACCESS_DENIED, as for a user who lacks that right.
    std::u16string administerRefusedFor {};

    // Stores of the spooler's state (one per change it makes) counted from
    // set(): this many succeed, then every later one fails as on a full disk.
    std::optional<uint32_t> storesBeforeFailure = std::nullopt;
    // The process kills itself (SIGKILL) right after this many stores
    // succeeded, as a kill between two changes would leave the state: for a
    // forked child of a test.
    std::optional<uint32_t> storesBeforeKill = std::nullopt;

    static void set(const SpoolerFaults& faults);
    static SpoolerFaults current();
    static void clear() { set({}); }

    // The state store asks before each write whether it may go ahead, and
    // reports each write that succeeded.
    static bool storeMayProceed();
    static void storeSucceeded();
};

}  // namespace kv::platform
