/*
 * Exercises the lookup, refusal, removal, streaming and copying rules of GResourceMappingList. The
 * typed insert() answers 1 when it takes a mapping and 0 when the device identifier is already
 * present; resource and system identifiers may repeat, and lookups then give the earliest match.
 * Restoring from a stream does not apply that uniqueness rule, so a restored list can hold what
 * insert() would refuse.
 */
#include "engine/foundation/GResourceMappingList.h"

#include "engine/foundation/GResourceMapping.h"
#include "engine/foundation/MPersistentObjectStreaming.h"
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWbostream.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

TEST(GResourceMappingListTest, FormMappingsAreAllKeptInOrder)
{
    GResourceMappingList list;
    // All twenty share resource identifier 0, so that lookup gives the first, device 50. With i =
    // 5 the mapping pairs device 55 with system 16695.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(
            list.insert(new GResourceMapping(0, static_cast<uint16_t>(16690 + i), static_cast<int16_t>(50 + i), 0)), 1);
    EXPECT_EQ(list.entries(), 20u);
    EXPECT_EQ(list.findByDeviceID(55)->systemID(), 16695);
    EXPECT_EQ(list.findBySystemID(16699)->deviceID(), 59);
    EXPECT_EQ(list.findByResourceID(0)->deviceID(), 50);
    EXPECT_EQ(list.findByDeviceID(49), nullptr);
}

TEST(GResourceMappingListTest, ADeviceIdentifierIsRefusedTwice)
{
    GResourceMappingList list;
    ASSERT_EQ(list.insert(new GResourceMapping(1, 10, 5, 0)), 1);
    // A refused mapping stays with the caller, so a local object can be used here.
    GResourceMapping clash(2, 11, 5, 0);
    EXPECT_EQ(list.insert(&clash), 0);
    EXPECT_EQ(list.entries(), 1u);
    // The same system identifier with another device identifier is accepted;
    // lookups by system identifier find the earlier one.
    ASSERT_EQ(list.insert(new GResourceMapping(3, 10, 6, 0)), 1);
    EXPECT_EQ(list.findBySystemID(10)->resourceID(), 1u);

    // Insertion through the base signature adds nothing, neither a null nor a mapping. The stray's
    // device identifier 7 is unused, so its refusal is not a matter of duplicates.
    list.MPersistentComposite::insert(nullptr);
    GResourceMapping stray(4, 12, 7, 0);
    list.insert(static_cast<MPersistentObject*>(&stray));
    EXPECT_EQ(list.entries(), 2u);

    // The caller owns what is removed. Of the two mappings with system identifier 10 the earlier
    // one, device 5, goes and device 6 stays.
    std::unique_ptr<GResourceMapping> removed(list.removeBySystemID(10));
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->deviceID(), 5);
    EXPECT_EQ(list.entries(), 1u);
    EXPECT_EQ(list.removeByResourceID(99), nullptr);
}

TEST(GResourceMappingListTest, RestoredListKeepsWhatInsertWouldRefuse)
{
    // Two stored mappings with one device identifier.
    GResourceMappingList source;
    ASSERT_EQ(source.insert(new GResourceMapping(1, 10, 5, 0)), 1);
    ASSERT_EQ(source.insert(new GResourceMapping(2, 11, 6, 0)), 1);
    std::ostringstream out;
    {
        RWbostream stream(out);
        stream << &source;
    }
    std::string bytes = out.str();
    // The last mapping's device identifier is the 2 bytes before the two
    // closing braces and the list's version word.
    bytes[bytes.size() - 8] = 5;
    std::istringstream in(bytes);
    RWbistream stream(in);
    GResourceMappingList* back = nullptr;
    stream >> back;
    std::unique_ptr<GResourceMappingList> own(back);
    ASSERT_NE(back, nullptr) << stream.failReason();
    EXPECT_EQ(back->entries(), 2u);
    EXPECT_EQ(back->findByResourceID(2)->deviceID(), 5);
}

TEST(GResourceMappingListTest, DeepCopyCarriesTheMappings)
{
    GResourceMappingList list(3);
    ASSERT_EQ(list.insert(new GResourceMapping(1, 10, 5, 0)), 1);
    std::unique_ptr<MPersistentObject> copy(list.deepCopy());
    EXPECT_EQ(copy->key(), 3);
    ASSERT_EQ(copy->entries(), 1u);
    // Pointers are compared, not values: the copy must hold a mapping object of its own.
    EXPECT_NE(static_cast<GResourceMappingList*>(copy.get())->findByDeviceID(5), list.findByDeviceID(5));
}

}  // namespace
