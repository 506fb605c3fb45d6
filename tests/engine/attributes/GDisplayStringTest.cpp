/*
 * Pins when two GDisplayString objects are equivalent, and that the attribute holding one survives
 * a save and restore without sending anything to a peripheral.
 */
#include "engine/attributes/GDisplayString.h"

#include "engine/attributes/GDisplayStringAttribute.h"
#include "tests/engine/attributes/AttributeTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Each row after the first alters one of the id and the two texts, so each of them is shown to
// count on its own.
TEST(GDisplayStringTest, Equivalence)
{
    const GDisplayString base(5, "Tray 1", "kvres.dll");
    const struct {
        const char* name;
        GDisplayString other;
        bool equivalent;
    } cases[] = {
        {"same", GDisplayString(5, "Tray 1", "kvres.dll"), true},
        {"another library", GDisplayString(5, "Tray 1", "other.dll"), false},
        {"another text", GDisplayString(5, "Tray 2", "kvres.dll"), false},
        {"another id", GDisplayString(6, "Tray 1", "kvres.dll"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(base.isEquivalent(&c.other), c.equivalent);
    }
    // Null texts equal those of a default-constructed object; only the id has to be set for the
    // two to match.
    const GDisplayString nulls(3, nullptr, nullptr);
    GDisplayString defaults;
    defaults.setId(3);
    EXPECT_TRUE(nulls.isEquivalent(&defaults));
}

TEST(GDisplayStringTest, TextsComeBackInTheirFieldsAndTheAttributeSendsNothing)
{
    kv::test::FileForm file;
    const GDisplayStringAttribute attribute(232, 12111, "Upper tray", "kvres.dll");
    // Both texts are strings, so a save and a restore that disagreed on their order would still
    // succeed; the fields are therefore checked one by one.
    const auto restored = file.restore<GDisplayStringAttribute>(file.save(&attribute));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->displayString().text(), RWCString("Upper tray"));
    EXPECT_EQ(restored->displayString().secondText(), RWCString("kvres.dll"));
    EXPECT_EQ(restored->displayString().id(), 12111);

    kv::test::RecordingPeripheral peripheral;
    EXPECT_EQ(restored->sendTo(&peripheral), 0);
    EXPECT_EQ(restored->isChanged(), 1);
    EXPECT_TRUE(peripheral.calls.empty());
}

}  // namespace
