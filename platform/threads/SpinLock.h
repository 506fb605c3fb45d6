#pragma once
// A lock for data held a few dozen instructions at a time: one exchange takes
// it and a plain store gives it back, where a mutex makes two library calls.
// A waiter spins a while and then gives up its processor, so that a holder
// that was preempted still runs. Constant-initialised and trivially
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
        while (m_held.exchange(true, std::memory_order_acquire)) {
            for (unsigned spins = 0; m_held.load(std::memory_order_relaxed); ++spins)
                if (spins >= kSpinsBeforeYield) {
                    std::this_thread::yield();
                    spins = 0;
                }
        }
    }
    void unlock() noexcept { m_held.store(false, std::memory_order_release); }

private:
    static constexpr unsigned kSpinsBeforeYield = 100;
    std::atomic<bool> m_held {false};
};

}  // namespace kv::platform
