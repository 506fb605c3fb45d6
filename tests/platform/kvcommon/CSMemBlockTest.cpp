/*
 * Checks that a memory block comes zeroed and can be locked only while allocated, and that the
 * Novell calls answer 0 where no client is installed.
 */
#include "platform/kvcommon/CSMemBlock.h"
#include "platform/kvcommon/CSNovellLib.h"

#include <gtest/gtest.h>

TEST(CSMemBlockTest, AllocatesZeroedBlocksAndFreesThem)
{
    CSMemBlock block;
    EXPECT_EQ(block.Lock(), nullptr);
    ASSERT_EQ(block.Allocate(16, 0, nullptr, 0), 0);
    auto* bytes = static_cast<uint8_t*>(block.Lock());
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bytes[i], 0);
    block.Unlock();
    block.Free();
    EXPECT_EQ(block.Lock(), nullptr);
    // Allocate returns 0 for success, so a request for no bytes is an error.
    EXPECT_NE(block.Allocate(0, 0, nullptr, 0), 0);
}

TEST(CSNovellLibTest, TheNovellClientIsNotInstalled)
{
    CSNovellLib novell;
    EXPECT_EQ(novell.InitNovell(), 0);
    EXPECT_EQ(novell.IsNovellQueue("NW_QUEUE"), 0);
}
