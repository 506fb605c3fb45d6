/*
 * Checks a holder count that is reported in two ways: references() gives the number of holders,
 * referenceCount() that number minus one. Adding and removing take the caller's mutex, and a
 * removal returns how many holders remain, so zero marks the last one. Copying and assigning leave
 * the holders out, since they belong to one object.
 */
#include "platform/rw/RWReference.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(RWReferenceTest, CountsHoldersMinusOne)
{
    RWMutex mutex;
    RWReference object;
    // With no holder the unsigned subtraction 0 - 1 wraps to 0xFFFFFFFF.
    EXPECT_EQ(object.referenceCount(), 0xFFFFFFFFu);  // no holder
    EXPECT_EQ(object.references(), 0u);
    object.addReference(mutex);
    object.addReference(mutex);
    EXPECT_EQ(object.referenceCount(), 1u);
    EXPECT_EQ(object.removeReference(mutex), 1u);
    EXPECT_EQ(object.removeReference(mutex), 0u);  // the last holder let go
    EXPECT_EQ(object.references(), 0u);
}

TEST(RWReferenceTest, CopiesStartWithoutHoldersAndAssignmentKeepsTheCount)
{
    RWMutex mutex;
    RWReference original;
    original.addReference(mutex);
    RWReference copy(original);
    EXPECT_EQ(copy.references(), 0u);
    RWReference target;
    target.addReference(mutex);
    target.addReference(mutex);
    target = original;
    EXPECT_EQ(target.references(), 2u);
}

// Holders on many threads, each passing its own mutex: no change is lost,
// and exactly one drop sees the last holder go.
TEST(RWReferenceTest, ConcurrentHoldersLoseNoChange)
{
    RWReference object;
    RWMutex first;
    object.addReference(first);
    constexpr int kThreads = 8;
    constexpr int kRounds = 50000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&object] {
            RWMutex own;
            for (int i = 0; i < kRounds; ++i) {
                // The main thread's holder stays throughout, so even the second removal of a round
                // leaves at least one.
                object.addReference(own);
                object.addReference(own);
                EXPECT_GE(object.removeReference(own), 1u);
                EXPECT_GE(object.removeReference(own), 1u);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(object.references(), 1u);
    EXPECT_EQ(object.removeReference(first), 0u);
}

}  // namespace
