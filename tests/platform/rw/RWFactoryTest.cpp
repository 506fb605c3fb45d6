/*
 * Checks a registry that maps class IDs and names to create functions. The tests share the
 * registry reached through getRWFactory(), so the fixture removes its entries after each test.
 * Registration ties an ID and a name together, and lookups then work by either one.
 */
#include "platform/rw/RWFactory.h"

#include "platform/rw/RWInternalErr.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr RWClassID kProbeID = 4001;
constexpr RWClassID kOtherID = 4002;

class Probe : public RWCollectable {
public:
    RWClassID isA() const override { return kProbeID; }
};

class OtherProbe : public RWCollectable {
public:
    RWClassID isA() const override { return kOtherID; }
};

RWCollectable* createProbe() { return new Probe; }
RWCollectable* createOther() { return new OtherProbe; }
RWCollectable* createNothing() { return nullptr; }

class RWFactoryTest : public ::testing::Test {
protected:
    // Clears by ID and by name, whichever of them a test registered; removing an entry that is
    // absent has no effect.
    void TearDown() override
    {
        for (RWClassID id : {kProbeID, kOtherID}) {
            rwRemoveFromFactory(id);
        }
        for (const char* name : {"Probe", "OtherProbe", "Nothing"}) {
            rwRemoveFromFactory(RWStringID(name));
        }
    }
};

TEST_F(RWFactoryTest, CreatesByIDAndByName)
{
    rwAddToFactory(createProbe, kProbeID, "Probe");
    // The caller owns what create() returns.
    std::unique_ptr<RWCollectable> byID(getRWFactory()->create(kProbeID));
    std::unique_ptr<RWCollectable> byName(getRWFactory()->create(RWStringID("Probe")));
    ASSERT_TRUE(byID && byName);
    EXPECT_EQ(byID->isA(), kProbeID);
    EXPECT_EQ(byName->isA(), kProbeID);
    EXPECT_EQ(getRWFactory()->classID("Probe"), kProbeID);
    EXPECT_EQ(getRWFactory()->stringID(kProbeID), RWStringID("Probe"));
}

TEST_F(RWFactoryTest, KeepsTheFirstRegistrationOfAnIDOrName)
{
    rwAddToFactory(createProbe, kProbeID, "Probe");
    rwAddToFactory(createOther, kProbeID, "OtherProbe");  // same ID
    rwAddToFactory(createOther, kOtherID, "Probe");       // same name
    std::unique_ptr<RWCollectable> made(getRWFactory()->create(kProbeID));
    EXPECT_EQ(made->isA(), kProbeID);
    // A clash on either half rejects the whole registration: kOtherID gets no function because
    // "Probe" was taken, and "OtherProbe" gets none because kProbeID was.
    EXPECT_EQ(getRWFactory()->getFunction(kOtherID), nullptr);
    EXPECT_EQ(getRWFactory()->getFunction(RWStringID("OtherProbe")), nullptr);
}

TEST_F(RWFactoryTest, RemovesByIDThenByName)
{
    rwAddToFactory(createProbe, kProbeID, "Probe");
    rwRemoveFromFactory(kProbeID);
    EXPECT_EQ(getRWFactory()->getFunction(kProbeID), nullptr);
    // Removal by ID takes the name entry with it.
    EXPECT_EQ(getRWFactory()->getFunction(RWStringID("Probe")), nullptr);
    rwRemoveFromFactory(RWStringID("Probe"));  // already gone: no effect

    rwAddToFactory(createOther, kProbeID, "OtherProbe");  // the ID is free again
    EXPECT_EQ(getRWFactory()->getFunction(kProbeID), createOther);
}

TEST_F(RWFactoryTest, UnknownIDRaisesTheNoCreateError)
{
    // Caught by hand so that the message can be compared; 4001 is 0xfa1 in hexadecimal. FAIL() is
    // reached only if nothing is thrown.
    try {
        delete rwCreateFromFactory(kProbeID);
        FAIL() << "no error raised";
    } catch (const RWInternalErr& error) {
        EXPECT_STREQ(error.why(), "[NOCREATE] RWFactory: no create function for class with ID 4001 (0xfa1)");
    }
}

TEST_F(RWFactoryTest, CreateFunctionAnsweringNullIsNotAnError)
{
    rwAddToFactory(createNothing, kProbeID, "Nothing");
    // Null from a registered function is passed on, unlike a missing registration, which throws.
    EXPECT_EQ(rwCreateFromFactory(kProbeID), nullptr);
}

TEST(RWCollectableTest, BaseAnswersIdentityAndAnEmptyStoredPart)
{
    Probe a;
    Probe b;
    EXPECT_EQ(RWCollectable().isA(), 0x8007);
    EXPECT_EQ(a.binaryStoreSize(), 0u);
    EXPECT_TRUE(a.isEqual(&a));
    // Two objects of the same class with no data still differ, because the base compares identity
    // and not content.
    EXPECT_FALSE(a.isEqual(&b));
    EXPECT_EQ(a.compareTo(&a), 0);
    // Which object sorts first is not fixed, so only the opposite signs and a nonzero result are
    // checked.
    EXPECT_EQ(a.compareTo(&b), -b.compareTo(&a));
    EXPECT_NE(a.compareTo(&b), 0);
}

}  // namespace
