/*
 * Checks who frees a byte block: a borrowed one stays with the caller through setData, clear and
 * destruction, a copy gets bytes of its own, and release gives an owned block back to the caller.
 */
#include "engine/foundation/GBinaryData.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(GBinaryDataTest, ABorrowedBlockIsNeverFreed)
{
    // A stack block: freeing it would be caught by the sanitizer build.
    uint8_t block[3] = {1, 2, 3};
    {
        // The third argument, 0, marks the block as borrowed; 1 in the release test below makes
        // the object the owner.
        GBinaryData data(block, 3, 0, 1);
        EXPECT_FALSE(data.isOwned());
        std::unique_ptr<GBinaryData> copy(static_cast<GBinaryData*>(data.copy()));
        EXPECT_TRUE(copy->isOwned());
        EXPECT_NE(copy->data(), block);
        EXPECT_TRUE(copy->isEquivalent(&data));
        data.setData(nullptr, 0, 0);
        EXPECT_EQ(data.data(), nullptr);
        data.setData(block, 3, 0);
        data.clear();
        EXPECT_EQ(data.length(), 0u);
        data.setData(block, 3, 0);
    }
    EXPECT_EQ(block[2], 3);
}

TEST(GBinaryDataTest, ReleaseHandsTheBytesOver)
{
    auto* bytes = new uint8_t[4] {9, 8, 7, 6};
    uint8_t* taken = nullptr;
    {
        GBinaryData data(bytes, 4, 1, 0);
        taken = data.release();
        EXPECT_EQ(data.data(), nullptr);
        EXPECT_EQ(data.length(), 0u);
    }
    EXPECT_EQ(taken, bytes);
    EXPECT_EQ(taken[3], 6);
    delete[] taken;
}

TEST(GBinaryDataTest, EquivalenceComparesKeysLengthsAndBytes)
{
    uint8_t a[2] = {1, 2};
    uint8_t b[2] = {1, 2};
    uint8_t c[2] = {1, 3};
    GBinaryData first(a, 2, 0, 5);
    EXPECT_TRUE(first.isEquivalent(&first));
    EXPECT_TRUE(GBinaryData(b, 2, 0, 5).isEquivalent(&first));
    EXPECT_FALSE(GBinaryData(c, 2, 0, 5).isEquivalent(&first));
    // The single byte matches the start of first, so the length alone must make the two differ.
    EXPECT_FALSE(GBinaryData(b, 1, 0, 5).isEquivalent(&first));
    EXPECT_FALSE(GBinaryData(b, 2, 0, 6).isEquivalent(&first));
    // The last term is the two data bytes; the rest is fixed overhead.
    EXPECT_EQ(first.binaryStoreSize(), 12u + 12u + 2u);
}

}  // namespace
