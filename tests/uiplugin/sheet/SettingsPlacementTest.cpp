// The keys the settings tree places, on the shipped printer's tree: each is
// found where the tree keeps it and nowhere else, so that a page can neither
// read a stale copy nor write a second one; the watermark editor's choice on
// a tree that lost it goes to the job group, where the job reads it.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/attributes/SettingReader.h"
#include "engine/attributes/SettingsTree.h"
#include "tests/uiplugin/ResourceSheetHarness.h"
#include "uiplugin/features/GCollateFeature.h"
#include "uiplugin/watermarks/GWatermarkDefinitions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

class SettingsPlacementTest : public kv::test::ResourceSheetHarness {
protected:
    // Whether the root itself (not a group in it) holds the key.
    bool rootHolds(int32_t key) const
    {
        for (uint32_t i = 0; i < m_settings->entries(); ++i)
            if (m_settings->childAt(i)->key() == key) return true;
        return false;
    }

    std::string chosenName() const
    {
        const RWCString* name = SettingTextIn(SettingsTree::watermarkChoice(m_settings), eAttr_WatermarkName);
        return name ? name->str() : "<none>";
    }

    int32_t chosenPages() const
    {
        return SettingNumberIn(SettingsTree::watermarkChoice(m_settings), eAttr_WatermarkPages).value_or(-12345);
    }
};

TEST_F(SettingsPlacementTest, AKeyOfAGroupIsReachedOnlyThroughItsGroup)
{
    for (int32_t key : {eAttr_WatermarkPages, eAttr_WatermarkKind, eAttr_WatermarkName, eAttr_CollationAvailable,
             eAttr_WatermarkList}) {
        SCOPED_TRACE(attributeKeyName(key));
        GSettingsAccess place = m_model->settingsOf(key);
        EXPECT_EQ(place.has(key), 1) << "the shipped printer carries it where the tree keeps it";
        EXPECT_FALSE(place.path().empty());

        GSettingsAccess document = m_model->documentSettings();
        int32_t value = 0;
        EXPECT_EQ(document.has(key), 0);
        EXPECT_EQ(document.getValue(key, value), 0);
        EXPECT_EQ(document.setValue(key, 1), 0);
        EXPECT_EQ(document.setString(key, RWCString("Elsewhere")), 0);
        EXPECT_EQ(document.addValue(1, key), 0);
        EXPECT_FALSE(rootHolds(key));
    }
    EXPECT_TRUE(m_model->changedKeys().empty());
}

// The scale and copies ranges and the colour capability: read through the
// settings tree's accessors, which find the shipped printer's, and through
// no accessor of the pages.
TEST_F(SettingsPlacementTest, TheConfigurationsRangesAndColourAreReadOnlyThroughTheTreesAccessors)
{
    const MPersistentObject* configuration = m_model->configurationAccess().node();
    ASSERT_NE(SettingsTree::scaleRange(configuration), nullptr);
    EXPECT_EQ(SettingsTree::scaleRange(configuration)->maximum(), 400);
    ASSERT_NE(SettingsTree::copiesRange(configuration), nullptr);
    EXPECT_EQ(SettingsTree::copiesRange(configuration)->maximum(), 999);
    EXPECT_EQ(SettingsTree::colourCapability(configuration), 0);
    for (int32_t key : {eAttr_ScaleRange, eAttr_CopiesRange, eAttr_ConfigValue339}) {
        SCOPED_TRACE(attributeKeyName(key));
        int16_t maximum = 0;
        int32_t value = 0;
        EXPECT_EQ(m_model->configurationAccess().getRangeMaximum(key, maximum), 0);
        EXPECT_EQ(m_model->configurationAccess().getValue(key, value), 0);
    }
}

TEST_F(SettingsPlacementTest, AKeyOfTheRootIsNotTakenFromAJobGroupsCopy)
{
    GAttributeComposite* job = SettingsTree::jobSettings(m_settings);
    ASSERT_NE(job, nullptr);
    job->insert(new GValueAttribute(7, eAttr_Copies));
    int32_t copies = 0;
    EXPECT_EQ(m_model->settingsOf(eAttr_Copies).getValue(eAttr_Copies, copies), 1);
    EXPECT_EQ(copies, 1);
    kv::test::dropAllKeys(m_settings, eAttr_Copies);
    job->insert(new GValueAttribute(7, eAttr_Copies));
    EXPECT_EQ(m_model->settingsOf(eAttr_Copies).getValue(eAttr_Copies, copies), 0);
    EXPECT_EQ(m_model->settingsOf(eAttr_Copies).setValue(eAttr_Copies, 3), 0);
    EXPECT_EQ(SettingNumberIn(job, eAttr_Copies), 7);
}

// A DEVMODE of a driver that kept no watermark choice: the editor's choice
// is made in the job group, and undoing the edit puts the group's values
// back.
TEST_F(SettingsPlacementTest, TheEditorsChoiceOnATreeWithoutOneGoesToTheJobGroup)
{
    delete SettingsTree::jobSettings(m_settings)->removeByKey(eAttr_WatermarkChoice);
    ASSERT_EQ(SettingsTree::watermarkChoice(m_settings), nullptr);
    GWatermarkDefinitions definitions(m_model.get());
    m_model->beginChange(nullptr);
    definitions.selectName(RWWString(u"Draft"));
    EXPECT_EQ(chosenName(), "Draft");
    EXPECT_EQ(chosenPages(), 0);
    EXPECT_FALSE(rootHolds(eAttr_WatermarkName));
    EXPECT_FALSE(rootHolds(eAttr_WatermarkPages));
    EXPECT_TRUE(definitions.selectedNameChanged());

    m_model->revertEdit();
    m_model->endChange();
    EXPECT_EQ(chosenName(), "");
    EXPECT_EQ(chosenPages(), 2);
}

// The collate box writes and reads the printer's own collation, which the
// driver's DC_COLLATE answers from.
TEST_F(SettingsPlacementTest, TheCollateBoxKeepsThePrintersCollation)
{
    GCollateFeature collate(m_model.get());
    EXPECT_TRUE(collate.collateShown());
    collate.setValue(0);
    EXPECT_EQ(SettingsTree::collationAvailable(m_settings), 0);
    EXPECT_FALSE(collate.collateShown());
    collate.setValue(1);
    EXPECT_EQ(SettingsTree::collationAvailable(m_settings), 1);
    EXPECT_FALSE(rootHolds(eAttr_CollationAvailable));
}

}  // namespace
