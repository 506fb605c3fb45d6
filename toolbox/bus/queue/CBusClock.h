#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

// The monotonic clock behind every bounded wait of the bus queues. Tests
// substitute their own so that time-outs pass without waiting.
class CBusClock {
public:
    using Duration = std::chrono::milliseconds;

    virtual ~CBusClock() = default;

    // Time since an arbitrary fixed start.
    virtual Duration Now() const = 0;

    // Blocks on cv (whose mutex lock holds) until notified, woken spuriously
    // or deadline has passed.
    virtual void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Duration deadline) = 0;

    // Waits until ready() holds or timeout has passed; answers ready().
    template <typename Predicate>
    bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Duration timeout, Predicate ready)
    {
        const Duration deadline = Now() + timeout;
        while (!ready()) {
            if (Now() >= deadline) return ready();
            WaitUntil(cv, lock, deadline);
        }
        return true;
    }

    // The process's steady clock.
    static CBusClock& Steady();
};
