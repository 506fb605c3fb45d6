/*
 * Drives an on-disk B-tree through a file manager and checks both the answers of its calls and the
 * exact bytes left in the file. The manager is declared before its tree, so the tree is destroyed
 * first and the file can be read once the enclosing block ends. A tree made without a base
 * location gets a new header; its baseLocation() is what a later session passes to reopen it. The
 * tests that damage or measure the file depend on the block layout pinned by the first one.
 */
#include "platform/rw/RWBTreeOnDisk.h"

#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using kv::test::fileBytes;
using kv::test::leWord;
using kv::test::writeFileBytes;

// Gives lower-case digits without leading zeros, so 0x1a0 becomes "1a0"; eight digits and the
// terminator fit in the 16 characters.
std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

class RWBTreeOnDiskTest : public ::testing::Test {
protected:
    kv::test::TempStateRoot m_root;
    // Initialised from m_root, so it must stay declared after it.
    std::string m_name = (m_root.path() / "tree.dat").string();
};

TEST_F(RWBTreeOnDiskTest, NewTreeHeaderAndOneNodeByteForByte)
{
    {
        RWFileManager manager(m_name.c_str());
        RWBTreeOnDisk tree(manager);
        ASSERT_TRUE(tree.isValid());
        // The header block starts at 280 with a four-byte size word, and locations point past that
        // word.
        EXPECT_EQ(tree.baseLocation(), 284);
        EXPECT_EQ(manager.start(), 284);
        ASSERT_TRUE(tree.insertKeyAndValue("IndexOfRecords", 0x1234));
    }
    const std::string bytes = fileBytes(m_name);
    ASSERT_EQ(bytes.size(), 280u + 44 + 492);
    // The first word is the root's location: 280 + 44 + 4 = 328.
    const std::string header = leWord(328) + leWord(0xFFFFFFFF) + leWord(512) + leWord(1) + leWord(16) + leWord(10) +
        leWord(10) + leWord(0xFFFFFFFF) + leWord(0) + leWord(0);
    EXPECT_EQ(bytes.substr(280, 44), leWord(44) + header);
    // A node holds the key count, 21 child locations, 20 values and 20 keys of 16 bytes: 4 + 84 +
    // 80 + 320 = 488. The size word counts itself, hence 492. Unused children are 0xFFFFFFFF,
    // while unused values and keys are zero.
    std::string node = leWord(492) + leWord(1);
    for (int i = 0; i < 21; ++i)
        node += leWord(0xFFFFFFFF);
    node += leWord(0x1234) + std::string(76, '\0');
    node += std::string("IndexOfRecords\0\0", 16) + std::string(304, '\0');
    EXPECT_EQ(bytes.substr(324), node);
}

TEST_F(RWBTreeOnDiskTest, TextKeysOrderAsStringsNotNumbers)
{
    RWFileManager manager(m_name.c_str());
    RWBTreeOnDisk tree(manager);
    for (uint32_t serial : {2u, 16u, 0x1a0u, 255u})
        ASSERT_TRUE(tree.insertKeyAndValue(hex(serial), serial));
    std::vector<std::string> order;
    ASSERT_TRUE(tree.applyToKeyAndValue([&](const std::string& key, long) { order.push_back(key); }));
    // Numeric order would be 2, 16, 255, 416; compared as text, "10" and "1a0" come before "2".
    EXPECT_EQ(order, (std::vector<std::string> {"10", "1a0", "2", "ff"}));
    // A present key changes nothing.
    EXPECT_FALSE(tree.insertKeyAndValue("10", 99));
    // A refused duplicate is an ordinary answer and must not put the manager in its error state.
    EXPECT_FALSE(manager.Error());
    std::string found;
    long value = 0;
    ASSERT_TRUE(tree.findKeyAndValue("10", found, value));
    EXPECT_EQ(found, "10");
    EXPECT_EQ(value, 16);
    EXPECT_EQ(tree.entries(), 4u);
}

TEST_F(RWBTreeOnDiskTest, ManyKeysInsertedAndRemovedInRandomOrderKeepTheTreeWhole)
{
    std::vector<uint32_t> serials(3000);
    for (uint32_t i = 0; i < serials.size(); ++i)
        serials[i] = i + 1;
    std::mt19937 random(7);
    std::shuffle(serials.begin(), serials.end(), random);
    long base = 0;
    {
        RWFileManager manager(m_name.c_str());
        RWBTreeOnDisk tree(manager);
        base = tree.baseLocation();
        for (uint32_t s : serials)
            ASSERT_TRUE(tree.insertKeyAndValue(hex(s), s));
    }
    RWFileManager manager(m_name.c_str());
    // The saved base selects the existing tree; 10 is the number of cached nodes, 16 the key
    // length, and false selects text keys.
    RWBTreeOnDisk tree(manager, 10, RWBTreeOnDisk::eCreate_Auto, 16, false, base);
    ASSERT_TRUE(tree.isValid()) << manager.failReason();
    EXPECT_EQ(tree.entries(), serials.size());
    std::vector<std::string> keys;
    ASSERT_TRUE(tree.applyToKeyAndValue([&](const std::string& key, long) { keys.push_back(key); }));
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(keys.size(), serials.size());

    std::shuffle(serials.begin(), serials.end(), random);
    for (size_t i = 0; i < serials.size(); ++i) {
        long value = 0;
        ASSERT_TRUE(tree.removeKeyAndValue(hex(serials[i]), value)) << i;
        ASSERT_EQ(value, static_cast<long>(serials[i]));
        // On one removal in 97, the key just removed must be gone and the next in line, still
        // stored, must be found.
        if (i % 97 != 0) continue;
        std::string found;
        EXPECT_FALSE(tree.findKeyAndValue(hex(serials[i]), found, value));
        if (i + 1 < serials.size()) {
            EXPECT_TRUE(tree.findKeyAndValue(hex(serials[i + 1]), found, value));
        }
    }
    EXPECT_EQ(tree.entries(), 0u);
    long value = 0;
    EXPECT_FALSE(tree.removeKeyAndValue("1", value));
    // Every node went back to the file manager: past the header block only
    // free areas and the free list's own extra blocks remain.
    long used = manager.endData() - 324 - 272 * static_cast<long>(manager.freeListBlocks().size() - 1);
    // The 324 bytes taken off are the 280 before the tree plus its 44-byte header block. A node
    // that was never released would leave its 492 bytes in the result.
    for (const auto& area : manager.freeAreas())
        used -= area.size;
    EXPECT_EQ(used, 0);
    EXPECT_FALSE(manager.Error());
}

// Insertions, value changes and removals that split, borrow and merge nodes,
// run on a tree that writes through and on one that defers its writes: after
// the flush both files hold the same bytes, whether the cache holds no node,
// a few or the whole path, and the deferring tree answers from what it holds
// before the flush.
TEST_F(RWBTreeOnDiskTest, DeferredWritesLeaveTheBytesOfWritingThrough)
{
    const std::string deferredName = (m_root.path() / "deferred.dat").string();
    for (const unsigned cachedNodes : {0u, 2u, 10u}) {
        SCOPED_TRACE(cachedNodes);
        // Both files must be absent at the start of a round, or the trees would be built behind
        // blocks from the previous cache size.
        std::filesystem::remove(m_name);
        std::filesystem::remove(deferredName);
        std::mt19937 random(11);
        std::vector<uint32_t> serials(400);
        for (uint32_t i = 0; i < serials.size(); ++i)
            serials[i] = i + 1;
        std::shuffle(serials.begin(), serials.end(), random);
        {
            RWFileManager throughFile(m_name.c_str());
            RWFileManager deferredFile(deferredName.c_str());
            RWBTreeOnDisk through(throughFile, cachedNodes);
            RWBTreeOnDisk deferred(deferredFile, cachedNodes);
            deferred.deferWrites();
            // Applies one change to the two trees in turn; && stops at the first failure, so the
            // deferring tree is not touched if the other refuses.
            const auto both = [&](const auto& change) { return change(through) && change(deferred); };
            for (uint32_t s : serials)
                ASSERT_TRUE(both([&](RWBTreeOnDisk& tree) { return tree.insertKeyAndValue(hex(s), s); }));
            for (size_t i = 0; i < serials.size(); i += 3)
                ASSERT_TRUE(both([&](RWBTreeOnDisk& tree) { return tree.replaceValue(hex(serials[i]), 7); }));
            for (size_t i = 0; i < serials.size(); i += 2) {
                long value = 0;
                ASSERT_TRUE(both([&](RWBTreeOnDisk& tree) { return tree.removeKeyAndValue(hex(serials[i]), value); }));
            }
            std::string found;
            long value = 0;
            // Index 3 got the value 7 in the steps of three and escaped the even-index removals;
            // index 4 was removed. Both answers must be right before flush() runs.
            ASSERT_TRUE(deferred.findKeyAndValue(hex(serials[3]), found, value));
            EXPECT_EQ(value, 7);
            EXPECT_FALSE(deferred.findKeyAndValue(hex(serials[4]), found, value));
            // The tree hands its held nodes to the manager first; flushing only the manager would
            // miss them.
            ASSERT_TRUE(deferred.flush());
            ASSERT_TRUE(throughFile.Flush());
            ASSERT_TRUE(deferredFile.Flush());
            EXPECT_FALSE(deferredFile.Error());
        }
        EXPECT_EQ(fileBytes(deferredName), fileBytes(m_name));
    }
}

TEST_F(RWBTreeOnDiskTest, RawKeysCompareEveryByte)
{
    RWFileManager manager(m_name.c_str());
    RWBTreeOnDisk tree(manager, 10, RWBTreeOnDisk::eCreate_Auto, 48, true);
    // The explicit length keeps the bytes after the zero; read as C strings, both keys would be
    // just "a".
    const std::string a("a\0b", 3);
    const std::string b("a\0c", 3);
    ASSERT_TRUE(tree.insertKeyAndValue(a, 1));
    ASSERT_TRUE(tree.insertKeyAndValue(b, 2));
    std::string found;
    long value = 0;
    ASSERT_TRUE(tree.findKeyAndValue(b, found, value));
    EXPECT_EQ(value, 2);
    EXPECT_EQ(found.size(), 48u);
    EXPECT_EQ(found.substr(0, 3), b);
    // The node layout with longer keys: 4 + 84 + 80 + 20 * 48 = 1128.
    EXPECT_EQ(RWBTreeOnDisk::nodeSize(48, 10), 1128u);
}

TEST_F(RWBTreeOnDiskTest, HeaderOfAnotherShapeOrDamagedNodesAreRefused)
{
    long base = 0;
    {
        RWFileManager manager(m_name.c_str());
        RWBTreeOnDisk tree(manager);
        base = tree.baseLocation();
        ASSERT_TRUE(tree.insertKeyAndValue("a", 1));
    }
    {
        RWFileManager manager(m_name.c_str());
        // The file holds 16-byte text keys, so asking for 48-byte raw keys at the same base must
        // fail on opening.
        RWBTreeOnDisk tree(manager, 10, RWBTreeOnDisk::eCreate_Auto, 48, true, base);
        EXPECT_FALSE(tree.isValid());
        EXPECT_TRUE(manager.Error());
    }
    const std::string good = fileBytes(m_name);
    // Offsets are into the file: 284 is the header's root word, 328 the node's key count and 332
    // its first child. A count of 21 exceeds the 20 key slots, and child 328 points the node at
    // itself.
    const struct {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"key count zero", 328, 0},
        {"key count past the order", 328, 21},
        {"child naming its own node", 332, 328},
        {"root outside the data", 284, 100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        bytes.replace(c.at, 4, leWord(c.value));
        writeFileBytes(m_name, bytes);
        RWFileManager manager(m_name.c_str());
        RWBTreeOnDisk tree(manager, 10, RWBTreeOnDisk::eCreate_Auto, 16, false, base);
        std::string found;
        long value = 0;
        EXPECT_FALSE(tree.findKeyAndValue("a", found, value));
        EXPECT_FALSE(tree.insertKeyAndValue("b", 2));
        EXPECT_TRUE(manager.Error());
    }
}

}  // namespace
