#pragma once
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace kv::platform::spooler {

// What an OpenPrinter handle stands for: a printer (or the local server when
// the name is empty), the access granted and the job in progress on it.
struct PrinterHandle {
    std::u16string printer;
    DWORD access = 0;
    std::u16string dataType;  // from PRINTER_DEFAULTS, empty for the printer's own

    std::mutex mutex;         // guards the job fields
    DWORD jobId = 0;          // 0 while no document is started
    int fd = -1;              // the job's data file
    bool inPage = false;
    DWORD pages = 0;
    uint64_t bytes = 0;

    bool isServer() const { return printer.empty(); }
};

// The process's open printer handles. Handle values are small numbers issued
// by this table; a closed value is not reused while the process lives.
HANDLE registerHandle(std::shared_ptr<PrinterHandle> handle);
std::shared_ptr<PrinterHandle> findHandle(HANDLE handle);
std::shared_ptr<PrinterHandle> releaseHandle(HANDLE handle);

}  // namespace kv::platform::spooler
