#include "engine/host/HostLock.h"

#include "engine/foundation/GCriticalSection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using kv::host::HostLock;

constexpr int kThreads = 8;
constexpr int kRounds = 20000;

// Runs `body(thread)` on kThreads threads at once and waits for them.
template <class Body>
void onThreads(Body body)
{
    std::atomic<bool> go {false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            body(t);
        });
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();
}

TEST(HostLockTest, ContendingThreadsEachGetTheLockAlone)
{
    HostLock lock;
    long counter = 0;  // plain, so a lost update shows
    std::atomic<int> inside {0};
    std::atomic<int> overlaps {0};
    onThreads([&](int) {
        for (int i = 0; i < kRounds; ++i) {
            ASSERT_EQ(lock.lock(), 0);
            if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
            ++counter;
            inside.fetch_sub(1);
            ASSERT_EQ(lock.unlock(), 0);
        }
    });
    EXPECT_EQ(counter, static_cast<long>(kThreads) * kRounds);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(lock.unlock(), -2);  // every lock was released
}

TEST(HostLockTest, AWaiterGoesOnOnlyAfterTheRelease)
{
    HostLock lock;
    ASSERT_EQ(lock.lock(), 0);
    std::atomic<bool> waiting {false};
    std::atomic<bool> through {false};
    std::thread waiter([&] {
        waiting.store(true);
        EXPECT_EQ(lock.lock(), 0);
        through.store(true);
        EXPECT_EQ(lock.unlock(), 0);
    });
    while (!waiting.load())
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(through.load());
    // Another thread than the taker releases it, as a semaphore allows.
    std::thread([&] { EXPECT_EQ(lock.unlock(), 0); }).join();
    waiter.join();
    EXPECT_TRUE(through.load());
    EXPECT_EQ(lock.lock(), 0);  // free again after the waiter's release
    EXPECT_EQ(lock.unlock(), 0);
}

// The nesting the engine does: a pool lock around a source lock, both inside
// a re-entrant critical section that is entered again within.
TEST(HostLockTest, NestedCriticalSectionsUnderContention)
{
    GCriticalSection section;
    HostLock outer;
    HostLock inner;
    long outerCount = 0;
    long innerCount = 0;
    onThreads([&](int t) {
        for (int i = 0; i < kRounds / 4; ++i) {
            section.acquire();
            ASSERT_EQ(outer.lock(), 0);
            ++outerCount;
            section.acquire();
            ASSERT_EQ(inner.lock(), 0);
            ++innerCount;
            ASSERT_EQ(inner.unlock(), 0);
            section.release();
            ASSERT_EQ(outer.unlock(), 0);
            section.release();
            EXPECT_FALSE(section.isHeldByCaller());
            // The inner lock alone, taken while others hold both.
            if (t % 2 == 0) {
                ASSERT_EQ(inner.lock(), 0);
                ++innerCount;
                ASSERT_EQ(inner.unlock(), 0);
            }
        }
    });
    EXPECT_EQ(outerCount, static_cast<long>(kThreads) * (kRounds / 4));
    EXPECT_EQ(innerCount, static_cast<long>(kThreads) * (kRounds / 4) * 3 / 2);
    EXPECT_EQ(outer.unlock(), -2);
    EXPECT_EQ(inner.unlock(), -2);
}

}  // namespace
