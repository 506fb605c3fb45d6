/*
 * Exercises a paper handling device through its public calls: the optional and installed flags,
 * the table of entries with their trays, and the selected entry. Tests hand raw entries from
 * entryWith to addEntry, which keeps them, then read the table back through idsOf, entry and the
 * size calls. What removeEntry and newIterator answer belongs to the caller, so the tests hold it
 * in a unique_ptr.
 */
#include "engine/device/GPaperHandlingDevice.h"

#include "engine/attributes/GAttributeComposite.h"
#include "engine/device/GTray.h"
#include "engine/foundation/MHandle.h"
#include "engine/foundation/MIterator.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// An entry holding `trays` trays.
GAttributeComposite* entryWith(int trays)
{
    auto* entry = new GAttributeComposite(0);
    for (int i = 0; i < trays; ++i)
        entry->insert(new GTray("Tray", static_cast<int16_t>(i + 1), 0));
    return entry;
}

std::vector<uint16_t> idsOf(const GPaperHandlingDevice& device)
{
    // The 99 must be gone from the answer, which shows that entryIDs replaces the list it is given
    // and does not append to it.
    std::vector<uint16_t> ids {99};
    device.entryIDs(ids);
    return ids;
}

TEST(GPaperHandlingDeviceTest, OnlyOptionalDevicesAreInstalledOrRemoved)
{
    GPaperHandlingDevice device("Duplexer", GPaperHandlingDevice::eKind_Input, 0, 0, 1, 0, 0);
    EXPECT_EQ(device.isInstalled(), 1);
    EXPECT_EQ(device.setInstalled(0), 0);
    EXPECT_EQ(device.isInstalled(), 1);
    EXPECT_EQ(device.setOptional(1), 1);
    EXPECT_EQ(device.setInstalled(0), 1);
    EXPECT_EQ(device.isInstalled(), 0);
    // Making the device fixed again also puts it back: it was removed one step earlier, yet
    // isInstalled is 1 afterwards.
    EXPECT_EQ(device.setOptional(0), 0);
    EXPECT_EQ(device.isInstalled(), 1);
    EXPECT_EQ(device.setDetectionRule(3), 1);
    EXPECT_EQ(device.setEntryRule(1), 0);
}

TEST(GPaperHandlingDeviceTest, EntriesKeepTableOrderAndTheFirstIsSelected)
{
    GPaperHandlingDevice device;
    EXPECT_EQ(device.addEntry(5, entryWith(1)), 1);
    EXPECT_EQ(device.addEntry(3, entryWith(2)), 1);
    // 5 is selected because it came first, although 3 is lower.
    EXPECT_EQ(device.selectedEntry(), 5);
    auto* replacement = entryWith(4);
    EXPECT_EQ(device.addEntry(5, replacement), 1);
    EXPECT_EQ(device.entryCount(), 2u);
    EXPECT_EQ(device.selectedEntry(), 5);
    EXPECT_EQ(device.entry(5), replacement);
    EXPECT_EQ(device.addEntry(6, nullptr), 0);
    EXPECT_EQ(device.hasEntry(6), 0);

    GPaperHandlingDevice ordered;
    (void)ordered.addEntry(17, entryWith(1));
    (void)ordered.addEntry(2, entryWith(1));
    EXPECT_EQ(idsOf(ordered), (std::vector<uint16_t> {17, 2}));  // bucket 1 before bucket 2
    // Ids that share a bucket stay in the order they were added.
    GPaperHandlingDevice sameBucket;
    (void)sameBucket.addEntry(2, entryWith(1));
    (void)sameBucket.addEntry(18, entryWith(1));
    EXPECT_EQ(idsOf(sameBucket), (std::vector<uint16_t> {2, 18}));

    EXPECT_EQ(ordered.selectEntry(2), 1);
    EXPECT_EQ(ordered.selectEntry(4), 0);
    EXPECT_EQ(ordered.selectedEntry(), 2);
}

TEST(GPaperHandlingDeviceTest, RemovingTheSelectedEntrySelectsTheFirstRemaining)
{
    GPaperHandlingDevice device;
    (void)device.addEntry(17, entryWith(2));
    (void)device.addEntry(2, entryWith(3));
    EXPECT_EQ(device.selectedEntry(), 17);
    std::unique_ptr<MPersistentObject> removed(device.removeEntry(17));
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->entries(), 2u);
    EXPECT_EQ(device.selectedEntry(), 2);
    EXPECT_EQ(device.removeEntry(17), nullptr);

    // Starts before the first tray, so each step advances first; the 3 are the trays of entry 2.
    std::unique_ptr<MIterator> trays(device.newIterator());
    int count = 0;
    while (++*trays)
        ++count;
    EXPECT_EQ(count, 3);

    removed.reset(device.removeEntry(2));
    EXPECT_EQ(device.selectedEntry(), 0);
    EXPECT_EQ(device.entryCount(), 0u);
    trays.reset(device.newIterator());
    EXPECT_FALSE(++*trays);
}

TEST(GPaperHandlingDeviceTest, RemovingASharedEntryAnswersACopy)
{
    GPaperHandlingDevice device;
    auto* entry = entryWith(2);
    // This second reference means the device cannot give the entry away, so removeEntry answers a
    // copy and drops its own reference, leaving a count of 1.
    MHandle<MPersistentObject> shared(entry);
    (void)device.addEntry(1, entry);
    std::unique_ptr<MPersistentObject> removed(device.removeEntry(1));
    ASSERT_NE(removed, nullptr);
    EXPECT_NE(removed.get(), entry);
    EXPECT_EQ(entry->entries(), 2u);
    EXPECT_EQ(entry->references(), 1u);
}

TEST(GPaperHandlingDeviceTest, EntrySizesAndCopies)
{
    GPaperHandlingDevice device;
    EXPECT_EQ(device.smallestEntrySize(), 0u);
    EXPECT_EQ(device.largestEntrySize(), 0u);
    (void)device.addEntry(1, entryWith(0));
    EXPECT_EQ(device.smallestEntrySize(), 0u);
    (void)device.addEntry(2, entryWith(3));
    (void)device.addEntry(3, entryWith(2));
    // An entry without trays is passed over once another has some: sizes 0, 3 and 2 give 2, not 0.
    EXPECT_EQ(device.smallestEntrySize(), 2u);
    EXPECT_EQ(device.largestEntrySize(), 3u);
    EXPECT_EQ(device.selectedEntrySize(), 0u);
    EXPECT_EQ(device.selectEntry(2), 1);
    EXPECT_EQ(device.selectedEntrySize(), 3u);

    const std::unique_ptr<GPaperHandlingDevice> copy(static_cast<GPaperHandlingDevice*>(device.copy()));
    EXPECT_EQ(idsOf(*copy), idsOf(device));
    // The copy holds the same entry objects, not duplicates of them.
    EXPECT_EQ(copy->entry(2), device.entry(2));
    EXPECT_TRUE(copy->isEquivalent(&device));
    EXPECT_EQ(device.sendTo(nullptr), 1);
}

}  // namespace
