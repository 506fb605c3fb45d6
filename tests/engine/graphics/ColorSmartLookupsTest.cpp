/*
 * Checks the two steps that turn a colour-smart setting into a device value. A state first yields
 * the choice for a kind of content, and a table in the device configuration then maps that choice
 * to a number or a string. A missing setting answers 0xFFFF, while a missing table or entry
 * answers 0 or an empty string.
 */
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GColorSmartAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GCountedPtr.h"
#include "engine/foundation/MAssociationList.h"
#include "engine/foundation/MPersistentAssociation.h"
#include "engine/graphics/ColorSmartLookups.h"
#include "engine/graphics/GColorMap.h"
#include "engine/graphics/GHalftone.h"
#include "engine/graphics/GState.h"

#include <gtest/gtest.h>

namespace {

TEST(ColorSmartLookupsTest, ReadsTheSettingOfAKindOrAnswersNone)
{
    GState settings(246);
    // Colour-map choices 11, 12, 13 and halftone choices 21, 22, 23 for text,
    // graphics and images.
    settings.insert(new GColorSmartAttribute(eAttr_ColorSmart, 11, 21, 12, 22, 13, 23));
    const GState empty(246);
    // The kind picks a pair from the attribute and the setting picks a member of it: kind 2 with
    // setting 1 is the last argument, 23. An index outside either range, an empty state and a null
    // state answer 0xFFFF.
    const struct {
        int kind, setting;
        const MPersistentObject* settings;
        uint16_t expected;
    } cases[] = {
        {0, 0, &settings, 11},
        {0, 1, &settings, 21},
        {1, 0, &settings, 12},
        {1, 1, &settings, 22},
        {2, 0, &settings, 13},
        {2, 1, &settings, 23},
        {3, 0, &settings, 0xFFFF},
        {0, 2, &settings, 0xFFFF},
        {-1, 1, &settings, 0xFFFF},
        {2, 1, &empty, 0xFFFF},
        {2, 1, nullptr, 0xFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << "," << c.setting);
        EXPECT_EQ(ReadColorSmartSetting(c.kind, c.setting, c.settings), c.expected);
    }
}

// A device table under `key` mapping choices to value attributes, and choice
// 9 to a string attribute.
MAssociationList* colorSmartTable(const int32_t& key, std::initializer_list<std::pair<int16_t, int16_t>> entries)
{
    auto* table = new MAssociationList(key);
    for (const auto& [choice, value] : entries)
        table->addAssociation(
            new MPersistentAssociation(new GValueAttribute(choice, 0), new GValueAttribute(value, 0), 0));
    table->addAssociation(new MPersistentAssociation(new GValueAttribute(9, 0), new GStringAttribute("Photo", 0), 0));
    return table;
}

TEST(ColorSmartLookupsTest, DeviceTablesMapChoicesToDeviceValues)
{
    auto* configuration = new GConfiguration;
    // The entry for -1 is what a lookup of 0xFFFF finds, because both have the same 16 bits.
    configuration->insert(colorSmartTable(eAttr_ColorSmartHalftoneTable, {{1, 300}, {2, 301}, {-1, 7}}));
    configuration->insert(colorSmartTable(eAttr_ColorSmartColorMapTable, {{1, 400}}));
    const GCountedPtr device(configuration);

    EXPECT_EQ(LookupHalftoneValue(device, 1), 300);
    EXPECT_EQ(LookupHalftoneValue(device, 2), 301);
    // A document without colour-smart settings asks for 0xFFFF.
    EXPECT_EQ(LookupHalftoneValue(device, 0xFFFF), 7);
    // Choice 3 is not in the table, so the answer is 0, which a caller cannot tell from an entry
    // that maps to 0.
    EXPECT_EQ(LookupHalftoneValue(device, 3), 0);
    EXPECT_EQ(LookupColorMapValue(device, 1), 400);
    EXPECT_EQ(LookupColorMapValue(device, 2), 0);
    // The attributes give a device its value through the same tables.
    EXPECT_EQ(GHalftone(2, 0).applyTo(device), 301);
    // The halftone and colour map apply their own value as the choice: 1 finds 400, and 5 has no
    // entry and gives 0.
    EXPECT_EQ(GColorMap(1, 0).applyTo(device), 400);
    EXPECT_EQ(GColorMap(5, 0).applyTo(device), 0);
    // A string entry is no value, and a value entry no string.
    EXPECT_EQ(LookupMappedValue(eAttr_ColorSmartHalftoneTable, device, 9), 0);
    EXPECT_EQ(LookupMappedString(eAttr_ColorSmartHalftoneTable, device, 9), RWCString("Photo"));
    EXPECT_EQ(LookupMappedString(eAttr_ColorSmartHalftoneTable, device, 1), RWCString());

    // A configuration without tables and an empty pointer are both valid input and give the same
    // answers as a missing entry.
    const GCountedPtr bare(new GConfiguration);
    EXPECT_EQ(LookupHalftoneValue(bare, 1), 0);
    EXPECT_EQ(LookupColorMapValue(GCountedPtr(), 1), 0);
    EXPECT_EQ(LookupMappedString(eAttr_ColorSmartColorMapTable, bare, 1), RWCString());
}

}  // namespace
