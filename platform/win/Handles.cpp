/*
 * Maps small 32-bit numbers to reference-counted objects and hands those numbers out as handles. A
 * single table under one mutex holds the objects and the counter for the next value. A lookup
 * copies the shared pointer under the lock, so an object outlives its removal while a caller still
 * holds it. CloseHandle looks the object up, asks whether its kind may be closed this way, and
 * only then removes it.
 */
#include "platform/win/Handles.h"

#include <mutex>
#include <unordered_map>

namespace kv::platform {
namespace {

constexpr uint32_t kStep = 4;
constexpr uint32_t kLast = 0x3FFFFFFCu;  // keeps every value a positive 32-bit number

struct Table {
    std::mutex lock;
    std::unordered_map<uint32_t, std::shared_ptr<KernelObject>> objects;
    uint32_t next = kStep;
};

Table& table()
{
    static Table* t = new Table;  // never destroyed: handles may be closed during exit
    return *t;
}

}  // namespace

HANDLE insertHandle(std::shared_ptr<KernelObject> object)
{
    if (!object) return nullptr;
    Table& t = table();
    std::lock_guard guard(t.lock);
    // After the counter wraps, values of long-lived handles may still be taken and are skipped.
    // The first value is 4, then 8; after kLast comes 4 again.
    while (t.objects.count(t.next))
        t.next = t.next >= kLast ? kStep : t.next + kStep;
    const uint32_t value = t.next;
    t.next = t.next >= kLast ? kStep : t.next + kStep;
    t.objects.emplace(value, std::move(object));
    return handleFromValue(value);
}

std::shared_ptr<KernelObject> lookupHandle(HANDLE handle)
{
    const uintptr_t raw = reinterpret_cast<uintptr_t>(handle);
    // INVALID_HANDLE_VALUE is above kLast and stops here, as does 6, which is no multiple of four.
    if (raw == 0 || raw > kLast || raw % kStep) return nullptr;
    Table& t = table();
    std::lock_guard guard(t.lock);
    auto it = t.objects.find(static_cast<uint32_t>(raw));
    return it == t.objects.end() ? nullptr : it->second;
}

bool removeHandle(HANDLE handle)
{
    std::shared_ptr<KernelObject> dropped;  // destroyed outside the table's lock
    {
        Table& t = table();
        std::lock_guard guard(t.lock);
        auto it = t.objects.find(handleToValue(handle));
        if (it == t.objects.end()) return false;
        dropped = std::move(it->second);
        t.objects.erase(it);
    }
    return true;
}

uint32_t handleToValue(HANDLE handle)
{
    const uintptr_t raw = reinterpret_cast<uintptr_t>(handle);
    return raw > kLast ? 0 : static_cast<uint32_t>(raw);
}

HANDLE handleFromValue(uint32_t value) { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value)); }

}  // namespace kv::platform

BOOL CloseHandle(HANDLE hObject)
{
    auto object = kv::platform::lookupHandle(hObject);
    if (!object || !object->closableByCloseHandle() || !kv::platform::removeHandle(hObject)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
