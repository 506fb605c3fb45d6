#include "platform/spooler/PrinterHandles.h"

#include <unordered_map>

namespace kv::platform::spooler {

namespace {

// Printer handles start far above the kernel-object handles so that a value
// of one kind is never taken for the other.
constexpr uintptr_t kFirstHandle = 0x10000;

struct Table {
    std::mutex mutex;
    uintptr_t next = kFirstHandle;
    std::unordered_map<uintptr_t, std::shared_ptr<PrinterHandle>> handles;
};

Table& table() {
    static Table t;
    return t;
}

}  // namespace

HANDLE registerHandle(std::shared_ptr<PrinterHandle> handle) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.mutex);
    uintptr_t value = t.next++;
    t.handles.emplace(value, std::move(handle));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<PrinterHandle> findHandle(HANDLE handle) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.mutex);
    auto it = t.handles.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.handles.end() ? nullptr : it->second;
}

std::shared_ptr<PrinterHandle> releaseHandle(HANDLE handle) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.mutex);
    auto it = t.handles.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.handles.end())
        return nullptr;
    auto found = std::move(it->second);
    t.handles.erase(it);
    return found;
}

}  // namespace kv::platform::spooler
