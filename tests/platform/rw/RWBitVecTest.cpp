/*
 * Checks a bit vector through its packed bytes as well as its bit calls, covering bit order,
 * resizing, equality and index limits.
 */
#include "platform/rw/RWBitVec.h"

#include "platform/rw/RWBoundsErr.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> bitBytes(const RWBitVec& bits)
{
    return std::vector<uint8_t>(bits.data(), bits.data() + bits.nbytes());
}

TEST(RWBitVecTest, BitsAreLeastSignificantFirst)
{
    const struct {
        std::size_t length;
        std::vector<std::size_t> set;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0, {}, {}},
        {8, {0}, {0x01}},
        {8, {7}, {0x80}},
        {10, {3, 9}, {0x08, 0x02}},
        {16, {0, 8, 15}, {0x01, 0x81}},
    };
    // Bit i lives in byte i / 8 under the mask 1 << (i % 8), so bit 9 of a 10-bit vector shows as
    // 0x02 in the second byte.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        RWBitVec bits(c.length);
        for (std::size_t b : c.set) {
            bits.setBit(b);
        }
        EXPECT_EQ(bitBytes(bits), c.bytes);
        EXPECT_EQ(bits.sum(), c.set.size());
        EXPECT_EQ(RWBitVec(c.bytes.data(), c.length), bits);
    }
}

TEST(RWBitVecTest, ResizeKeepsBitsAndClearsNewOnes)
{
    RWBitVec bits(4, true);
    // Filling with true sets just the four bits within the length; the rest of the byte stays
    // zero.
    EXPECT_EQ(bitBytes(bits), std::vector<uint8_t> {0x0F});
    bits.resize(10);
    EXPECT_EQ(bits.length(), 10u);
    EXPECT_EQ(bits.sum(), 4u);
    EXPECT_FALSE(bits.testBit(9));
    bits.setBit(9);
    bits.resize(3);  // shrinking drops bits past the new length for good
    bits.resize(10);
    EXPECT_EQ(bits.sum(), 3u);
    EXPECT_FALSE(bits.testBit(9));
}

TEST(RWBitVecTest, EqualityNeedsTheSameLengthAndBits)
{
    RWBitVec a(10);
    RWBitVec b(10);
    a.setBit(3);
    EXPECT_FALSE(a.isEqual(b));
    b = a;
    EXPECT_TRUE(a.isEqual(b));
    b.clearBit(3);
    EXPECT_FALSE(a.isEqual(b));
    // Both are all zero and occupy two bytes, so the length alone makes them differ.
    EXPECT_FALSE(RWBitVec(9).isEqual(RWBitVec(10)));
}

TEST(RWBitVecTest, IndexBeyondTheLengthRaisesTheBoundsError)
{
    RWBitVec bits(4);
    // Valid indexes run from 0 to 3; the length itself is already out of range.
    EXPECT_THROW(bits.setBit(4), RWBoundsErr);
    EXPECT_THROW((void)bits.testBit(100), RWBoundsErr);
}

}  // namespace
