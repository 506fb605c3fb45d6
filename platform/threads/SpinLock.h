#pragma once
// A lock for data held a few dozen instructions at a time: one exchange takes
// it and a plain store gives it back, where a mutex makes two library calls.
// A waiter gives up its processor while the lock stays taken, so that a
// holder that was preempted still runs. Constant-initialised and trivially
// destructible: usable by static objects made and ended in any order.
#include <atomic>
#include <thread>

namespace kv::platform {

class SpinLock {
public:
    constexpr SpinLock() = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    void lock() noexcept
    {
        while (m_held.exchange(true, std::memory_order_acquire))
            while (m_held.load(std::memory_order_relaxed))
                std::this_thread::yield();
    }
    void unlock() noexcept { m_held.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_held {false};
};

}  // namespace kv::platform
