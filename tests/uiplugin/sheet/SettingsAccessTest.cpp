// The typed settings access: reads by class, writes that record their old
// value before they store, the UI state's own keys, value lists, media codes
// and the routing of media codes to the custom sizes or the pool.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GCustomMediaSize.h"
#include "engine/device/GMedia.h"
#include "engine/device/GMediaPool.h"
#include "tests/uiplugin/SheetHarness.h"
#include "uiplugin/sheet/GSettingsAccess.h"
#include "uiplugin/sheet/GValueList.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

// Drives GSettingsAccess against the model's settings tree and checks both the returned flag and
// what the call left in its output, which is preset to a value that a missing write would expose.
// Writes run between beginChange and endChange, and changedKeys shows which of them were recorded.
// Attributes pass to the tree on insert and come back to the caller on removeByKey, which is why
// the tests delete what they remove. The media tests build on the same fixture but read from a
// pool in a holder of their own.
class SettingsAccessTest : public kv::test::SheetHarness { };

constexpr int32_t kProbe = 0x3F00;  // a key no printer's settings use

TEST_F(SettingsAccessTest, ReadsAValueOnlyFromAValueAttribute)
{
    // The attributes are made with the table and handed to the tree one per round. 0xFFFF is
    // stored as a signed 16-bit value, so it reads back as -1 and not as 65535.
    const struct {
        const char* name;
        GAttribute* stored;  // null: nothing stored
        int result;
        int32_t value;
    } cases[] = {
        {"stored 0xFFFF reads -1", new GValueAttribute(static_cast<int16_t>(0xFFFF), kProbe), 1, -1},
        {"largest positive", new GValueAttribute(0x7FFF, kProbe), 1, 0x7FFF},
        {"a string under the key", new GStringAttribute("7", kProbe), 0, 0},
        {"nothing under the key", nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delete m_settings->removeByKey(kProbe);
        if (c.stored) m_settings->insert(c.stored);
        // The failing cases expect 0, not 99: a read that finds no value attribute still
        // overwrites the output.
        int32_t value = 99;
        EXPECT_EQ(m_model->documentSettings().getValue(kProbe, value), c.result);
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(SettingsAccessTest, AWriteRecordsTheOldValueOnlyWhenTheValueChanges)
{
    put(kProbe, 4);
    m_model->beginChange(nullptr);
    GSettingsAccess settings = m_model->documentSettings();

    // Writing the value already stored counts as success but leaves no record, so an unchanged
    // setting does not look edited.
    EXPECT_EQ(settings.setValue(kProbe, 4), 1);
    EXPECT_TRUE(m_model->changedKeys().empty());
    EXPECT_EQ(settings.wasChanged(kProbe), 0);

    EXPECT_EQ(settings.setValue(kProbe, 5), 1);
    EXPECT_EQ(read(kProbe), 5);
    EXPECT_EQ(std::vector<int32_t>(m_model->changedKeys().begin(), m_model->changedKeys().end()),
        std::vector<int32_t> {kProbe});
    EXPECT_EQ(settings.wasChanged(kProbe), 1);

    // Cancel puts the recorded value back.
    m_model->revertEdit();
    EXPECT_EQ(read(kProbe), 4);
    m_model->endChange();
}

TEST_F(SettingsAccessTest, OnlyTheUiStateMakesAMissingKeyOnWrite)
{
    m_model->beginChange(nullptr);
    GSettingsAccess state = m_model->uiState();
    EXPECT_EQ(state.setValue(eAttr_UiPaperTab, 2), 1);
    int32_t value = 0;
    EXPECT_EQ(state.getValue(eAttr_UiPaperTab, value), 1);
    EXPECT_EQ(value, 2);
    // Writes to the UI state are left out of the changed keys, even when they create the key.
    EXPECT_TRUE(m_model->changedKeys().empty());
    // Found from the settings root too: the UI state lives in the tree.
    EXPECT_EQ(read(eAttr_UiPaperTab), 2);

    GSettingsAccess settings = m_model->documentSettings();
    // A key missing from the document settings is refused with 0, and the check after it makes
    // sure that the failed write left nothing behind.
    EXPECT_EQ(settings.setValue(kProbe, 3), 0);
    EXPECT_EQ(settings.has(kProbe), 0);

    GSettingsAccess configuration = m_model->configurationAccess();
    // addValue takes the value first and the key second, the reverse of setValue.
    EXPECT_EQ(configuration.addValue(1, kProbe), 0);
    EXPECT_EQ(configuration.has(kProbe), 0);
    m_model->endChange();
}

TEST_F(SettingsAccessTest, AStringWriteComparesTheNarrowText)
{
    m_settings->insert(new GStringAttribute("Draft", kProbe));
    m_model->beginChange(nullptr);
    GSettingsAccess settings = m_model->documentSettings();
    // The wide text equals the stored narrow one once converted, so the write succeeds without a
    // record.
    EXPECT_EQ(settings.setString(kProbe, RWWString(u"Draft")), 1);
    EXPECT_TRUE(m_model->changedKeys().empty());
    EXPECT_EQ(settings.setString(kProbe, RWCString("Final")), 1);
    RWWString text;
    EXPECT_EQ(settings.getString(kProbe, text), 1);
    EXPECT_EQ(text.str(), u"Final");
    EXPECT_EQ(m_model->changedKeys().size(), 1u);
    // The neighbouring key was never stored, so the string write fails just as a number write
    // does.
    EXPECT_EQ(settings.setString(kProbe + 1, RWCString("x")), 0);
    m_model->endChange();
}

TEST_F(SettingsAccessTest, AValueListStopsAtAChildOfAnotherClass)
{
    const struct {
        const char* name;
        std::vector<GAttribute*> children;
        int result;
        GValueList list;
    } cases[] = {
        {"values only", {new GValueAttribute(3, 0), new GValueAttribute(-1, 0)}, 1, {3, -1}},
        {"a string second", {new GValueAttribute(3, 0), new GStringAttribute("x", 0), new GValueAttribute(4, 0)}, 0,
            {3}},
        {"empty", {}, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delete m_settings->removeByKey(kProbe);
        auto* composite = new GAttributeComposite(kProbe);
        for (GAttribute* child : c.children)
            composite->insert(child);
        m_settings->insert(composite);
        // The nines must be gone in each case, so the list is emptied before it is filled. With a
        // string as second child the result is 0 and the list holds the 3 read before it; the 4
        // behind the string is not reached.
        GValueList list {9, 9, 9};
        EXPECT_EQ(m_model->documentSettings().getValueList(kProbe, list), c.result);
        EXPECT_EQ(list, c.list);
    }
    // Without a composite under the key the call fails earlier and leaves the caller's list as it
    // was, unlike the failure halfway through a composite.
    GValueList untouched {7};
    EXPECT_EQ(m_model->documentSettings().getValueList(kProbe + 1, untouched), 0);
    EXPECT_EQ(untouched, (GValueList {7}));
}

TEST_F(SettingsAccessTest, TheCurrentResolutionKeepsItsDefaultsFromTheFirstMissingKey)
{
    // Values are read in the order x, y, depth, and reading ends at the first missing one. With
    // 300 for x and no y, y stays 600 and the depth stays 1 although 8 is stored.
    const struct {
        const char* name;
        std::vector<int32_t> keys;  // stored under the resolution, in this order
        int result;
        uint16_t x, y, bits;
    } cases[] = {
        {"all three", {eAttr_XResolution, eAttr_YResolution, eAttr_BitsPerPixel}, 1, 300, 301, 8},
        {"no depth", {eAttr_XResolution, eAttr_YResolution}, 0, 300, 301, 1},
        {"no y: the depth is not read", {eAttr_XResolution, eAttr_BitsPerPixel}, 0, 300, 600, 1},
        {"an empty group", {}, 0, 600, 600, 1},
    };
    const std::map<int32_t, int16_t> values {
        {eAttr_XResolution, 300}, {eAttr_YResolution, 301}, {eAttr_BitsPerPixel, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delete m_settings->removeByKey(eAttr_Resolution);
        auto* group = new GAttributeComposite(eAttr_Resolution);
        for (int32_t key : c.keys)
            group->insert(new GValueAttribute(values.at(key), key));
        m_settings->insert(group);
        // Zero is none of the expected results, so the defaults 600, 600 and 1 must come from the
        // call.
        uint16_t x = 0, y = 0, bits = 0;
        EXPECT_EQ(m_model->documentSettings().currentResolution(x, y, bits), c.result);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(bits, c.bits);
    }
    // With the whole group gone the result is the same as for an empty group.
    delete m_settings->removeByKey(eAttr_Resolution);
    uint16_t x = 0, y = 0, bits = 0;
    EXPECT_EQ(m_model->documentSettings().currentResolution(x, y, bits), 0);
    EXPECT_EQ(std::vector<uint16_t>({x, y, bits}), std::vector<uint16_t>({600, 600, 1}));
}

// A pool of media at the settings' own resolution: 17385 and 17384 bound
// the sizes the printer takes when fit to size is off.
class MediaCodesTest : public SettingsAccessTest {
protected:
    void SetUp() override
    {
        SettingsAccessTest::SetUp();
        if (HasFatalFailure()) return;
        uint16_t x = 0, y = 0, bits = 0;
        // The media are made with the resolution the settings report, so the resolution does not
        // exclude them and the tests differ by size and rotation alone.
        m_model->documentSettings().currentResolution(x, y, bits);
        put(eAttr_Orientation, 0);
        m_holder = std::make_unique<GAttributeComposite>(kProbe);
        auto* pool = new GMediaPool(eAttr_MediaPool);
        // With orientation 0 the medium rotated by 90 drops out. The bounds are 100 by 100 and
        // 2000 by 2500: code 1 fits between them, code 2 is too large at 3000 by 3000, and code 4
        // is too narrow at 50.
        const struct {
            int16_t code;
            int16_t width, height;
            int32_t rotation;
        } media[] = {
            {17385, 100, 100, 0},
            {1, 500, 700, 0},
            {2, 3000, 3000, 0},
            {17384, 2000, 2500, 0},
            {3, 600, 600, 90},
            {4, 50, 2000, 0},
        };
        for (const auto& m : media)
            pool->insert(new GMedia("m", GPoint(m.width, m.height), GPoint(m.width, m.height), GPoint(0, 0), m.rotation,
                m.code, x, y, 190, 0, nullptr, nullptr));
        m_holder->insert(pool);
    }

    // Reading a media pool through getValueList gives the media codes in pool order. The 42 would
    // show up in the comparison if the list were not emptied first.
    GValueList codes()
    {
        GValueList list {42};
        EXPECT_EQ(GSettingsAccess(m_model.get(), m_holder.get(), GSettingsAccess::eMode_ReadOnly)
                      .getValueList(eAttr_MediaPool, list),
            1);
        return list;
    }

    std::unique_ptr<GAttributeComposite> m_holder;
};

TEST_F(MediaCodesTest, FitToSizeOffKeepsTheMediaWithinTheSmallestAndLargest)
{
    put(eAttr_FitToSize, 0);
    EXPECT_EQ(codes(), (GValueList {17385, 1, 17384}));
}

TEST_F(MediaCodesTest, FitToSizeOnListsEveryMediumOfTheOrientationAndResolution)
{
    put(eAttr_FitToSize, 1);
    // The size bounds no longer apply, so codes 2 and 4 join the list; code 3 stays out because of
    // its rotation.
    EXPECT_EQ(codes(), (GValueList {17385, 1, 2, 17384, 4}));
}

TEST_F(MediaCodesTest, CustomCodesGoToTheCustomSizesAndTheBoundsToThePool)
{
    auto* sizes = new GAttributeComposite(eAttr_CustomMediaSizes);
    sizes->insert(new GCustomMediaSize(0x4000, "Card", GCustomMediaSize::eUnit_HundredthInch, 400, 600, 0));
    // The same code is also in the pool with another size, so the width found below tells which of
    // the two places was searched.
    sizes->insert(new GCustomMediaSize(17384, "Odd", GCustomMediaSize::eUnit_HundredthInch, 400, 600, 0));
    delete m_settings->removeByKey(eAttr_CustomMediaSizes);
    m_settings->insert(sizes);
    GSettingsAccess holder(m_model.get(), m_holder.get(), GSettingsAccess::eMode_ReadOnly);

    const MHandle<GMedia> custom = holder.findMedia(0x4000, 0, 600);
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->key(), eAttr_UiCustomMedia);
    // The access is read-only for the holder, yet the lookup puts the medium it makes into the
    // model's UI state.
    EXPECT_EQ(m_model->findUiItem(eAttr_UiCustomMedia), custom.get());
    const GPoint size = custom->paperSize();
    // A second medium takes the first one's place in the UI state; the
    // first lives on while it is held (it used to be deleted under its
    // holder).
    const MHandle<GMedia> again = holder.findMedia(0x4000, 0, 600);
    ASSERT_TRUE(again);
    EXPECT_EQ(m_model->findUiItem(eAttr_UiCustomMedia), again.get());
    EXPECT_EQ(custom->paperSize().x(), size.x());
    EXPECT_EQ(custom->paperSize().y(), size.y());

    uint16_t x = 0, y = 0, bits = 0;
    m_model->documentSettings().currentResolution(x, y, bits);
    // The pool's media carry the current resolution, so the lookup has to pass the same x and y. A
    // width of 2000 is the pool's medium, not the custom size made above.
    const MHandle<GMedia> largest = holder.findMedia(17384, 0, x, y);
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->paperSize().x(), 2000);
    // This code is in neither the custom sizes nor the pool, and the handle comes back nil.
    EXPECT_TRUE(holder.findMedia(0x4001, 0, 600).isNil());
}

}  // namespace
