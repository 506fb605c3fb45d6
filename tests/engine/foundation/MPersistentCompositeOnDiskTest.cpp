/*
 * Tests a composite whose objects live in one file, from the exact bytes up to locking between
 * threads. A stored object goes into a B-tree under its serial number, while an in-memory index of
 * records mirrors the nesting and answers searches by key; closing writes that index and reopening
 * reads it back. Instances opened on the same path share one implementation. Detecting leaves an
 * object stored, extracting removes it. The second constructor argument, when 1, marks the file as
 * temporary.
 */
#include "engine/foundation/MPersistentCompositeOnDisk.h"

#include "engine/foundation/GCriticalSection.h"
#include "engine/foundation/GPersistableLong.h"
#include "engine/foundation/GRecordComposite.h"
#include "engine/foundation/GRecordProxy.h"
#include "engine/foundation/MOnDiskIterator.h"
#include "engine/foundation/MPersistentComposite.h"
#include "engine/foundation/MPersistentCompositeOnDiskImp.h"
#include "platform/rw/RWBTreeOnDisk.h"
#include "tests/engine/foundation/ProbeObject.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using kv::test::fileBytes;
using kv::test::leWord;
using kv::test::writeFileBytes;

// The returned handle is the new object's only holder, so an unused result frees it.
MHandle<MPersistentObject> number(int32_t key, int32_t value)
{
    auto* object = new GPersistableLong(value);
    object->setKey(key);
    return MHandle<MPersistentObject>(object);
}

int32_t valueOf(const MHandle<MPersistentObject>& handle)
{
    // A nil handle and an object of another class both give -999, a value no test stores, so a
    // failed lookup shows as a mismatch instead of a crash.
    const auto* number = dynamic_cast<const GPersistableLong*>(handle.get());
    return number ? number->value() : -999;
}

// Collects the keys in the order in which the B-tree visits them, which lets a test check the
// sorting as well as the contents.
std::vector<std::string> treeKeys(MPersistentCompositeOnDisk& disk)
{
    std::vector<std::string> keys;
    EXPECT_TRUE(
        disk.implementation()->bTree()->applyToKeyAndValue([&](const std::string& key, long) { keys.push_back(key); }));
    return keys;
}

class MPersistentCompositeOnDiskTest : public ::testing::Test {
protected:
    RWWString wide(const std::string& name) const { return RWWString(path(name).c_str(), RWWString::ascii); }
    std::string path(const std::string& name) const { return (m_root.path() / name).string(); }

    // The fixture outlives the locals of a test body, so disks opened there are closed before this
    // root is destroyed.
    kv::test::TempStateRoot m_root;
};

TEST_F(MPersistentCompositeOnDiskTest, EmptyCompositeClosedIsHeaderIndexAndOneNodeByteForByte)
{
    {
        // The braces close the file, which writes the index, before its bytes are read.
        MPersistentCompositeOnDisk disk(wide("empty.dsk"), 0, 0);
    }
    const std::string bytes = fileBytes(path("empty.dsk"));
    // Blocks start with their own length and are addressed just past that word. The header takes
    // 280 bytes, so the B-tree header is found at 284, the index at 280 + 44 + 4 = 328 and the
    // root node at 324 + 32 + 4 = 360. The node's 492 bytes end at 356 + 492 = 848, the file size
    // in the second word. Strings with zero bytes need the explicit lengths, or they would stop at
    // the first zero.
    std::string expected = leWord(284) + leWord(848) + leWord(268) + std::string("\x35\x12\x00\x00", 4) +
        std::string(256, '\0') + leWord(0) + leWord(12);
    // B-tree header: root, -1, format, one entry, key length, half order,
    // minimum fill, -1, a word not interpreted, text keys.
    expected += leWord(44) + leWord(360) + leWord(0xFFFFFFFF) + leWord(512) + leWord(1) + leWord(16) + leWord(10) +
        leWord(10) + leWord(0xFFFFFFFF) + leWord(0) + leWord(0);
    // The index: an empty record composite in the file framing.
    expected += leWord(32) + leWord(0x8888) + std::string("\x11\x03", 2) + leWord(1) + std::string("\0\0", 2) +
        leWord(0) + leWord(0) + leWord(1) + leWord(0);
    // With a half order of 10 a node has 21 child links, set to -1 here, then 20 values and 20
    // keys of 16 bytes. The values fill 4 + 76 = 80 bytes and the keys 16 + 304 = 320. Its single
    // entry maps the index name to offset 328.
    std::string node = leWord(492) + leWord(1);
    for (int i = 0; i < 21; ++i)
        node += leWord(0xFFFFFFFF);
    node += leWord(328) + std::string(76, '\0') + std::string("IndexOfRecords\0\0", 16) + std::string(304, '\0');
    expected += node;
    ASSERT_EQ(bytes.size(), expected.size());
    EXPECT_EQ(bytes, expected);

    // Reopened and closed again unchanged, the file is the same.
    {
        MPersistentCompositeOnDisk disk(wide("empty.dsk"), 0, 0);
    }
    EXPECT_EQ(fileBytes(path("empty.dsk")), expected);
}

TEST_F(MPersistentCompositeOnDiskTest, SerialNumbersAreHexadecimalKeysInStringOrder)
{
    MPersistentCompositeOnDisk disk(wide("keys.dsk"), 1, 0);
    for (uint32_t serial : {16u, 2u, 0x1a0u}) {
        MHandle<MPersistentObject> object = number(1, 1);
        object->setSerialNumber(serial);
        disk.storeHandle(object);
    }
    // The serials 16, 2 and 0x1a0 become "10", "2" and "1a0", without padding. As strings "1a0"
    // sorts before "2", although its number is larger.
    EXPECT_EQ(treeKeys(disk), (std::vector<std::string> {"10", "1a0", "2"}));
    GRecord record;
    record.serialNumber() = 0x1a0;
    EXPECT_EQ(record.bTreeKey(), "1a0");
}

TEST_F(MPersistentCompositeOnDiskTest, IndexIsWrittenAtCloseAndReadAtReopen)
{
    {
        MPersistentCompositeOnDisk disk(wide("index.dsk"), 0, 0);
        disk.storeHandle(number(5, 50));
        disk.storeHandle(number(6, 60));
        EXPECT_EQ(disk.entries(), 2u);
    }
    MPersistentCompositeOnDisk disk(wide("index.dsk"), 0, 0);
    EXPECT_EQ(disk.entries(), 2u);
    // The stored index stays in place while the file is open.
    const std::vector<std::string> keys = treeKeys(disk);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "IndexOfRecords"), 1);
    // Two stored objects plus the index entry.
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_EQ(valueOf(disk.detectByKey(6)), 60);
    EXPECT_EQ(valueOf(disk.extractByKey(5)), 50);
    // The first extraction removed the record, so the same key now finds nothing.
    EXPECT_TRUE(disk.extractByKey(5).isNil());
    EXPECT_EQ(disk.entries(), 1u);
    EXPECT_EQ(disk.error(), 0);
}

TEST_F(MPersistentCompositeOnDiskTest, SharedFileStaysOpenAndTemporaryFileGoesWithItsLastHolder)
{
    auto first = std::make_unique<MPersistentCompositeOnDisk>(wide("shared.dsk"), 1, 0);
    MPersistentCompositeOnDisk second(wide("shared.dsk"), 0, 0);
    // Opening the same path twice yields one implementation, so both holders see the same index
    // and B-tree.
    EXPECT_EQ(first->implementation(), second.implementation());
    first->storeHandle(number(1, 10));
    // The temporary holder goes while the other still writes: the file stays.
    first.reset();
    EXPECT_TRUE(std::filesystem::exists(path("shared.dsk")));
    second.storeHandle(number(2, 20));
    EXPECT_EQ(second.entries(), 2u);
    EXPECT_EQ(valueOf(second.detectByKey(1)), 10);
    // This holder was opened with 0, yet the file goes: the temporary mark set by the first holder
    // belongs to the shared implementation and takes effect when the last holder closes.
    second.close();
    EXPECT_FALSE(std::filesystem::exists(path("shared.dsk")));

    {
        MPersistentCompositeOnDisk kept(wide("kept.dsk"), 0, 0);
    }
    EXPECT_TRUE(std::filesystem::exists(path("kept.dsk")));
}

TEST_F(MPersistentCompositeOnDiskTest, NestedCompositesKeepRecordsBelowTheirParent)
{
    MPersistentCompositeOnDisk disk(wide("nested.dsk"), 1, 0);
    MHandle<MPersistentObject> outer(new MPersistentComposite(100));
    auto* inner = new MPersistentComposite(200);
    outer->insert(inner);
    // The handle from number ends with this statement, so the composite must hold its own
    // reference by then.
    inner->insert(number(1, 10).get());
    inner->insert(number(2, 20).get());
    inner->insert(number(3, 30).get());
    disk.storeHandle(outer);
    disk.storeHandle(number(4, 40));

    auto imp = disk.implementation();
    EXPECT_EQ(imp->index().entries(), 2u);
    // Only the leaves 1, 2, 3 and 4 are counted. The outer and inner composites have records but
    // add nothing, and the line above sees just the two top-level records.
    EXPECT_EQ(imp->index().recordCount(), 4u);
    EXPECT_EQ(disk.entries(), 4u);

    // Extracting a leaf takes its record out of the inner composite's record.
    EXPECT_EQ(valueOf(disk.extractByKey(1)), 10);
    // Walks from the first top-level record, the outer composite, to its only child. The reference
    // points into the live index, so the later checks see changes made by extracting and
    // replacing.
    const auto& innerRecord = static_cast<const GRecordComposite&>(
        *static_cast<const GRecordComposite&>(*imp->index().children()[0]).children()[0]);
    EXPECT_EQ(innerRecord.entries(), 2u);

    // Replacing a leaf puts the new record in its place, not at the top.
    GPersistableLong replacement(99);
    replacement.setKey(3);
    EXPECT_EQ(disk.replaceStoredByKey(3, &replacement), 1);
    EXPECT_EQ(imp->index().entries(), 2u);
    // With leaf 1 gone the inner record holds 2 and 3, so key 3 sits at position 1.
    EXPECT_EQ(innerRecord.children()[1]->key(), 3);
    EXPECT_EQ(valueOf(disk.detectByKey(3)), 99);

    // The outer composite comes back whole.
    MHandle<MPersistentObject> whole = disk.extractByKey(100);
    ASSERT_TRUE(whole);
    // The object in memory still has its 5 nodes, while the stored one lost leaf 1 and comes back
    // with 4.
    EXPECT_EQ(whole->nodeCount(), outer->nodeCount() - 1);
    EXPECT_EQ(valueOf(MHandle<MPersistentObject>(whole->findByKey(3))), 99);
    EXPECT_EQ(disk.entries(), 1u);
}

TEST_F(MPersistentCompositeOnDiskTest, ProxyFindsObjectsInsideANestedFile)
{
    MPersistentCompositeOnDisk inner(wide("inner.dsk"), 1, 7);
    MHandle<MPersistentObject> stored = number(3, 30);
    inner.storeHandle(stored);
    MPersistentCompositeOnDisk outer(wide("outer.dsk"), 1, 0);
    // Storing a copy of the inner disk composite puts a proxy record into the outer index instead
    // of the objects themselves. Searches in the outer file pass through that proxy into the inner
    // one.
    outer.storeHandle(MHandle<MPersistentObject>(new MPersistentCompositeOnDisk(inner)));

    auto imp = outer.implementation();
    ASSERT_EQ(imp->index().entries(), 1u);
    EXPECT_NE(dynamic_cast<const GRecordProxy*>(imp->index().children()[0].get()), nullptr);
    EXPECT_EQ(valueOf(outer.detectByKey(3)), 30);
    // By serial number, not by class.
    EXPECT_EQ(valueOf(outer.detectEquivalent(stored.get())), 30);
    // Same class as the stored object but another serial number, so it must not match.
    GPersistableLong other(1);
    EXPECT_TRUE(outer.detectEquivalent(&other).isNil());
    // A composite is never stored into its own file.
    EXPECT_EQ(imp->storeObject(outer, false), nullptr);
}

TEST_F(MPersistentCompositeOnDiskTest, IteratorReadsRemovesAndReplacesInOrder)
{
    MPersistentCompositeOnDisk disk(wide("iterate.dsk"), 1, 0);
    for (int32_t i = 1; i <= 3; ++i)
        disk.storeHandle(number(i, i * 10));
    // The iterator must cope with a closed file. The state check after the loop shows that the
    // file is closed again once the iterator is gone.
    disk.close();
    std::vector<int32_t> seen;
    {
        MOnDiskIterator it(disk);
        while (++it) {
            seen.push_back(valueOf(it.handle()));
            // The next line reads handle() again after the removal, so the iterator must stay
            // usable there, and the following advance must reach 30 without skipping it.
            if (valueOf(it.handle()) == 20) it.removeCurrent();
            if (valueOf(it.handle()) == 30) it.replaceHandle(number(9, 90));
        }
    }
    EXPECT_EQ(seen, (std::vector<int32_t> {10, 20, 30}));
    EXPECT_EQ(disk.state(), MPersistentCompositeOnDisk::eState_Closed);
    // Three objects minus the removed one; the replacement took over an existing place.
    EXPECT_EQ(disk.entries(), 2u);
    EXPECT_EQ(valueOf(disk.detectByKey(9)), 90);
}

TEST_F(MPersistentCompositeOnDiskTest, SameSerialNumberTwiceGetsAFreshOne)
{
    MPersistentCompositeOnDisk disk(wide("twice.dsk"), 1, 0);
    MHandle<MPersistentObject> object = number(4, 40);
    disk.storeHandle(object);
    // The serial number is already a key in the B-tree. Reusing it would overwrite the first
    // record, so the second store gets a new number and the tree ends up with two keys.
    disk.storeHandle(object);
    EXPECT_EQ(disk.entries(), 2u);
    EXPECT_EQ(treeKeys(disk).size(), 2u);
    EXPECT_EQ(valueOf(disk.extractByKey(4)), 40);
    EXPECT_EQ(disk.error(), 0);
    EXPECT_EQ(disk.entries(), 1u);
    // Both records carry key 4, so each extraction takes one of them and the third finds none.
    EXPECT_EQ(valueOf(disk.extractByKey(4)), 40);
    EXPECT_TRUE(disk.extractByKey(4).isNil());
}

TEST_F(MPersistentCompositeOnDiskTest, PastTheRecordLimitOnlyPageAndBandEndsAreStored)
{
    MPersistentCompositeOnDisk disk(wide("limit.dsk"), 1, 0);
    auto imp = disk.implementation();
    imp->setRecordLimit(1);
    ProbeObject<710> pageEnd;
    ProbeObject<702> bandStart;
    ProbeObject<661> scanLine;
    ProbeObject<703> bandEnd;
    GPersistableLong other(1);
    ASSERT_NE(imp->storeObject(other, false), nullptr);
    // With the limit at 1 a second object still goes in, and the next one is refused: the limit
    // must be exceeded, not just reached.
    ASSERT_NE(imp->storeObject(GPersistableLong(2), false), nullptr);
    EXPECT_EQ(imp->storeObject(GPersistableLong(3), false), nullptr);
    // Class 710 is accepted past the limit without being forced.
    EXPECT_NE(imp->storeObject(pageEnd, false), nullptr);
    // Class 703 is judged by the class stored last. It is refused here after 710, and accepted
    // further down right after 661 or 702 went in.
    EXPECT_EQ(imp->storeObject(bandEnd, false), nullptr);
    EXPECT_EQ(imp->storeObject(scanLine, false), nullptr);
    // A refused scan line is not the class stored last; a forced one is.
    EXPECT_EQ(imp->storeObject(bandEnd, false), nullptr);
    EXPECT_NE(imp->storeObject(scanLine, true), nullptr);
    EXPECT_NE(imp->storeObject(bandEnd, false), nullptr);
    EXPECT_NE(imp->storeObject(bandStart, true), nullptr);
    EXPECT_NE(imp->storeObject(bandEnd, false), nullptr);
    EXPECT_NE(imp->storeObject(GPersistableLong(4), true), nullptr);
    // A refusal at the limit is an ordinary answer and leaves the error state alone.
    EXPECT_EQ(disk.error(), 0);
}

TEST_F(MPersistentCompositeOnDiskTest, DamagedFileIsRefusedAtEveryByteAndLeftAsItWas)
{
    {
        MPersistentCompositeOnDisk disk(wide("good.dsk"), 0, 0);
        MHandle<MPersistentObject> composite(new MPersistentComposite(1));
        composite->insert(number(2, 20).get());
        disk.storeHandle(composite);
        disk.storeHandle(number(3, 30));
    }
    const std::string good = fileBytes(path("good.dsk"));
    // Cuts the file to 1, 8, 15 and so on bytes, so the cut falls at varying places within the
    // words and blocks.
    for (size_t length = 1; length < good.size(); length += 7) {
        SCOPED_TRACE(length);
        writeFileBytes(path("bad.dsk"), good.substr(0, length));
        {
            MPersistentCompositeOnDisk disk(wide("bad.dsk"), 1, 0);
            EXPECT_EQ(disk.error(), 1);
            // After the failed opening a store must not touch the file. The disk is opened as
            // temporary, yet the damaged file must neither be deleted nor change its size.
            disk.storeHandle(number(4, 40));
            EXPECT_TRUE(disk.detectByKey(3).isNil());
        }
        EXPECT_EQ(fileBytes(path("bad.dsk")).size(), length);
    }
    for (size_t at = 0; at < good.size(); ++at) {
        std::string bytes = good;
        // XOR with a non-zero value changes the byte whatever it was. Nothing is asserted about
        // the answers in this loop; it requires that the calls return for damage at each position.
        bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
        writeFileBytes(path("bad.dsk"), bytes);
        MPersistentCompositeOnDisk disk(wide("bad.dsk"), 0, 0);
        (void)disk.detectByKey(3);
        (void)disk.extractByKey(2);
        (void)disk.entries();
    }
}

// The on-disk lock is the spool section: a page filter holding it may store
// (the section is re-entrant) while other threads' stores wait.
TEST_F(MPersistentCompositeOnDiskTest, StoresRunUnderTheSpoolSection)
{
    // The main thread holds the section and stores under it, then a second thread tries to store.
    MPersistentCompositeOnDisk disk(wide("locked.dsk"), 1, 0);
    gSpoolSection.acquire();
    disk.storeHandle(number(1, 10));
    std::atomic<bool> stored {false};
    std::thread other([&] {
        disk.storeHandle(number(2, 20));
        stored = true;
    });
    // Gives the other thread time to reach the section. If it starts late the check below still
    // passes, so slow machines cause no false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(stored);
    // Must come before the join, since the other thread cannot finish while the section is held.
    gSpoolSection.release();
    other.join();
    EXPECT_TRUE(stored);
    // Each store has to give back the section as often as it took it; an extra hold would still
    // show here.
    EXPECT_FALSE(gSpoolSection.isHeldByCaller());
    EXPECT_EQ(disk.entries(), 2u);
}

}  // namespace
