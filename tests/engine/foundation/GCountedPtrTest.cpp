/*
 * Checks a holder that shares a reference-counted object and deletes it when the last reference
 * goes. The release tests show its two outcomes: a sole holder gives up the object itself, a
 * sharing one answers a copy. The fixture counts live probes around each test, so a leak or double
 * delete fails in TearDown.
 */
#include "engine/foundation/GCountedPtr.h"

#include "engine/foundation/MPersistentComposite.h"
#include "tests/engine/foundation/ProbeObject.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class GCountedPtrTest : public ::testing::Test {
protected:
    // A baseline is kept because the probe counter is static and shared between tests.
    void SetUp() override { m_alive = Probe::alive; }
    void TearDown() override { EXPECT_EQ(Probe::alive, m_alive) << "leaked or double-deleted"; }

    int alive() const { return Probe::alive - m_alive; }

private:
    int m_alive = 0;
};

TEST_F(GCountedPtrTest, OnlyHolderDeletesThePointee)
{
    {
        GCountedPtr holder(new Probe(1));
        EXPECT_EQ(alive(), 1);
        EXPECT_EQ(holder.get()->references(), 1u);
    }
    EXPECT_EQ(alive(), 0);
}

TEST_F(GCountedPtrTest, ReleaseOfTheOnlyHolderAnswersThePointeeItself)
{
    auto* object = new Probe(2);
    GCountedPtr holder(object);
    // The released object has no references left, so the test must delete it; the unique_ptr does.
    std::unique_ptr<MPersistentObject> released(holder.release());
    EXPECT_EQ(released.get(), object);
    EXPECT_EQ(holder.get(), nullptr);
    EXPECT_EQ(object->references(), 0u);
}

TEST_F(GCountedPtrTest, ReleaseOfASharedPointeeAnswersADistinctCopy)
{
    auto* object = new Probe(3);
    object->value = 17;
    GCountedPtr first(object);
    GCountedPtr second(first);
    // The second holder still needs the object, so the caller gets a copy to own, and the count
    // drops from 2 to 1.
    std::unique_ptr<MPersistentObject> released(first.release());
    ASSERT_NE(released.get(), object);
    EXPECT_EQ(released->key(), 3);
    EXPECT_EQ(released->serialNumber(), object->serialNumber());
    EXPECT_EQ(static_cast<Probe*>(released.get())->value, 17);
    EXPECT_EQ(second.get(), object);
    EXPECT_EQ(object->references(), 1u);
}

TEST_F(GCountedPtrTest, ReleaseOfAnEmptyHolderIsNull)
{
    GCountedPtr holder;
    EXPECT_EQ(holder.release(), nullptr);
    EXPECT_EQ(holder.copyPointee(), nullptr);
}

TEST_F(GCountedPtrTest, CopyPointeeHasNoHolder)
{
    GCountedPtr holder(new Probe(4));
    MPersistentObject* copied = holder.copyPointee();
    EXPECT_NE(copied, holder.get());
    EXPECT_EQ(copied->references(), 0u);
    {
        MHandle<MPersistentObject> first(copied);
    }  // the first handle deletes it
    // The one left is the holder's original; the copy went with the handle.
    EXPECT_EQ(alive(), 1);
}

TEST_F(GCountedPtrTest, ExchangeReleasesTheOldAndHoldsTheNew)
{
    auto* object = new Probe(5);
    GCountedPtr holder(object);
    // The old object comes back to the caller, who now owns it.
    std::unique_ptr<MPersistentObject> old(holder.exchange(new Probe(6)));
    EXPECT_EQ(old.get(), object);
    EXPECT_EQ(holder.get()->key(), 6);
    EXPECT_EQ(holder.get()->references(), 1u);
}

TEST_F(GCountedPtrTest, AssignmentKeepsAnObjectThatLivesOnlyInsideTheOldPointee)
{
    auto* outer = new MPersistentComposite(1);
    auto* inner = new Probe(2);
    outer->insert(inner);
    GCountedPtr holder(outer);
    // Inner must gain the holder's reference before outer is dropped, or deleting outer would take
    // inner with it.
    holder = inner;  // outer goes; inner must survive it
    EXPECT_EQ(holder.get(), inner);
    EXPECT_EQ(inner->references(), 1u);
    EXPECT_EQ(alive(), 1);
}

TEST_F(GCountedPtrTest, HolderAnswersItsOwnClassAndNoCopies)
{
    GCountedPtr holder(new Probe(7));
    EXPECT_EQ(holder.isA(), 773);
    EXPECT_EQ(holder.newSpecies(), nullptr);
    EXPECT_EQ(holder.copy(), nullptr);
    EXPECT_EQ(GCountedPtr::create(), nullptr);
    GCountedPtr same(holder);
    EXPECT_TRUE(same == holder);
    EXPECT_FALSE(same == GCountedPtr());
}

}  // namespace
