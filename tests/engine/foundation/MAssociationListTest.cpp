/*
 * Tests a list of key and value pairs that is searched by the equivalence of key objects, not by
 * their addresses. Associations made by pair go into the list, which owns them until
 * removeByKeyObject hands one back. The last two tests work on a single association: what its copy
 * keeps, and what restoring a short record leaves alone.
 */
#include "engine/foundation/MAssociationList.h"

#include "engine/foundation/GPersistableLong.h"
#include "engine/foundation/GSelectionString.h"
#include "engine/foundation/MPersistentAssociation.h"
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWbostream.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

MPersistentAssociation* pair(int32_t keyValue, const char* text)
{
    return new MPersistentAssociation(new GPersistableLong(keyValue), new GSelectionString(text, 0, 0), 0);
}

const char* textOf(const MPersistentObject* value)
{
    // The cast is unchecked, so only values created by pair may come here.
    return static_cast<const GSelectionString*>(value)->string().data();
}

TEST(MAssociationListTest, FindsByAnEquivalentKeyObjectAndReplacesOnAdd)
{
    MAssociationList list;
    list.addAssociation(pair(1, "one"));
    list.addAssociation(pair(2, "two"));
    // A separate object with the same value: comparing pointers would never find the entry.
    GPersistableLong probe(2);
    ASSERT_NE(list.valueFor(&probe), nullptr);
    EXPECT_STREQ(textOf(list.valueFor(&probe)), "two");

    list.addAssociation(pair(2, "deux"));
    // The equivalent key replaced the old pair, so the count stays at 2 instead of rising to 3.
    EXPECT_EQ(list.entries(), 2u);
    EXPECT_STREQ(textOf(list.valueFor(&probe)), "deux");

    // The removed association now belongs to the caller, hence the unique_ptr.
    std::unique_ptr<MPersistentAssociation> removed(list.removeByKeyObject(&probe));
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(list.entries(), 1u);
    EXPECT_EQ(list.valueFor(&probe), nullptr);
    GPersistableLong absent(9);
    EXPECT_EQ(list.removeByKeyObject(&absent), nullptr);
}

TEST(MAssociationListTest, InsertIsIgnoredAndDeepCopyCarriesTheEntries)
{
    MAssociationList list(7);
    list.addAssociation(pair(1, "one"));
    auto* stray = new GPersistableLong(3);
    list.insert(stray);
    // The list did not take the object, so the test still owns it and must delete it.
    delete stray;
    EXPECT_EQ(list.entries(), 1u);

    // The copy used to lose its entries and leak the copies made for it.
    std::unique_ptr<MPersistentObject> copy(list.deepCopy());
    EXPECT_EQ(copy->key(), 7);
    EXPECT_EQ(copy->entries(), 1u);
    GPersistableLong probe(1);
    auto* copied = static_cast<MAssociationList*>(copy.get());
    // Different association objects under an equivalent key show that the copy is deep.
    EXPECT_NE(copied->findAssociation(&probe), list.findAssociation(&probe));
    EXPECT_STREQ(textOf(copied->valueFor(&probe)), "one");
}

TEST(MAssociationListTest, AssociationCopyTakesAFreshRootPart)
{
    MPersistentAssociation original(new GPersistableLong(1), new GPersistableLong(2), 44);
    std::unique_ptr<MPersistentAssociation> copy(static_cast<MPersistentAssociation*>(original.copy()));
    // The original was built with 44 as its last argument, but the copy starts at key 0 and with
    // its own serial number.
    EXPECT_EQ(copy->key(), 0);
    EXPECT_NE(copy->serialNumber(), original.serialNumber());
    EXPECT_NE(copy->keyObject(), original.keyObject());
    EXPECT_TRUE(copy->keyObject()->isEquivalent(original.keyObject()));
}

TEST(MAssociationListTest, AVersionTwoRecordKeepsTheObjects)
{
    MPersistentAssociation target(new GPersistableLong(1), new GPersistableLong(2), 0);
    const MPersistentObject* keyObject = target.keyObject();
    std::ostringstream out;
    {
        RWbostream stream(out);
        // These four words are the whole record. Nothing follows for a key or value object, so
        // reading further would fail the stream and break the good() check below.
        stream << uint32_t {1} << int32_t {0} << uint32_t {0} << uint32_t {2};
    }
    std::istringstream in(out.str());
    RWbistream stream(in);
    target.restoreGuts(stream);
    EXPECT_TRUE(stream.good());
    // The same pointer as before: restoring neither replaced nor dropped the key object.
    EXPECT_EQ(target.keyObject(), keyObject);
}

}  // namespace
