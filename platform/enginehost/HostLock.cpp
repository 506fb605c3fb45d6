/*
 * Blocks callers until the flag guarded by the mutex is clear, and wakes one waiter at each
 * successful unlock.
 */
#include "platform/enginehost/HostLock.h"

namespace kv::platform {

int HostLock::unlock() {
    {
        std::lock_guard guard(m_mutex);
        if (!m_held) return -2;
        m_held = false;
    }
    m_released.notify_one();
    return 0;
}

int HostLock::lock() {
    std::unique_lock guard(m_mutex);
    m_released.wait(guard, [this] { return !m_held; });
    m_held = true;
    return 0;
}

}  // namespace kv::platform
