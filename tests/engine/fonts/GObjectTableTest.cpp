/*
 * Checks a table of reference-counted objects split into three parts, A, B and C, each addressed
 * by key. The parts differ in how they treat a missing key, and B has hooks that a derived table
 * can override. Object lifetime is followed through the shared counter Probe::alive, so a test
 * that counts it relies on earlier tests having let go of their objects.
 */
#include "engine/fonts/GObjectTable.h"

#include "engine/foundation/MPersistentObject.h"
#include "tests/engine/foundation/ProbeObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Records the binding hooks a font registry would act on.
class RecordingTable : public GObjectTable {
public:
    using GObjectTable::GObjectTable;
    // Holds plain pointers for comparison and does not keep the objects alive.
    std::vector<std::pair<MPersistentObject*, uint32_t>> bound;
    int prepared = 0;
    int released = 0;

protected:
    void prepareForB(MPersistentObject&) override { ++prepared; }
    void releaseFromB(MPersistentObject&) override { ++released; }
    void bindToOwner(MPersistentObject& object, uint32_t owner) override { bound.emplace_back(&object, owner); }
};

// The bucket is the key as an unsigned number, shifted right by 3, modulo 64. Key 512 gives 64 and
// wraps to bucket 0; key -1 gives 0x1FFFFFFF and lands in bucket 63.
TEST(GObjectTableTest, KeysZeroToSevenShareABucketAndEightStartsTheNext)
{
    for (int32_t key = 0; key < 8; ++key)
        EXPECT_EQ(GObjectTable::bucketOf(key), 0u);
    EXPECT_EQ(GObjectTable::bucketOf(8), 1u);
    EXPECT_EQ(GObjectTable::bucketOf(64 * 8), 0u);
    EXPECT_EQ(GObjectTable::bucketOf(-1), (0xFFFFFFFFu >> 3) % 64);

    GObjectTable table(0);
    for (int32_t key = 0; key < 9; ++key)
        table.addToA(key, new Probe(key));
    for (int32_t key = 0; key < 9; ++key)
        EXPECT_EQ(table.entryInA(key)->key(), key);
    EXPECT_EQ(table.countA(), 9u);
    table.clear();
    EXPECT_EQ(Probe::alive, 0);
}

// Replacing an entry drops just the table's own reference. Probe 1 dies at once, while probe 2
// survives its replacement because the handle still holds it, making two alive.
TEST(GObjectTableTest, AddingUnderAPresentKeyReleasesTheFormerObject)
{
    {
        GObjectTable table(0);
        table.addToA(3, new Probe(1));
        MHandle<MPersistentObject> kept(new Probe(2));
        table.addToA(3, kept.get());
        EXPECT_EQ(Probe::alive, 1);
        EXPECT_EQ(table.countA(), 1u);
        EXPECT_EQ(table.entryInA(3), kept.get());
        table.addToA(3, new Probe(3));
        EXPECT_EQ(Probe::alive, 2);
    }
    EXPECT_EQ(Probe::alive, 0);
}

// A lookup of a missing key leaves A unchanged, but in B and C it leaves an empty entry behind.
// After takeFromB(2) finds nothing, containsInB(2) is 1 and countB is 1, though removeFromB(2)
// still answers 0.
TEST(GObjectTableTest, TakeHandsTheObjectOverAliveAndMissingKeysFollowTheirTable)
{
    GObjectTable table(0);
    table.addToA(1, new Probe(1));
    MHandle<MPersistentObject> taken = table.takeFromA(1);
    ASSERT_TRUE(taken);
    // The table's reference is gone; the handle alone keeps the object.
    EXPECT_EQ(Probe::alive, 1);
    EXPECT_EQ(taken->key(), 1);
    EXPECT_EQ(table.containsInA(1), 0);
    taken.release();
    EXPECT_EQ(Probe::alive, 0);

    EXPECT_FALSE(table.takeFromA(2));
    EXPECT_EQ(table.containsInA(2), 0);
    EXPECT_FALSE(table.takeFromB(2));
    EXPECT_EQ(table.containsInB(2), 1);
    EXPECT_EQ(table.countB(), 1u);
    EXPECT_EQ(table.removeFromB(2), 0);
    EXPECT_EQ(table.entryInC(5), nullptr);
    EXPECT_EQ(table.containsInC(5), 1);
}

TEST(GObjectTableTest, CopiesAreDistinctWithTheSameKeyAndSerialNumber)
{
    GObjectTable table(0);
    auto* original = new Probe(4);
    table.addToA(4, original);
    // The copy belongs to the caller; the original stays in the table.
    std::unique_ptr<MPersistentObject> copy(table.copyFromA(4));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), original);
    EXPECT_EQ(copy->key(), 4);
    EXPECT_EQ(copy->serialNumber(), original->serialNumber());
    EXPECT_EQ(table.copyFromB(9), nullptr);
    EXPECT_EQ(table.containsInB(9), 1);
}

// Moving replaces B of the target: its key 4 is gone afterwards, leaving three of the four probes
// alive.
TEST(GObjectTableTest, MoveAllHandsEntriesOverAndBindsTheSecondTableToTheNewOwner)
{
    {
        RecordingTable from(1);
        RecordingTable to(2);
        from.addToA(1, new Probe(1));
        from.addToB(2, new Probe(2));
        from.addToC(3, new Probe(3));
        to.addToB(4, new Probe(4));
        EXPECT_EQ(from.prepared, 1);
        from.moveAllTo(to);
        EXPECT_EQ(from.countA() + from.countB() + from.countC(), 0u);
        EXPECT_NE(to.entryInA(1), nullptr);
        EXPECT_NE(to.entryInC(3), nullptr);
        EXPECT_EQ(to.containsInB(2), 1);
        EXPECT_EQ(to.containsInB(4), 0);
        // Just the entry moved in B is bound, and to the number the target table was built with,
        // not the source's.
        ASSERT_EQ(to.bound.size(), 1u);
        EXPECT_EQ(to.bound[0].second, 2u);
        EXPECT_EQ(Probe::alive, 3);
        EXPECT_EQ(to.removeFromB(2), 1);
        // The count is one in total, although key 4 was dropped from the same table during the
        // move.
        EXPECT_EQ(to.released, 1);
    }
    EXPECT_EQ(Probe::alive, 0);
}

TEST(GObjectTableTest, GenerationStartsAtOneAndResets)
{
    GObjectTable table(0);
    EXPECT_EQ(table.generation(), 1);
    for (int i = 0; i < 3; ++i)
        table.nextGeneration();
    EXPECT_EQ(table.generation(), 4);
    table.resetGeneration();
    EXPECT_EQ(table.generation(), 1);
}

}  // namespace
