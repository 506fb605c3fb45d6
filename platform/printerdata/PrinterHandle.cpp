/*
 * Keeps one process-wide table that maps a printer handle to its printer's name and its right to
 * write. Each function holds the one mutex for its whole body, and the name is answered as a copy,
 * so it outlives a later unregistering.
 */
#include "platform/printerdata/PrinterHandle.h"

#include <map>
#include <mutex>

namespace kv::platform {

namespace {

struct OpenPrinter {
    std::string name;
    bool mayWrite;
};

std::mutex g_mutex;

std::map<HANDLE, OpenPrinter>& handles()
{
    static std::map<HANDLE, OpenPrinter> table;
    return table;
}

}  // namespace

void registerPrinterHandle(HANDLE handle, std::string printerName, bool mayWrite)
{
    std::lock_guard lock(g_mutex);
    // Registering a handle value that is still in the table replaces both its name and its right.
    handles()[handle] = OpenPrinter {std::move(printerName), mayWrite};
}

void unregisterPrinterHandle(HANDLE handle)
{
    std::lock_guard lock(g_mutex);
    handles().erase(handle);
}

std::optional<std::string> printerNameOf(HANDLE handle)
{
    std::lock_guard lock(g_mutex);
    auto it = handles().find(handle);
    if (it == handles().end()) return std::nullopt;
    return it->second.name;
}

bool printerHandleMayWrite(HANDLE handle)
{
    std::lock_guard lock(g_mutex);
    auto it = handles().find(handle);
    return it != handles().end() && it->second.mayWrite;
}

}  // namespace kv::platform
