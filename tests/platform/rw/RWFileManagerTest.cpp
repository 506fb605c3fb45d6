/*
 * Pins down the on-disk layout and the allocation rules of RWFileManager by running it on a
 * temporary file and comparing raw bytes. As read back here, a file starts with three words (first
 * block, end of data, size of a free-list block), and the first free-list block follows at offset
 * 12. Tests allocate and free through the manager, then flush or destroy it before reading the
 * file. Offsets handed out lie four bytes past a block's start, where its size word sits, so the
 * expectations switch between a and a - 4.
 */
#include "platform/rw/RWFileManager.h"

#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using kv::test::fileBytes;
using kv::test::leWord;
using kv::test::writeFileBytes;

uint32_t wordAt(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

class RWFileManagerTest : public ::testing::Test {
protected:
    kv::test::TempStateRoot m_root;
    std::string m_name = (m_root.path() / "blocks.dat").string();
};

TEST_F(RWFileManagerTest, NewFileIsHeaderAndOneFreeListBlockNamingItself)
{
    {
        RWFileManager manager(m_name.c_str());
        ASSERT_FALSE(manager.Error());
        EXPECT_EQ(manager.start(), RWFileManager::kNil);
        EXPECT_EQ(manager.endData(), 280);
    }
    // The free-list block is a 4-byte magic, 256 bytes for 32 offsets and 32 sizes, the count and
    // the next link, 268 bytes in all. After the 12-byte header that puts the end of data at 280.
    // The link holds 12, the block's own offset, as there is no other block to name.
    std::string expected = leWord(0xFFFFFFFF) + leWord(280) + leWord(268);
    expected += std::string("\x35\x12\x00\x00", 4) + std::string(256, '\0') + leWord(0) + leWord(12);
    EXPECT_EQ(fileBytes(m_name), expected);
}

TEST_F(RWFileManagerTest, BlocksCarryTheirRoundedSizeBeforeTheHandedOutOffset)
{
    RWFileManager manager(m_name.c_str());
    // A request is rounded up to a multiple of four and gets a 4-byte size word: 40 takes 44 bytes
    // from 280, 1 takes 8 from 324, and 0 takes just the word at 332.
    EXPECT_EQ(manager.allocate(40), 284);
    EXPECT_EQ(manager.allocate(1), 328);
    EXPECT_EQ(manager.allocate(0), 336);
    EXPECT_EQ(manager.start(), 284);
    EXPECT_EQ(manager.endData(), 336);
    ASSERT_TRUE(manager.Flush());
    const std::string bytes = fileBytes(m_name);
    EXPECT_EQ(wordAt(bytes, 0), 284u);
    EXPECT_EQ(wordAt(bytes, 4), 336u);
    EXPECT_EQ(wordAt(bytes, 280), 44u);
    EXPECT_EQ(wordAt(bytes, 324), 8u);
    EXPECT_EQ(wordAt(bytes, 332), 4u);
}

// The header and the free list go out with a flush, an update's commit or
// the manager's end, not with each block; an erased file gets none of them.
TEST_F(RWFileManagerTest, TheHeaderFollowsTheBlocksAtFlushAndNotIntoAnErasedFile)
{
    RWFileManager manager(m_name.c_str());
    const auto a = manager.allocate(40);
    (void)manager.allocate(40);
    // The second block keeps a from being the last one; freeing the last block would lower the end
    // of data instead of adding a free area.
    ASSERT_TRUE(manager.deallocate(a));
    ASSERT_TRUE(manager.Flush());
    const std::string bytes = fileBytes(m_name);
    EXPECT_EQ(wordAt(bytes, 4), static_cast<uint32_t>(manager.endData()));
    EXPECT_EQ(wordAt(bytes, 12 + 4), static_cast<uint32_t>(a - 4));
    EXPECT_EQ(wordAt(bytes, 12 + 4 + 4 * 64), 1u);

    (void)manager.allocate(8);
    ASSERT_TRUE(manager.Erase());
    ASSERT_TRUE(manager.Flush());
    EXPECT_EQ(fileBytes(m_name), "");
}

// A block appended right after a short write follows the rounding of the
// block before (written as zeros, as the file reads there anyway); a block
// taken from a free area leaves the bytes before it as they were.
TEST_F(RWFileManagerTest, BlocksLeaveTheRoundingBeforeThemAsItWas)
{
    RWFileManager manager(m_name.c_str());
    const auto a = manager.allocate(5);
    ASSERT_TRUE(manager.SeekTo(a) && manager.Write("abcde", 5));
    // 5 bytes round up to 8, and b's size word follows, so b is a + 12. The write after this has
    // no seek and relies on allocate leaving the file positioned at the new block.
    const auto b = manager.allocate(4);
    EXPECT_EQ(b, a + 12);
    ASSERT_TRUE(manager.Write("wxyz", 4));

    const auto x = manager.allocate(8);
    ASSERT_TRUE(manager.SeekTo(x) && manager.Write("XXXXXXXX", 8));
    const auto y = manager.allocate(8);
    (void)manager.allocate(4);
    ASSERT_TRUE(manager.deallocate(y));
    // Overwrites five of x's eight bytes, so the old XXX must survive when y is taken again; zeros
    // written there, as before an appended block, would destroy data.
    ASSERT_TRUE(manager.SeekTo(x) && manager.Write("12345", 5));
    EXPECT_EQ(manager.allocate(8), y);
    ASSERT_TRUE(manager.Flush());

    const std::string bytes = fileBytes(m_name);
    EXPECT_EQ(bytes.substr(a, 12), std::string("abcde\0\0\0", 8) + leWord(8));
    EXPECT_EQ(bytes.substr(b, 4), "wxyz");
    EXPECT_EQ(bytes.substr(x, 12), "12345XXX" + leWord(12));
}

TEST_F(RWFileManagerTest, FreedBlocksAreReusedFirstFitSplitOnlyWhenMoreThanSevenBytesRemain)
{
    RWFileManager manager(m_name.c_str());
    const auto a = manager.allocate(60);  // 64 bytes
    const auto b = manager.allocate(60);
    const auto c = manager.allocate(4);
    ASSERT_TRUE(manager.deallocate(a));
    // 64 - 56 = 8 bytes remain: split.
    EXPECT_EQ(manager.allocate(52), a);
    ASSERT_EQ(manager.freeAreas().size(), 1u);
    EXPECT_EQ(manager.freeAreas()[0].offset, a - 4 + 56);
    EXPECT_EQ(manager.freeAreas()[0].size, 8u);
    ASSERT_TRUE(manager.deallocate(b));
    // b's 64 bytes merge with the 8 before them; 72 - 68 leaves 4: taken whole.
    ASSERT_EQ(manager.freeAreas().size(), 1u);
    EXPECT_EQ(manager.freeAreas()[0].size, 72u);
    // 64 bytes need 68 with the size word. The 4 left over are too few for a split, so the block
    // keeps all 72 and its capacity is 72 - 4 = 68.
    const auto d = manager.allocate(64);
    EXPECT_EQ(d, a + 56);
    EXPECT_TRUE(manager.freeAreas().empty());
    RWspace capacity = 0;
    ASSERT_TRUE(manager.blockCapacity(d, capacity));
    EXPECT_EQ(capacity, 68u);
    // Freeing the last block shrinks the end of data.
    const auto end = manager.endData();
    ASSERT_TRUE(manager.deallocate(c));
    EXPECT_EQ(manager.endData(), end - 8);
}

TEST_F(RWFileManagerTest, FreeListGrowsPastThirtyTwoAreasAndReadsBack)
{
    std::vector<RWFileManager::RWoffset> blocks;
    {
        RWFileManager manager(m_name.c_str());
        for (int i = 0; i < 90; ++i)
            blocks.push_back(manager.allocate(8));
        // Freeing every second block leaves a used one between the areas, so none merge, and block
        // 89 stays in use, so the end of data does not move. 45 areas exceed the 32 slots of one
        // free-list block.
        for (size_t i = 0; i < blocks.size(); i += 2)
            ASSERT_TRUE(manager.deallocate(blocks[i]));
        EXPECT_EQ(manager.freeAreas().size(), 45u);
        ASSERT_FALSE(manager.Error());
    }
    RWFileManager again(m_name.c_str());
    ASSERT_FALSE(again.Error()) << again.failReason();
    ASSERT_EQ(again.freeAreas().size(), 45u);
    for (size_t i = 0; i < 45; ++i)
        EXPECT_EQ(again.freeAreas()[i].offset, blocks[2 * i] - 4);
    EXPECT_EQ(again.allocate(8), blocks[0]);
}

TEST_F(RWFileManagerTest, BadOffsetsAndDoubleFreesAreRefused)
{
    RWFileManager manager(m_name.c_str());
    const auto a = manager.allocate(8);
    const auto b = manager.allocate(8);
    ASSERT_TRUE(manager.deallocate(a));
    EXPECT_FALSE(manager.deallocate(a));
    EXPECT_TRUE(manager.Error());
    manager.ClearErr();
    // 12 is where the free-list block itself begins: inside the file, but not a block that was
    // handed out.
    EXPECT_FALSE(manager.deallocate(12));
    manager.ClearErr();
    EXPECT_FALSE(manager.deallocate(b + 4000));
}

TEST_F(RWFileManagerTest, OlderNinetyTwoByteFreeListIsAccepted)
{
    // This block has room for 10 areas: magic 4, offsets 40, sizes 40, count 4 and link 4 make 92
    // bytes, from 12 to 104. Its one area is the 12-byte block at 104, ending at 116.
    std::string bytes = leWord(0xFFFFFFFF) + leWord(104 + 12) + leWord(92);
    bytes += std::string("\x34\x12\x00\x00", 4) + leWord(104);
    bytes += std::string(36, '\0') + leWord(12) + std::string(36, '\0') + leWord(1) + leWord(12);
    bytes += leWord(12) + std::string(8, '\0');
    writeFileBytes(m_name, bytes);
    RWFileManager manager(m_name.c_str());
    ASSERT_FALSE(manager.Error()) << manager.failReason();
    ASSERT_EQ(manager.freeAreas().size(), 1u);
    EXPECT_EQ(manager.allocate(4), 108);
}

TEST_F(RWFileManagerTest, DamagedHeadersAreRefused)
{
    std::string good;
    {
        RWFileManager manager(m_name.c_str());
        const auto a = manager.allocate(16);
        const auto b = manager.allocate(16);
        ASSERT_TRUE(manager.SeekTo(b) && manager.Write("sixteen bytes...", 16));
        ASSERT_TRUE(manager.deallocate(a));
    }
    good = fileBytes(m_name);
    {
        RWFileManager manager(m_name.c_str(), "rb");
        ASSERT_FALSE(manager.Error()) << manager.failReason();
    }
    // Each case overwrites one word of the good file, for example with 33 areas where a block has
    // 32 slots, an area at 4 inside the header, or an end of data far beyond the file's 320 bytes.
    const struct {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"block size", 8, 100},
        {"magic", 12, 0x1236},
        {"count", 12 + 260, 33},
        {"area offset", 12 + 4, 4},
        {"area size", 12 + 132, 4000},
        {"end of data", 4, 100000},
        {"start", 0, 8},
        {"next link", 12 + 264, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        bytes.replace(c.at, 4, leWord(c.value));
        writeFileBytes(m_name, bytes);
        RWFileManager manager(m_name.c_str());
        EXPECT_TRUE(manager.Error());
        EXPECT_EQ(manager.allocate(4), RWFileManager::kNil);
    }
    // Tries lengths 1 to 316 of the 320 bytes, so each cut loses at least a whole word. A refused
    // file must also keep its length.
    for (size_t length = 1; length + 3 < good.size(); ++length) {
        SCOPED_TRACE(length);
        writeFileBytes(m_name, good.substr(0, length));
        RWFileManager manager(m_name.c_str());
        EXPECT_TRUE(manager.Error());
        EXPECT_EQ(fileBytes(m_name).size(), length);
    }
}

}  // namespace
