/*
 * Checks the table that gives drivers their handles: which value add picks for a seed, how take
 * frees it, and in what order searching and clearing visit the entries.
 */
#include "engine/driver/GDriverHandleTable.h"

#include <gtest/gtest.h>

namespace {

// Distinct and non-null for n from 1 up. These are only compared as addresses and must not be
// dereferenced.
GDriver* fakeDriver(uintptr_t n) { return reinterpret_cast<GDriver*>(n * 16); }

TEST(GDriverHandleTableTest, HandlesStartAtTheSeedAndTakeTheNextFreeValue)
{
    GDriverHandleTable table;
    // The rows share one table, so their order matters: the fourth row gets 3 only because the
    // first two took 1 and 2.
    const struct {
        uint32_t seed;
        uint32_t handle;
    } cases[] = {
        {0, 1},                    // 0 is never a handle
        {0, 2},                    // 1 is taken
        {0xFFFFFFFF, 0xFFFFFFFF},  // the largest handle
        {0xFFFFFFFF, 3},           // wraps past 0 and the taken 1 and 2
        {64 + 3, 67},              // same bucket as 3, another handle
    };
    uintptr_t n = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        EXPECT_EQ(table.add(fakeDriver(n++), c.seed), c.handle);
    }
    EXPECT_EQ(table.entries(), 5u);
    EXPECT_EQ(table.find(3), fakeDriver(4));
    EXPECT_EQ(table.find(67), fakeDriver(5));
    EXPECT_EQ(table.find(0), nullptr);
}

TEST(GDriverHandleTableTest, TakingAHandleFreesItForReuse)
{
    GDriverHandleTable table;
    EXPECT_EQ(table.add(fakeDriver(1), 10), 10u);
    EXPECT_EQ(table.take(11), nullptr);
    EXPECT_EQ(table.take(10), fakeDriver(1));
    EXPECT_EQ(table.take(10), nullptr);
    EXPECT_EQ(table.entries(), 0u);
    EXPECT_EQ(table.add(fakeDriver(2), 10), 10u);
}

TEST(GDriverHandleTableTest, SearchesRunBucketsInIndexOrderAndClearingRunsBackwards)
{
    GDriverHandleTable table;
    (void)table.add(fakeDriver(1), 65);  // bucket 1
    (void)table.add(fakeDriver(2), 1);   // bucket 1, after 65
    (void)table.add(fakeDriver(3), 64);  // bucket 0
    std::vector<uint32_t> order;
    table.findIf([&](const GDriverHandleTable::Entry& e) {
        order.push_back(e.handle);
        return false;
    });
    EXPECT_EQ(order, (std::vector<uint32_t> {64, 65, 1}));
    // Clearing goes from bucket 1 down to bucket 0 but keeps the order inside a bucket: 65, 1,
    // then 64. That is drivers 1, 2, 3, not the exact reverse of the search.
    std::vector<GDriver*> disposed;
    table.clear([&](GDriver* d) { disposed.push_back(d); });
    EXPECT_EQ(disposed, (std::vector<GDriver*> {fakeDriver(1), fakeDriver(2), fakeDriver(3)}));
    EXPECT_EQ(table.entries(), 0u);
    EXPECT_EQ(table.find(64), nullptr);
}

}  // namespace
