// The image's operator new and delete: every C++ allocation of the library
// is a debug-heap block. Linked into the library only (its own copy of the
// C++ run-time uses these too) and not exported, so that a program that
// loads the library keeps its own heap.
#include "render/KMRuntime.h"

#include <dlfcn.h>

#include <cstdint>
#include <new>

// The library's copy of the C++ run-time keeps an emergency block for
// exceptions from its start; this gives it back.
namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace {

// A block of the debug heap; when the heap has no memory, the new handler
// runs and the request is tried again, until the handler frees nothing more
// (no block was freed while it ran) or none is installed. The engine's
// handler throws std::bad_alloc when its purge freed nothing.
void* allocate(size_t size, const void* caller)
{
    for (;;) {
        if (void* user = KMDebugMalloc(size)) {
            KMSetBlockCaller(user, caller);
            return user;
        }
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) return nullptr;
        const uint32_t freesBefore = KMHeapCounters().frees;
        handler();
        if (KMHeapCounters().frees == freesBefore) return nullptr;
    }
}

void* allocateOrThrow(size_t size, const void* caller)
{
    if (void* user = allocate(size, caller)) return user;
    throw std::bad_alloc();
}

// The nothrow forms answer null, also when the handler threw.
void* allocateOrNull(size_t size, const void* caller) noexcept
{
    try {
        return allocate(size, caller);
    } catch (...) {
        return nullptr;
    }
}

// A block the host's operator new made (a library of the host process that
// the image calls hands over an object it allocated) goes back to the host's
// operator delete, found by name in the process and never in the image,
// which exports none.
void release(void* user)
{
    if (user == nullptr) return;
    if (KMFreeIfDebugBlock(user)) return;
    using HostDelete = void (*)(void*);
    static const auto hostDelete = reinterpret_cast<HostDelete>(dlsym(RTLD_DEFAULT, "_ZdlPv"));
    if (hostDelete != nullptr) hostDelete(user);
}

// Written out at unload, after every other static object of the image has
// ended: what the image still holds then is what it leaked. The run-time's
// own emergency block goes last, so that every load gives back what it
// took.
struct UnloadReport {
    ~UnloadReport()
    {
        KMHeapUnload();
        __gnu_cxx::__freeres();
    }
};
__attribute__((init_priority(101))) UnloadReport gUnloadReport;

}  // namespace

void* operator new(size_t size) { return allocateOrThrow(size, __builtin_return_address(0)); }
void* operator new[](size_t size) { return allocateOrThrow(size, __builtin_return_address(0)); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull(size, __builtin_return_address(0));
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull(size, __builtin_return_address(0));
}
void operator delete(void* user) noexcept { release(user); }
void operator delete[](void* user) noexcept { release(user); }
void operator delete(void* user, size_t) noexcept { release(user); }
void operator delete[](void* user, size_t) noexcept { release(user); }
void operator delete(void* user, const std::nothrow_t&) noexcept { release(user); }
void operator delete[](void* user, const std::nothrow_t&) noexcept { release(user); }
