#include "platform/printerdata/PrinterHandle.h"

#include <map>
#include <mutex>

namespace kv::platform {

namespace {

std::mutex g_mutex;

std::map<HANDLE, std::string>& handles() {
    static std::map<HANDLE, std::string> table;
    return table;
}

}  // namespace

void registerPrinterHandle(HANDLE handle, std::string printerName) {
    std::lock_guard lock(g_mutex);
    handles()[handle] = std::move(printerName);
}

void unregisterPrinterHandle(HANDLE handle) {
    std::lock_guard lock(g_mutex);
    handles().erase(handle);
}

std::optional<std::string> printerNameOf(HANDLE handle) {
    std::lock_guard lock(g_mutex);
    auto it = handles().find(handle);
    if (it == handles().end())
        return std::nullopt;
    return it->second;
}

}  // namespace kv::platform
