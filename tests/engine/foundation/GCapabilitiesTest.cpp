/*
 * Checks a bit set that grows when a bit past its end is set, answers list queries and is saved as
 * packed bytes.
 */
#include "engine/foundation/GCapabilities.h"

#include "platform/rw/RWbostream.h"
#include "platform/rw/RWpostream.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(GCapabilitiesTest, SettingBeyondTheLengthGrowsTheSet)
{
    GCapabilities caps(112);
    EXPECT_FALSE(caps.isSet(0));
    EXPECT_FALSE(caps.isSet(7));
    caps.set(7);
    EXPECT_EQ(caps.length(), 8u);
    EXPECT_EQ(caps.count(), 1u);
    EXPECT_TRUE(caps.isSet(7));

    GCapabilities four(0, 4);
    const uint32_t list[] = {9, 3};
    four.set(list, 2);
    // The highest index decides the length: bit 9 needs 10 bits.
    EXPECT_EQ(four.length(), 10u);
    EXPECT_TRUE(four.areAllSet(list, 2));
    EXPECT_EQ(four.count(), 2u);
    four.clear(40);
    four.clear(3);
    EXPECT_FALSE(four.areAllSet(list, 2));
    EXPECT_TRUE(four.isAnySet(list, 2));
    // With an empty list, "all" holds and "any" does not.
    EXPECT_TRUE(four.areAllSet(list, 0));
    EXPECT_FALSE(four.isAnySet(list, 0));
    const uint32_t beyond[] = {100};
    EXPECT_FALSE(four.isAnySet(beyond, 1));
}

TEST(GCapabilitiesTest, StoresTheCountAndTheBitBytesAsCharacters)
{
    const uint32_t bits[] = {0, 9};
    GCapabilities caps(136, 10, bits, 2);
    caps.setSerialNumber(1);
    std::ostringstream binary, portable;
    {
        RWbostream b(binary);
        caps.saveGuts(b);
        RWpostream p(portable);
        caps.saveGuts(p);
    }
    // Ten bits take two bytes: bit 0 gives 0x01 in the first, bit 9 gives 1 << (9 - 8) = 0x02 in
    // the second. The explicit length 10 keeps the zero bytes in the expected string.
    EXPECT_EQ(binary.str().substr(12), std::string("\x01\0\0\0\x0a\0\0\0\x01\x02", 10));
    EXPECT_EQ(portable.str(), "1\n136\n1\n1\n10\n\\x01\\x02");
    EXPECT_EQ(caps.binaryStoreSize(), 22u);

    GCapabilities other(136, 10, bits, 2);
    EXPECT_TRUE(other.isEquivalent(&caps));
    // Bit 9 is already set, so the difference comes from clearing bit 0.
    other.set(9);
    other.clear(0);
    EXPECT_FALSE(other.isEquivalent(&caps));
}

}  // namespace
