#include "engine/host/HostLock.h"

namespace kv::host {

int HostLock::unlock()
{
    const uint32_t previous = m_word.exchange(eState_Free, std::memory_order_release);
    if (previous == eState_Free) return -2;
    if (previous == eState_Contended) m_word.notify_one();
    return 0;
}

int HostLock::lock()
{
    uint32_t expected = eState_Free;
    if (m_word.compare_exchange_strong(expected, eState_Held, std::memory_order_acquire, std::memory_order_relaxed))
        return 0;
    // A thread that takes the lock here cannot tell whether others still
    // sleep, so it keeps the word contended and its release wakes one.
    while (m_word.exchange(eState_Contended, std::memory_order_acquire) != eState_Free)
        m_word.wait(eState_Contended, std::memory_order_relaxed);
    return 0;
}

}  // namespace kv::host
