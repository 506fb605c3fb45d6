#pragma once
#include "engine/foundation/GLock.h"
#include "engine/host/HostLock.h"

// The driver interface library's lock: an unnamed semaphore with count and
// maximum 1, waited without a time limit. It has no owner thread, so a lock
// taken on one thread may be released on another, and a second lock on the
// same thread blocks. lock answers 0 or -1, unlock 0 or -2.
class GSemaphoreLock final : public GLock {
public:
    GSemaphoreLock() = default;
    GSemaphoreLock(const GSemaphoreLock&) = delete;
    GSemaphoreLock& operator=(const GSemaphoreLock&) = delete;

    [[nodiscard]] int unlock() override;
    [[nodiscard]] int lock() override;

private:
    kv::host::HostLock m_semaphore;
};
