#include "platform/rw/RWReference.h"

#include <gtest/gtest.h>

namespace {

TEST(RWReferenceTest, CountsHoldersMinusOne)
{
    RWMutex mutex;
    RWReference object;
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

}  // namespace
