/*
 * Checks that signed and unsigned numbers order by their own signedness, and that equality looks
 * at class and value while equivalence also looks at the key.
 */
#include "engine/foundation/GPersistableLong.h"
#include "engine/foundation/GPersistableULong.h"

#include <gtest/gtest.h>

namespace {

TEST(GPersistableLongTest, SameBitsOrderBySignedness)
{
    // 0xFFFFFFFF has the same bits as -1 below, but sorts above 1 here and below 1 there.
    const GPersistableULong allOnes(0xFFFFFFFFu), one(1);
    EXPECT_GT(allOnes.compareTo(&one), 0);
    EXPECT_LT(one.compareTo(&allOnes), 0);
    const GPersistableLong minusOne(-1), plusOne(1);
    EXPECT_LT(minusOne.compareTo(&plusOne), 0);
    EXPECT_GT(plusOne.compareTo(&minusOne), 0);
    EXPECT_EQ(plusOne.compareTo(&plusOne), 0);
    EXPECT_EQ(GPersistableLong(1).compareTo(&plusOne), 0);
}

TEST(GPersistableLongTest, EqualityIgnoresKeysButEquivalenceDoesNot)
{
    GPersistableLong a(4), b(4);
    a.setKey(1);
    b.setKey(2);
    EXPECT_TRUE(a.isEqual(&b));
    EXPECT_FALSE(a.isEquivalent(&b));
    b.setKey(1);
    EXPECT_TRUE(a.isEquivalent(&b));
    // Another class with the same bits is neither.
    GPersistableULong c(4);
    c.setKey(1);
    EXPECT_FALSE(a.isEqual(&c));
    EXPECT_FALSE(a.isEquivalent(&c));
    // Equal bits in different classes must not compare as 0.
    EXPECT_NE(a.compareTo(&c), 0);
}

}  // namespace
