#include "engine/host/HostLock.h"

#include "platform/threads/Sync.h"
#include "platform/win/Handles.h"

namespace kv::host {

HostLock::HostLock() : m_semaphore(CreateSemaphoreA(nullptr, 1, 1, nullptr)) { }

HostLock::~HostLock()
{
    if (m_semaphore) CloseHandle(m_semaphore);
}

int HostLock::unlock()
{
    if (!m_semaphore) return -1;
    // The semaphore is at its maximum when nobody holds the lock.
    return ReleaseSemaphore(m_semaphore, 1, nullptr) ? 0 : -2;
}

int HostLock::lock()
{
    if (!m_semaphore) return -1;
    return WaitForSingleObject(m_semaphore, INFINITE) == WAIT_OBJECT_0 ? 0 : -1;
}

}  // namespace kv::host
