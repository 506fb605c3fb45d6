#pragma once
#include "engine/foundation/GLock.h"
#include "platform/win/WinTypes.h"

namespace kv::host {

// The engine's lock on this host: a semaphore with count and maximum 1, so
// any thread may release it. Releasing a lock that is not held fails (-2);
// a lock whose semaphore could not be made fails every call (-1).
class HostLock final : public GLock {
public:
    HostLock();
    ~HostLock() override;
    HostLock(const HostLock&) = delete;
    HostLock& operator=(const HostLock&) = delete;

    [[nodiscard]] int unlock() override;
    [[nodiscard]] int lock() override;

private:
    HANDLE m_semaphore;
};

}  // namespace kv::host
