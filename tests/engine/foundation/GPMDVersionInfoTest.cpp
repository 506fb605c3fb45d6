/*
 * Checks several small persistent types: version words with a major and a minor half, descriptors,
 * selection strings and integer keys.
 */
#include "engine/foundation/GPMDVersionInfo.h"

#include "engine/foundation/GIntKey.h"
#include "engine/foundation/GPMLDescriptor.h"
#include "engine/foundation/GSelectionString.h"
#include "platform/rw/RWbostream.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(GPMDVersionInfoTest, IncrementsTheHalvesOfAVersionWord)
{
    GPMDVersionInfo info(0x00020005, 0xFFFF0001, 1, 0);
    // The minor version is the low half, and the answer is its value before the increment.
    EXPECT_EQ(info.incrementFirstMinor(), 5);
    EXPECT_EQ(info.firstWord(), 0x00020006u);
    EXPECT_EQ(info.incrementFirstMajor(), 2);
    // Raising the major version from 2 to 3 also sets the minor back from 6 to 0.
    EXPECT_EQ(info.firstWord(), 0x00030000u);
    EXPECT_EQ(info.incrementSecondMajor(), 0xFFFF);
    // A half already at 0xFFFF stays there, and the word is left alone.
    EXPECT_EQ(info.secondWord(), 0xFFFF0001u);

    GPMDVersionInfo full(0x0001FFFF, 0, 1, 0);
    EXPECT_EQ(full.incrementFirstMinor(), 0xFFFF);
    // A full minor half does not carry into the major half, which stays 1.
    EXPECT_EQ(full.firstWord(), 0x0001FFFFu);

    uint32_t word = 0;
    SetMajorVersion(&word, 7);
    SetMinorVersion(&word, 9);
    EXPECT_EQ(word, 0x00070009u);
    EXPECT_EQ(MajorVersion(word), 7);
    EXPECT_EQ(MinorVersion(word), 9);
}

TEST(GPMDVersionInfoTest, StoresTheSecondWordFirst)
{
    GPMDVersionInfo info(0x11111111, 0x22222222, 3, 0);
    std::ostringstream out;
    {
        RWbostream stream(out);
        info.saveGuts(stream);
    }
    const std::string bytes = out.str();
    ASSERT_EQ(bytes.size(), 12u + 26u);
    // Offset 16 skips the 12-byte root part and one four-byte word.
    EXPECT_EQ(bytes.substr(16, 8), std::string("\x22\x22\x22\x22\x11\x11\x11\x11", 8));
}

TEST(GPMDVersionInfoTest, DescriptorsCompareByName)
{
    GPMLDescriptor a(u"alpha", 1), b(u"alpha", 2, "x"), c(u"beta", 1);
    // The descriptors differ in their other arguments, yet the shared name makes them equivalent.
    EXPECT_TRUE(a.isEquivalent(&b));
    EXPECT_FALSE(a.isEquivalent(&c));
    EXPECT_TRUE(a < c);
    EXPECT_FALSE(c < a);
}

TEST(GPMDVersionInfoTest, EmptySelectionStringStoresAnEmptyString)
{
    GSelectionString selection("", 6, 0);
    std::ostringstream out;
    {
        RWbostream stream(out);
        selection.saveGuts(stream);
    }
    // Root part, version 1, empty string (two zero length words), value 6.
    EXPECT_EQ(out.str().substr(12), std::string("\x01\0\0\0\0\0\0\0\0\0\0\0\x06\0", 14));
    EXPECT_EQ(selection.binaryStoreSize(), 22u);
}

TEST(GPMDVersionInfoTest, IntKeysCompareByValue)
{
    const GIntKey a(5), b(5), c(6);
    // Comparing an object with itself and with a separate equal one covers both identity and
    // value.
    EXPECT_TRUE(a == a);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
}

}  // namespace
