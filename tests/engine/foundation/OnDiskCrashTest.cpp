/*
 * Checks that an on-disk composite survives a writer killed at arbitrary moments, rebuilds a lost
 * index, leaves the file alone when nothing changed, and refuses a file already open elsewhere. A
 * session opens the file, stores and extracts records, and commits by closing. The helpers give
 * each record a value that follows from its key, so the whole content expected of a file can be
 * computed from the highest key stored. Several tests limit a composite's scope with a block,
 * because the file must be closed before it is looked at again.
 */
#include "engine/foundation/GPersistableLong.h"
#include "engine/foundation/MNullIterator.h"
#include "engine/foundation/MPersistentCompositeOnDisk.h"
#include "engine/foundation/MPersistentCompositeOnDiskImp.h"
#include "platform/rw/RWBTreeOnDisk.h"
#include "platform/rw/RWFileManager.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

MHandle<MPersistentObject> onDiskNumber(int32_t key)
{
    // The value is seven times the key, so a record can be checked knowing only its key.
    auto* object = new GPersistableLong(key * 7);
    object->setKey(key);
    return MHandle<MPersistentObject>(object);
}

// Every record's key and value, read through the record iterator.
std::map<int32_t, int32_t> onDiskContents(MPersistentCompositeOnDisk& disk)
{
    std::map<int32_t, int32_t> contents;
    const uint32_t count = disk.entries();
    std::unique_ptr<MIterator> it(disk.newIterator());
    auto* records = static_cast<MNullIterator*>(it.get());
    // The loop stops at the entry count or at the iterator's end, whichever comes first, so a file
    // where they disagree yields too few records instead of a runaway loop.
    for (uint32_t i = 0; i < count && ++*records; ++i) {
        const MHandle<MPersistentObject> object = records->handle();
        const auto* number = dynamic_cast<const GPersistableLong*>(object.get());
        // An unreadable or foreign record is left out, and the comparison with the expected map
        // then fails.
        if (number != nullptr) contents[number->key()] = number->value();
    }
    return contents;
}

// What a file holds once every session up to the one that stored key
// top - 1 has closed: a session storing keys [a, b) also extracts the keys
// of [a - 20, b - 20) that are multiples of 3.
std::map<int32_t, int32_t> onDiskExpected(int32_t top)
{
    std::map<int32_t, int32_t> expected;
    // With top = 30 the multiples of 3 below 10 are gone, that is 0, 3, 6 and 9, while 12 to 27
    // are still there. Session ranges join without gaps, so the extractions have covered
    // everything below top - 20.
    for (int32_t key = 0; key < top; ++key)
        if (key % 3 != 0 || key >= top - 20) expected[key] = key * 7;
    return expected;
}

class OnDiskCrashTest : public ::testing::Test {
protected:
    RWWString file() const { return RWWString(path().c_str(), RWWString::ascii); }
    std::string path() const { return (m_root.path() / "pages.dsk").string(); }
    kv::test::TempStateRoot m_root;
};

TEST_F(OnDiskCrashTest, WriterKilledAnywhereLeavesEveryCommittedRecordReachable)
{
    std::mt19937 random(7);
    // The file is kept between rounds, so each round continues from what survived the kill before
    // it.
    int32_t top = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const int32_t start = top;
        const uint32_t seed = random();
        // The writer's variables live in the child process, so only the reported numbers come
        // back. Each later report follows a close without error and names the first key not yet
        // stored.
        const std::vector<uint32_t> closed = kv::test::runUntilKilled(
            [&](const kv::test::Reporter& report) {
                std::mt19937 sessions(seed);
                for (int32_t next = start;;) {
                    MPersistentCompositeOnDisk disk(file(), 0, 0);
                    // Once the first open is through, the kill draws near.
                    if (next == start) report(static_cast<uint32_t>(start));
                    if (disk.error() != 0) return;
                    // A session stores one to six keys, so its end is not at a fixed distance from
                    // its start.
                    const int32_t end = next + 1 + static_cast<int32_t>(sessions() % 6);
                    for (int32_t key = next; key < end; ++key)
                        disk.storeHandle(onDiskNumber(key));
                    // Extraction trails storage by 20 keys. A session storing 24 to 26 looks at 4
                    // to 6 and extracts only 6; in the first sessions the range is negative and
                    // nothing is taken.
                    for (int32_t key = next - 20; key < end - 20; ++key)
                        if (key >= 0 && key % 3 == 0) (void)disk.extractByKey(key);
                    disk.close();
                    if (disk.error() != 0) return;
                    next = end;
                    report(static_cast<uint32_t>(next));
                }
            },
            std::chrono::microseconds(random() % 10000), 1 + random() % 4);

        MPersistentCompositeOnDisk disk(file(), 0, 0);
        ASSERT_EQ(disk.error(), 0);
        const std::map<int32_t, int32_t> contents = onDiskContents(disk);
        // The last key of a session is stored but not extracted by that session, so the highest
        // key found plus one is the end of the last committed session.
        top = contents.empty() ? 0 : contents.rbegin()->first + 1;
        // A session that closed before the kill but had not told yet counts.
        if (!closed.empty()) {
            EXPECT_GE(top, static_cast<int32_t>(closed.back()));
        }
        EXPECT_GE(top, start);
        // Comparing the whole map also catches a half-committed session, such as new keys present
        // without the extractions that belong to them.
        EXPECT_EQ(contents, onDiskExpected(top));
        EXPECT_EQ(disk.error(), 0);
    }
    // If no writer ever got as far as a commit, the checks above would pass on an empty file; this
    // rules that out.
    EXPECT_GT(top, 0);
}

TEST_F(OnDiskCrashTest, FileWithoutAnIndexGetsOneRebuiltFromTheKeys)
{
    {
        MPersistentCompositeOnDisk disk(file(), 0, 0);
        for (int32_t key = 1; key <= 30; ++key)
            disk.storeHandle(onDiskNumber(key));
    }
    // What a writer that died while the file was open used to leave: the
    // index's key and block gone.
    {
        RWFileManager manager(path().c_str());
        RWBTreeOnDisk tree(manager, 10, RWBTreeOnDisk::eCreate_Auto, 16, false, manager.start(), 10, 10);
        long offset = 0;
        // The tree entry holds the offset of the index block, so it must be read out as the entry
        // is removed, before the block can be freed.
        ASSERT_TRUE(tree.removeKeyAndValue("IndexOfRecords", offset));
        ASSERT_TRUE(manager.deallocate(offset));
        ASSERT_TRUE(manager.Flush());
    }
    std::map<int32_t, int32_t> expected;
    for (int32_t key = 1; key <= 30; ++key)
        expected[key] = key * 7;
    {
        MPersistentCompositeOnDisk disk(file(), 0, 0);
        ASSERT_EQ(disk.error(), 0);
        EXPECT_EQ(onDiskContents(disk), expected);
        // The rebuilt index must support changes too. The open after this block shows that the
        // extraction was saved along with it.
        EXPECT_EQ(disk.extractByKey(30)->key(), 30);
        expected.erase(30);
    }
    MPersistentCompositeOnDisk disk(file(), 0, 0);
    EXPECT_EQ(onDiskContents(disk), expected);
    EXPECT_EQ(disk.error(), 0);
}

TEST_F(OnDiskCrashTest, IndexIsReplacedAtCloseOnlyWhenItChanged)
{
    {
        MPersistentCompositeOnDisk disk(file(), 0, 0);
        for (int32_t key = 1; key <= 3; ++key)
            disk.storeHandle(onDiskNumber(key));
    }
    const std::string closed = kv::test::fileBytes(path());
    {
        MPersistentCompositeOnDisk disk(file(), 0, 0);
        EXPECT_EQ(disk.entries(), 3u);
    }
    // Opening and reading must leave the file identical byte for byte, which a rewritten index
    // could upset.
    EXPECT_EQ(kv::test::fileBytes(path()), closed);
    {
        MPersistentCompositeOnDisk disk(file(), 0, 0);
        EXPECT_FALSE(disk.extractByKey(2).isNil());
    }
    MPersistentCompositeOnDisk disk(file(), 0, 0);
    EXPECT_EQ(onDiskContents(disk), (std::map<int32_t, int32_t> {{1, 7}, {3, 21}}));
    std::vector<std::string> keys;
    ASSERT_TRUE(
        disk.implementation()->bTree()->applyToKeyAndValue([&](const std::string& key, long) { keys.push_back(key); }));
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "IndexOfRecords"), 1);
    // Two records and one index make three keys; an index added beside the old one would make
    // four.
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_EQ(disk.error(), 0);
}

TEST_F(OnDiskCrashTest, FileOpenInAnotherProcessIsRefused)
{
    MPersistentCompositeOnDisk disk(file(), 0, 0);
    disk.storeHandle(onDiskNumber(1));
    // The child inherits this process's list of open files, so it opens the
    // file by an implementation of its own, as another program would.
    EXPECT_TRUE(kv::test::runInChild([&] {
        MPersistentCompositeOnDiskImp other(RWCString(path().c_str()), 0);
        return other.error() == 1 && !other.isOpen();
    }));
    // The refused open must not disturb the session that holds the file.
    EXPECT_EQ(disk.error(), 0);
}

}  // namespace
