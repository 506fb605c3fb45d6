// Library start-up registers every persistent class of the engine with the
// collectable factory under its class ID and class name.
#include "engine/foundation/ClassIDs.h"
#include "platform/rw/RWFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(ClassRegistrationTest, EveryPersistentClassIsRegisteredByIDAndName)
{
    // A newly registered persistent class needs a row here; each row is looked up by ID and by
    // name, then created.
    const struct {
        RWClassID id;
        const char* name;
    } classes[] = {
        {ClassID::GLocaleInfo, "GLocaleInfo"},
        {ClassID::GBinaryData, "GBinaryData"},
        {ClassID::MPersistentComposite, "MPersistentComposite"},
        {ClassID::GConfiguration, "GConfiguration"},
        {ClassID::MPersistentAssociation, "MPersistentAssociation"},
        {ClassID::MAssociationList, "MAssociationList"},
        {ClassID::GPersistableLong, "GPersistableLong"},
        {ClassID::GPersistableULong, "GPersistableULong"},
        {ClassID::GDynamicLibrary, "GDynamicLibrary"},
        {ClassID::GSpoolerProvider, "GSpoolerProvider"},
        {ClassID::GPMLDescriptor, "GPMLDescriptor"},
        {ClassID::GCapabilities, "GCapabilities"},
        {ClassID::GResourceMapping, "GResourceMapping"},
        {ClassID::GResourceMappingList, "GResourceMappingList"},
        {ClassID::GSelectionString, "GSelectionString"},
        {ClassID::GPMDVersionInfo, "GPMDVersionInfo"},
    };
    const RWFactory& factory = *getRWFactory();
    for (const auto& c : classes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(factory.stringID(c.id).str(), c.name);
        // Looks the pair up the other way round: a name bound to another class's ID would pass the
        // check above and fail here.
        EXPECT_EQ(factory.classID(c.name), c.id);
        std::unique_ptr<RWCollectable> made(factory.create(c.id));
        // Stops the test on null because the next check dereferences the object; later rows then
        // go unchecked. The unique_ptr deletes each object at the end of its pass.
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->isA(), c.id);
    }
}

TEST(ClassRegistrationTest, CountedPointersRegisterButAreNeverMade)
{
    const RWFactory& factory = *getRWFactory();
    EXPECT_EQ(factory.stringID(ClassID::GCountedPtr).str(), "GCountedPtr");
    EXPECT_NE(factory.getFunction(ClassID::GCountedPtr), nullptr);
    // A registered creator function doesn't promise an object: this class has one, yet create
    // answers null, so callers must test the result.
    EXPECT_EQ(factory.create(ClassID::GCountedPtr), nullptr);
}

TEST(ClassRegistrationTest, AbstractBasesAreNotRegistered)
{
    const RWFactory& factory = *getRWFactory();
    // A null function is the factory's answer for an unregistered ID, unlike the counted pointer,
    // which does have a function.
    EXPECT_EQ(factory.getFunction(ClassID::MPersistentObject), nullptr);
    EXPECT_EQ(factory.getFunction(ClassID::GProvider), nullptr);
}

}  // namespace
