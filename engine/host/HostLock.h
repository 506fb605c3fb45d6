#pragma once
#include "engine/foundation/GLock.h"

#include <atomic>
#include <cstdint>

namespace kv::host {

// The engine's lock on this host: one word, so an uncontended lock or unlock
// is a single atomic operation and only a thread that finds the lock taken
// sleeps, on the word itself. Like the semaphore it stands for, it has no
// owner thread: any thread may release it, and a second lock on the holding
// thread waits. Releasing a lock that is not held fails (-2).
class HostLock final : public GLock {
public:
    HostLock() = default;
    HostLock(const HostLock&) = delete;
    HostLock& operator=(const HostLock&) = delete;

    [[nodiscard]] int unlock() override;
    [[nodiscard]] int lock() override;

private:
    enum State : uint32_t {
        eState_Free,
        eState_Held,
        eState_Contended
    };
    // Contended: held, and a thread may be sleeping on the word.
    std::atomic<uint32_t> m_word {eState_Free};
};

}  // namespace kv::host
