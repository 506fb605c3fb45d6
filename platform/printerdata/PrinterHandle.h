#pragma once
#include "platform/win/WinTypes.h"

#include <optional>
#include <string>

namespace kv::platform {

// The printer handles the spooler has handed out, each mapped to the name of
// the printer it was opened on (UTF-8). The spooler registers a handle when
// OpenPrinter succeeds and unregisters it in ClosePrinter; the printer-data
// calls that take a handle find their printer here. A handle opened without
// the right to administer the printer (`mayWrite` false) reads printer data
// but is refused changes. Safe for any thread.
void registerPrinterHandle(HANDLE handle, std::string printerName, bool mayWrite = true);
void unregisterPrinterHandle(HANDLE handle);
std::optional<std::string> printerNameOf(HANDLE handle);  // empty for an unknown handle
bool printerHandleMayWrite(HANDLE handle);                // false for an unknown handle

}  // namespace kv::platform
