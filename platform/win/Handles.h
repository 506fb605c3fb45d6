#pragma once
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <memory>

namespace kv::platform {

// Something a kernel HANDLE refers to. Each service derives its own kinds
// (events, threads, files, ...) and keeps its resources in the derived class,
// released by the destructor: CloseHandle only drops the table's reference, so
// a call that is still using the object on another thread finishes safely.
class KernelObject {
public:
    KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;
    virtual ~KernelObject() = default;

    // False for kinds that have their own closing call (printer handles close
    // with ClosePrinter); CloseHandle then refuses them.
    virtual bool closableByCloseHandle() const { return true; }
};

// The process-wide handle table. Handles are small multiples of four (never an
// address) and fit in 32 bits; a closed value is not issued again until the
// counter wraps, so a stale handle finds nothing instead of another object.

// Issues a new handle for the object; null when the object is null.
[[nodiscard]] HANDLE insertHandle(std::shared_ptr<KernelObject> object);

// The object behind a live handle, null for anything else.
std::shared_ptr<KernelObject> lookupHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> lookupHandleAs(HANDLE handle)
{
    return std::dynamic_pointer_cast<T>(lookupHandle(handle));
}

// Forgets a live handle; false when it is not one.
[[nodiscard]] bool removeHandle(HANDLE handle);

// A handle as the 32-bit number stored records keep, and back.
uint32_t handleToValue(HANDLE handle);
HANDLE handleFromValue(uint32_t value);

}  // namespace kv::platform

// Closes a kernel handle of any kind: ERROR_INVALID_HANDLE for a value that is
// not a live handle or belongs to a kind with its own closing call.
BOOL CloseHandle(HANDLE hObject);
