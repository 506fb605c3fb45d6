/*
 * Tests MHandle, a smart pointer whose reference count lives in the object it points to. The tests
 * follow the count through copying, assignment, release and reset, and the fixture compares the
 * number of living Probe objects before and after each one, so a leak or a double delete shows up
 * even where no count is checked.
 */
#include "engine/foundation/MHandle.h"

#include "tests/engine/foundation/ProbeObject.h"

#include <gtest/gtest.h>

namespace {

class MHandleTest : public ::testing::Test {
protected:
    // Taken per test, so objects that outlive some other test do not disturb the comparison.
    void SetUp() override { m_alive = Probe::alive; }
    void TearDown() override { EXPECT_EQ(Probe::alive, m_alive) << "leaked or double-deleted"; }

private:
    int m_alive = 0;
};

TEST_F(MHandleTest, CopiesAddAndReleasesRemoveReferences)
{
    auto* object = new Probe(1);
    MHandle<Probe> first(object);
    EXPECT_EQ(object->references(), 1u);
    {
        MHandle<Probe> second(first);
        EXPECT_EQ(object->references(), 2u);
        MHandle<Probe> third;
        third = second;
        EXPECT_EQ(object->references(), 3u);
    }
    EXPECT_EQ(object->references(), 1u);
    first.release();
    EXPECT_TRUE(first.isNil());
}

TEST_F(MHandleTest, AssigningTheHeldObjectChangesNothingEvenForItsOnlyReference)
{
    auto* object = new Probe(2);
    MHandle<Probe> handle(object);
    MHandle<Probe> same(handle);
    same.release();
    ASSERT_EQ(object->references(), 1u);
    const MHandle<Probe>& alias = handle;
    // With a count of 1, releasing the old object before adding the new reference would delete the
    // object being assigned.
    handle = alias;
    EXPECT_EQ(object->references(), 1u);
    // The temporary raises the count to 2 during the assignment, and its end brings it back to 1.
    handle = MHandle<Probe>(handle);
    EXPECT_EQ(object->references(), 1u);
    EXPECT_EQ(handle->key(), 2);
}

TEST_F(MHandleTest, AssigningAnotherObjectReleasesTheOld)
{
    const int before = Probe::alive;
    MHandle<Probe> handle(new Probe(1));
    handle = MHandle<Probe>(new Probe(2));
    // Two probes were created and the first died with its only handle, so one more than before is
    // alive.
    EXPECT_EQ(Probe::alive, before + 1);
    EXPECT_EQ(handle->key(), 2);
    handle = MHandle<Probe>::nil;
    EXPECT_EQ(Probe::alive, before);
}

TEST_F(MHandleTest, ResetHandsBackTheObjectOnlyWithItsLastReference)
{
    auto* object = new Probe(3);
    MHandle<Probe> handle(object);
    // A second handle made from the raw pointer joins the same count, because the count is in the
    // object.
    MHandle<Probe> other(object);

    EXPECT_EQ(handle.reset(nullptr), nullptr);  // still shared with `other`
    EXPECT_TRUE(handle.isNil());
    // As the last holder, reset gives the old object back undeleted and takes the new one.
    Probe* returned = other.reset(new Probe(4));
    EXPECT_EQ(returned, object);
    EXPECT_EQ(returned->references(), 0u);  // no holder: the caller owns it
    delete returned;
    EXPECT_EQ(other->key(), 4);
}

TEST_F(MHandleTest, NilIsEmptyAndStaysEmpty)
{
    EXPECT_TRUE(MHandle<MPersistentObject>::nil.isNil());
    MHandle<MPersistentObject> copy = MHandle<MPersistentObject>::nil;
    // Releasing the copy must leave the shared nil handle as it was.
    copy.release();
    EXPECT_FALSE(copy);
    EXPECT_TRUE(MHandle<MPersistentObject>::nil.isNil());
}

}  // namespace
