#pragma once
#include "engine/foundation/GLock.h"

#include <condition_variable>
#include <mutex>

namespace kv::platform {

// The engine's lock on this host: a semaphore with count and maximum 1, so
// any thread may release it. Releasing a lock that is not held fails (-2).
class HostLock final : public GLock {
public:
    [[nodiscard]] int unlock() override;
    [[nodiscard]] int lock() override;

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_held = false;
};

}  // namespace kv::platform
