/*
 * Enters open printers in two places, the kernel handle table and the registry the printer-data
 * calls use, and keeps both in step when a handle is issued, released or renamed.
 */
#include "platform/spooler/PrinterHandles.h"

#include "platform/printerdata/PrinterHandle.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"

#include <unistd.h>

namespace kv::platform::spooler {

namespace {

void publish(HANDLE value, const PrinterHandle& handle)
{
    // A server handle names no printer, so it gets no registration.
    if (!handle.isServer())
        registerPrinterHandle(value, utf16ToUtf8(handle.printer), (handle.access & PRINTER_ACCESS_ADMINISTER) != 0);
}

}  // namespace

PrinterHandle::~PrinterHandle()
{
    if (recordFd >= 0) ::close(recordFd);
    if (fd >= 0) ::close(fd);
}

HANDLE registerHandle(std::shared_ptr<PrinterHandle> handle)
{
    const PrinterHandle& open = *handle;
    HANDLE value = insertHandle(std::move(handle));
    if (value) publish(value, open);
    return value;
}

std::shared_ptr<PrinterHandle> findHandle(HANDLE handle) { return lookupHandleAs<PrinterHandle>(handle); }

std::shared_ptr<PrinterHandle> releaseHandle(HANDLE handle)
{
    auto found = findHandle(handle);
    // A failed removal returns null and leaves the printer-data registration as it was.
    if (!found || !removeHandle(handle)) return nullptr;
    unregisterPrinterHandle(handle);
    return found;
}

void renameHandle(HANDLE value, const PrinterHandle& handle) { publish(value, handle); }

}  // namespace kv::platform::spooler
