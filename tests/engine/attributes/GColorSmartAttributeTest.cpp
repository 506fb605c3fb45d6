/*
 * Pins the six settings of a GColorSmartAttribute, one for each of three kinds at two indexes. The
 * tests flatten them into a vector with settings() to check defaults, range refusals and copying,
 * then check that sending reaches no recorded hook.
 */
#include "engine/attributes/GColorSmartAttribute.h"

#include "engine/attributes/AttributeKeys.h"
#include "tests/engine/attributes/AttributeTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Lists kinds 0 to 2 of index 0, then those of index 1. The checks are EXPECT because a fatal
// ASSERT cannot be used in a function that returns a value.
std::vector<int> settings(const GColorSmartAttribute& attribute)
{
    std::vector<int> out;
    for (int index = 0; index < 2; ++index) {
        for (int kind = 0; kind < 3; ++kind) {
            uint8_t setting = 0;
            EXPECT_EQ(attribute.getSetting(kind, index, setting), 1);
            out.push_back(setting);
        }
    }
    return out;
}

// The key picks the defaults: the extra settings key differs in the three settings of index 0
// only, 16, 22, 32 against 15, 21, 31.
TEST(GColorSmartAttributeTest, KeyConstructorDefaults)
{
    EXPECT_EQ(settings(GColorSmartAttribute(eAttr_ColorSmart)), (std::vector<int> {15, 21, 31, 40, 50, 62}));
    EXPECT_EQ(settings(GColorSmartAttribute(eAttr_ColorSmartSettings)), (std::vector<int> {15, 21, 31, 40, 50, 62}));
    EXPECT_EQ(
        settings(GColorSmartAttribute(eAttr_ColorSmartExtraSettings)), (std::vector<int> {16, 22, 32, 40, 50, 62}));
    // The full constructor takes kind by kind, first then second.
    EXPECT_EQ(settings(GColorSmartAttribute(0, 1, 2, 3, 4, 5, 6)), (std::vector<int> {1, 3, 5, 2, 4, 6}));
}

TEST(GColorSmartAttributeTest, SettingsOutOfRangeAreRefused)
{
    GColorSmartAttribute attribute(eAttr_ColorSmart);
    const struct {
        int kind, index;
    } bad[] = {{0, 2}, {3, 0}, {-1, 0}, {0, -1}};
    for (const auto& c : bad) {
        // A marker value: a refused read must leave the caller's variable alone.
        uint8_t setting = 99;
        EXPECT_EQ(attribute.getSetting(c.kind, c.index, setting), 0);
        EXPECT_EQ(setting, 99);
        EXPECT_EQ(attribute.setSetting(c.kind, c.index, 1), 0);
    }
    EXPECT_EQ(attribute.setSetting(2, 1, 200), 1);
    EXPECT_EQ(settings(attribute).back(), 200);
}

TEST(GColorSmartAttributeTest, EqualityIgnoresKeysAndEquivalenceDoesNot)
{
    GColorSmartAttribute a(eAttr_ColorSmart);
    GColorSmartAttribute b(eAttr_ColorSmartSettings);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a.isEquivalent(&b));
    GColorSmartAttribute c(eAttr_ColorSmartExtraSettings);
    // Cleared so that copySettings() would be caught if it marked the attribute changed or took
    // the flag from a.
    c.setChanged(0);
    c.copySettings(a);
    EXPECT_TRUE(c == a);
    EXPECT_EQ(c.key(), eAttr_ColorSmartExtraSettings);
    EXPECT_EQ(c.isChanged(), 0);

    kv::test::RecordingPeripheral peripheral;
    EXPECT_EQ(a.sendTo(&peripheral), 0);
    EXPECT_TRUE(peripheral.calls.empty());
    EXPECT_EQ(a.isChanged(), 1);
}

}  // namespace
