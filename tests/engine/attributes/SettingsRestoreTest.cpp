/*
 * Builds settings trees in memory, writes them to bytes with stored() and reads them back through
 * SettingsRestore::restore, checking the tree that returns or, on refusal, the reason left on the
 * stream. Attributes, values and states come back equivalent to their source. A string of extra
 * printer commands is dropped from inside a tree but refused as the root, and an object of a
 * foreign class fails the whole restore. CountingPeripheral is registered as a class that streams
 * can create, so its refusal is not that of an unknown class. Its static counter shows whether its
 * fields were read, and tests that check the counter set it to zero first.
 */
#include "engine/attributes/SettingsRestore.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GDisplayStringAttribute.h"
#include "engine/attributes/GEnumAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/foundation/GCapabilities.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/MPersistentComposite.h"
#include "engine/graphics/GState.h"
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWbostream.h"
#include "tests/engine/attributes/AttributeTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

// A peripheral that counts how often its stored form is read.
class CountingPeripheral : public kv::test::RecordingPeripheral {
public:
    CountingPeripheral* newSpecies() const override { return new CountingPeripheral; }
    CountingPeripheral* copy() const override { return new CountingPeripheral(*this); }
    // Has to be the number given to kRegistration below, since a stored 4060 is turned back into
    // this class through that registration.
    RWClassID isA() const override { return 4060; }
    void restoreGuts(RWvistream& stream) override
    {
        // Counted before the base class reads, so that a read which fails partway still shows.
        ++restores;
        GPeripheral::restoreGuts(stream);
    }
    static RWCollectable* create() { return new CountingPeripheral; }
    // Static because a refused restore hands no object back to the test; the count has to outlive
    // whatever was created from the stream.
    static inline int restores = 0;
};

const MClassRegistration kRegistration(CountingPeripheral::create, 4060, "CountingPeripheral");

// Writes the address and not the object itself, the form a polymorphic root needs: the class goes
// into the bytes, so the reader can choose what to create.
std::string stored(const MPersistentObject& tree)
{
    std::ostringstream out;
    RWbostream stream(out);
    stream << &tree;
    return out.str();
}

// Returns null on refusal, otherwise a tree the caller owns. Each call also checks that a null
// tree and a failed stream go together, so a test need not repeat that. When a reason is asked
// for, it is filled in on success too.
std::unique_ptr<MPersistentObject> restoreSettings(const std::string& bytes, std::string* reason = nullptr)
{
    std::istringstream in(bytes);
    RWbistream stream(in);
    std::unique_ptr<MPersistentObject> tree(SettingsRestore::restore(stream));
    EXPECT_EQ(tree == nullptr, stream.fail());
    if (reason) *reason = stream.failReason();
    return tree;
}

// Extra PJL commands go into the job header as they stand; settings from
// outside used to carry them to the printer.
TEST(SettingsRestoreTest, SettingsThatWriteRawBytesAreDropped)
{
    GAttributeComposite tree(eAttr_DocumentState);
    tree.insert(new GValueAttribute(2, eAttr_Copies));
    tree.insert(new GStringAttribute("@PJL SET X=1\r\n", eAttr_PjlExtraCommands));
    auto* state = new GState(eAttr_PageState);
    // A second command string one level down, so that dropping has to reach nested states as well
    // as the children of the root.
    state->insert(new GStringAttribute("@PJL SET Y=2\r\n", eAttr_PjlExtraCommands));
    state->insert(new GValueAttribute(1, eAttr_Duplex));
    tree.insert(state);

    const auto restored = restoreSettings(stored(tree));
    ASSERT_NE(restored, nullptr);
    // One check covers both strings: findByKey() looks into nested states, as it finds
    // eAttr_Duplex there two lines on. Copies and duplex prove that the neighbours of a dropped
    // string survive, at either depth.
    EXPECT_EQ(restored->findByKey(eAttr_PjlExtraCommands), nullptr);
    EXPECT_NE(restored->findByKey(eAttr_Copies), nullptr);
    EXPECT_NE(restored->findByKey(eAttr_Duplex), nullptr);

    std::string reason;
    // As the root, the string leaves no tree to hand back, so the restore fails with a reason and
    // does not return an empty result.
    EXPECT_EQ(restoreSettings(stored(GStringAttribute("@PJL", eAttr_PjlExtraCommands)), &reason), nullptr);
    EXPECT_NE(reason.find("raw bytes"), std::string::npos);
}

TEST(SettingsRestoreTest, AttributesValuesAndStatesAreTaken)
{
    GAttributeComposite tree(eAttr_DocumentState);
    tree.insert(new GValueAttribute(2, eAttr_Copies));
    auto* pool = new GEnumAttribute(eAttr_MediaPool);
    pool->insert(new GStringAttribute("A4", eAttr_MediaTypeName));
    tree.insert(pool);
    auto* state = new GState(eAttr_PageState);
    state->insert(new GValueAttribute(1, eAttr_Duplex));
    tree.insert(state);
    tree.insert(new GDisplayStringAttribute(232, 5, "Tray", ""));
    // Values sit in the configuration beside the attribute trees.
    auto configuration = std::make_unique<GConfiguration>(eAttr_Configuration);
    configuration->insert(new GCapabilities(eAttr_CapabilityFlags, 8, 3));

    const auto restored = restoreSettings(stored(tree));
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->isEquivalent(&tree));

    const auto values = restoreSettings(stored(*configuration));
    ASSERT_NE(values, nullptr);
    EXPECT_TRUE(values->isEquivalent(configuration.get()));
}

TEST(SettingsRestoreTest, APeripheralInsideAnAttributeTreeIsNeverMade)
{
    GAttributeComposite tree(eAttr_DocumentState);
    tree.insert(new GValueAttribute(2, eAttr_Copies));
    tree.insert(new CountingPeripheral);
    const std::string bytes = stored(tree);

    CountingPeripheral::restores = 0;
    std::string reason;
    EXPECT_EQ(restoreSettings(bytes, &reason), nullptr);
    EXPECT_EQ(reason, "object of an unexpected class");
    // Has to stay ahead of the plain restore below, which does read the peripheral and would raise
    // the count.
    EXPECT_EQ(CountingPeripheral::restores, 0);

    // The same bytes restore as an ordinary stored object.
    std::istringstream in(bytes);
    RWbistream stream(in);
    std::unique_ptr<RWCollectable> plain(recursiveRestoreFrom(stream));
    EXPECT_NE(plain, nullptr);
}

TEST(SettingsRestoreTest, AForeignObjectAnywhereFailsTheRestore)
{
    const struct {
        const char* name;
        // A factory and not an object, so each tree is built inside the loop and freed at the end
        // of its turn.
        std::function<MPersistentObject*()> make;
    } cases[] = {
        {"a peripheral at the root", [] { return new CountingPeripheral; }},
        {"a peripheral inside a configuration",
            [] {
                auto* configuration = new GConfiguration(eAttr_Configuration);
                configuration->insert(new CountingPeripheral);
                return configuration;
            }},
        {"a peripheral inside a plain composite inside a configuration",
            [] {
                auto* list = new MPersistentComposite(eAttr_UiPluginList);
                list->insert(new CountingPeripheral);
                auto* configuration = new GConfiguration(eAttr_Configuration);
                configuration->insert(list);
                return configuration;
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<MPersistentObject> tree(c.make());
        std::string reason;
        CountingPeripheral::restores = 0;
        EXPECT_EQ(restoreSettings(stored(*tree), &reason), nullptr);
        EXPECT_EQ(reason, "object of an unexpected class");
        // Refused before any of its fields was read, however deep it lies.
        EXPECT_EQ(CountingPeripheral::restores, 0);
    }
}

TEST(SettingsRestoreTest, ANilRootIsNoSettings)
{
    std::ostringstream out;
    {
        RWbostream stream(out);
        // The cast selects the operator for collectable pointers. A nil root is a properly stored
        // value, so the refusal carries its own reason and not the one for a foreign class.
        stream << static_cast<const RWCollectable*>(nullptr);
    }
    std::string reason;
    EXPECT_EQ(restoreSettings(out.str(), &reason), nullptr);
    EXPECT_EQ(reason, "no settings in the data");
}

TEST(SettingsRestoreTest, KindsTaken)
{
    const GValueAttribute value;
    const GState state;
    const GCapabilities capabilities;
    const CountingPeripheral peripheral;
    // Asks the class check directly with default-built objects and no stream, so a failure here
    // points at the check itself and not at storing or reading.
    EXPECT_TRUE(SettingsRestore::isSettingsClass(value));
    EXPECT_TRUE(SettingsRestore::isSettingsClass(state));
    EXPECT_TRUE(SettingsRestore::isSettingsClass(capabilities));
    EXPECT_FALSE(SettingsRestore::isSettingsClass(peripheral));
}

}  // namespace
