/*
 * Builds Windows critical sections from a std::recursive_mutex placed in the caller's raw storage,
 * and the interlocked counters from atomic builtins. A section must be initialised before it is
 * entered and deleted only when no thread holds it.
 */
#include "platform/threads/CriticalSection.h"

#include <new>

namespace {

std::recursive_mutex& mutexOf(LPCRITICAL_SECTION section)
{
    // The mutex was made by placement new inside a byte array; launder yields a valid pointer to
    // it.
    return *std::launder(reinterpret_cast<std::recursive_mutex*>(section->storage));
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection)
{
    new (lpCriticalSection->storage) std::recursive_mutex;
}

void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) { mutexOf(lpCriticalSection).lock(); }

void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) { mutexOf(lpCriticalSection).unlock(); }

void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) { mutexOf(lpCriticalSection).~recursive_mutex(); }

LONG InterlockedIncrement(LONG volatile* Addend) { return __atomic_add_fetch(Addend, 1, __ATOMIC_SEQ_CST); }

LONG InterlockedDecrement(LONG volatile* Addend) { return __atomic_sub_fetch(Addend, 1, __ATOMIC_SEQ_CST); }

LONG InterlockedExchange(LONG volatile* Target, LONG Value)
{
    return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}
