/*
 * Checks that a section counts nested acquires by its owning thread and ignores a release from a
 * thread that does not hold it.
 */
#include "engine/foundation/GCriticalSection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Whether another thread can take the section right now.
bool freeForOthers(GCriticalSection& section)
{
    std::atomic<bool> took {false};
    std::thread other([&] {
        section.acquire();
        took = section.isHeldByCaller();
        section.release();
    });
    // Joining first means the helper has stored its answer before it is read.
    other.join();
    return took;
}

TEST(GCriticalSectionTest, NestedAcquiresBalanceTheirReleases)
{
    GCriticalSection section;
    section.acquire();
    section.acquire();
    section.release();
    // Still held once: a single release used to leave the section entered.
    EXPECT_TRUE(section.isHeldByCaller());
    section.release();
    EXPECT_FALSE(section.isHeldByCaller());
    EXPECT_TRUE(freeForOthers(section));
}

TEST(GCriticalSectionTest, ReleaseWithoutHoldingChangesNothing)
{
    GCriticalSection section;
    // This release has no matching acquire; it must not disturb the count, so the later acquire
    // still takes exactly one release to undo.
    section.release();
    section.acquire();
    // The stranger does not own the section, so the hold of the main thread must survive its
    // release.
    std::thread stranger([&] { section.release(); });
    stranger.join();
    EXPECT_TRUE(section.isHeldByCaller());
    section.release();
    EXPECT_TRUE(freeForOthers(section));
}

TEST(GCriticalSectionTest, TheSpoolSectionIsReadyAtLoad)
{
    gSpoolSection.acquire();
    EXPECT_TRUE(gSpoolSection.isHeldByCaller());
    gSpoolSection.release();
    EXPECT_TRUE(freeForOthers(gSpoolSection));
}

}  // namespace
