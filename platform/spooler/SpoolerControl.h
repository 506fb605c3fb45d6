#pragma once
#include "platform/spooler/SpoolerStore.h"
#include "platform/win/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::platform {

enum class SpooledJobState : uint8_t {
    eSpooling,  // started and not yet ended; in the printer's queue
    eQueued,    // ended, waiting for the printer; in the queue
    ePrinted,   // taken by the printer (SpoolerControl::markPrinted); out of the queue
    eAborted,   // AbortPrinter; keeps what was written; out of the queue
};

// One job in the spool directory: its record and, when asked for, its bytes.
struct SpooledJob {
    DWORD id = 0;
    std::u16string printer, document, dataType, outputFile, userName, machineName;
    SpooledJobState state = SpooledJobState::eSpooling;
    DWORD pages = 0;
    uint64_t size = 0;
    int64_t submitted = 0;  // seconds since 1970, UTC
    std::vector<uint8_t> bytes;
};

// What tests see of and do to the simulated spooler beyond its Win32 calls.
// Every call works on the current state root.
struct SpoolerControl {
    // Removes printers, drivers, forms, ports and monitors added so far and
    // every spooled job; the fresh machine's ports and monitor come back.
    static void reset();

    // The jobs of one printer (every printer for an empty name) in ID order,
    // with their bytes.
    static std::vector<SpooledJob> jobs(std::u16string_view printer = {});

    // Takes a queued job out of the queue as the printer would after printing it.
    static bool markPrinted(DWORD jobId);

    // Deletes the ended jobs (queued, printed or aborted) of one printer
    // (every printer for an empty name), record and bytes, as the spooler
    // deletes a job once the printer has it; jobs still spooling stay.
    // Answers how many went.
    static size_t removeEndedJobs(std::u16string_view printer = {});

    // Adds or replaces a printer by name as it is, with no driver check: for
    // example a connection to another machine's printer (serverName set).
    // Announced like AddPrinter.
    static void putPrinter(const spooler::PrinterRecord& printer);
    static bool setPrinterStatus(std::u16string_view printer, DWORD status);

    // Adds or replaces a port by name, with the monitor and description given.
    static void putPort(const spooler::PortRecord& port);
    static bool removePort(std::u16string_view name);

    static spooler::SpoolerState state();
};

}  // namespace kv::platform
