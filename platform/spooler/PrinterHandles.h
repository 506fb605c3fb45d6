#pragma once
#include "platform/spooler/SpoolerControl.h"
#include "platform/spooler/SpoolerStore.h"
#include "platform/win/Handles.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace kv::platform::spooler {

// What an OpenPrinter handle stands for: a printer (or the local server when
// the name is empty), the access granted and the job in progress on it.
// Printer handles live in the kernel handle table but close only with
// ClosePrinter.
struct PrinterHandle final : KernelObject {
    std::u16string printer;
    DWORD access = 0;
    std::u16string dataType;  // from PRINTER_DEFAULTS, empty for the printer's own

    std::mutex mutex;   // guards the job fields
    DWORD jobId = 0;    // 0 while no document is started
    SpooledJob job;     // the started job's record as written: no one else writes it while the data file is held
    JobPaths paths;     // the started job's files, named once at its start
    int fd = -1;        // the job's data file
    int recordFd = -1;  // the job's record, open to append its end
    bool inPage = false;
    DWORD pages = 0;
    uint64_t bytes = 0;

    ~PrinterHandle() override;  // closes a job file still open
    bool isServer() const { return printer.empty(); }
    bool closableByCloseHandle() const override { return false; }
};

// Issues a handle for an open printer and makes it known to the printer-data
// calls, which may change data only through a handle that may administer.
HANDLE registerHandle(std::shared_ptr<PrinterHandle> handle);
std::shared_ptr<PrinterHandle> findHandle(HANDLE handle);
std::shared_ptr<PrinterHandle> releaseHandle(HANDLE handle);
// After a rename, tells the printer-data calls the handle's new printer.
void renameHandle(HANDLE value, const PrinterHandle& handle);

}  // namespace kv::platform::spooler
