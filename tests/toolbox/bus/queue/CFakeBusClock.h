#pragma once
#include "toolbox/bus/queue/CBusClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A clock that moves only when a test advances it, or, in automatic mode, jumps
// to the deadline of every wait. Waiters re-check it every millisecond.
class CFakeBusClock final : public CBusClock {
public:
    Duration Now() const override { return Duration(m_now.load()); }

    void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Duration deadline) override
    {
        if (m_automatic) {
            int64_t now = m_now.load();
            while (now < deadline.count() && !m_now.compare_exchange_weak(now, deadline.count())) { }
            return;
        }
        {
            std::lock_guard guard(m_waitersLock);
            m_waiters.push_back(deadline);
        }
        cv.wait_for(lock, std::chrono::milliseconds(1));
        std::lock_guard guard(m_waitersLock);
        m_waiters.erase(std::find(m_waiters.begin(), m_waiters.end(), deadline));
    }

    void Advance(Duration by) { m_now += by.count(); }
    void SetAutomatic(bool automatic) { m_automatic = automatic; }

    // Blocks until some thread waits for the deadline Now() + timeout.
    void AwaitWaiter(Duration timeout)
    {
        const Duration deadline = Now() + timeout;
        for (int i = 0; i < 20000; ++i) {
            {
                std::lock_guard guard(m_waitersLock);
                if (std::find(m_waiters.begin(), m_waiters.end(), deadline) != m_waiters.end()) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FAIL() << "nobody waits for " << timeout.count() << " ms";
    }

private:
    std::atomic<int64_t> m_now {1000000};
    std::atomic<bool> m_automatic {false};
    std::mutex m_waitersLock;
    std::vector<Duration> m_waiters;
};
