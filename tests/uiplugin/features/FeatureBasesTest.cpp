// The feature bases: the duplex binding turned with the page, the booklet
// choices and their pairs, the rule base's UI-state writes, and the combo
// and list box accessors over headless controls; the resource library's
// load count.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/device/GCustomMediaSize.h"
#include "engine/device/GMedia.h"
#include "engine/device/GMediaPool.h"
#include "engine/foundation/ClassIDs.h"
#include "platform/modules/Modules.h"
#include "tests/platform/ui/DialogBuilder.h"
#include "tests/uiplugin/SheetHarness.h"
#include "uiplugin/features/GBookletFeature.h"
#include "uiplugin/controls/GComboBoxAccess.h"
#include "uiplugin/features/GLinkedValueFeature.h"
#include "uiplugin/controls/GListBoxAccess.h"
#include "uiplugin/rules/GRule.h"
#include "uiplugin/sheet/GStringIdTables.h"
#include "uiplugin/sheet/GUIResources.h"
#include "uiplugin/sheet/GValueList.h"
#include "uiplugin/features/GValueRangeFeature.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Adds nothing to the harness; it only gives these tests a suite name of their own.
class FeatureBasesTest : public kv::test::SheetHarness { };

TEST_F(FeatureBasesTest, TheDuplexBindingIsTurnedInPortraitBothWays)
{
    GLinkedValueFeature duplex(m_model.get());
    // At 0 and 180 degrees the values 1 and 2 change places between the document and the screen;
    // at 90 and 270 they pass unchanged. The values 0 and 3 are not part of the swap. Since
    // swapping twice gives the start again, writing the shown value must bring back the stored
    // one: at 0 degrees a stored 1 shows as 2, and setting 2 stores 1.
    const struct {
        int16_t orientation;
        int16_t stored;
        int16_t shown;
    } cases[] = {
        {0, 1, 2},
        {0, 2, 1},
        {180, 1, 2},
        {180, 2, 1},
        {90, 1, 1},
        {90, 2, 2},
        {270, 1, 1},
        {270, 2, 2},
        {0, 0, 0},
        {90, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.orientation << " " << c.stored);
        put(eAttr_Orientation, c.orientation);
        put(eAttr_Duplex, c.stored);
        EXPECT_EQ(duplex.value(), c.shown);
        // No row expects 9, so reading the stored value afterwards proves that setValue wrote it.
        put(eAttr_Duplex, 9);
        EXPECT_EQ(duplex.setValue(c.shown), 1);
        EXPECT_EQ(read(eAttr_Duplex), c.stored);
    }
}

TEST_F(FeatureBasesTest, DuplexOffDuringABookletSwitchesTheBookletOffAndLeavesDuplexOff)
{
    put(eAttr_Orientation, 0);
    put(eAttr_Booklet, 1);
    put(eAttr_BookletPaperSize, 1);
    put(eAttr_Duplex, 1);
    GLinkedValueFeature duplex(m_model.get());
    EXPECT_EQ(duplex.linkedValue(), 1);
    // Switching a booklet off through GBookletFeature leaves Duplex at 2, as the next test shows.
    // Here the user asked for no duplex, so the 0 has to be what remains after the booklet is
    // gone.
    duplex.setValue(0);
    EXPECT_EQ(read(eAttr_Booklet), 0);
    EXPECT_EQ(read(eAttr_Duplex), 0);
}

TEST_F(FeatureBasesTest, ABookletChoiceStoresItsPairAndDuplexOne)
{
    GBookletFeature booklet(m_model.get());
    // A choice stands for a pair of layout and sheet: 2 on sheet 21 is choice 6, and 2 on sheet 6
    // is choice 10. A pair that belongs to no choice, such as 1 on sheet 7, reads as 0, the same
    // as no booklet.
    const struct {
        int16_t booklet, sheet, choice;
    } cases[] = {
        {0, 1, 0},
        {1, 1, 1},
        {2, 21, 6},
        {1, 6, 9},
        {2, 6, 10},
        {1, 7, 0},
        {3, 22, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.booklet << " " << c.sheet);
        put(eAttr_Booklet, c.booklet);
        put(eAttr_BookletPaperSize, c.sheet);
        EXPECT_EQ(booklet.value(), c.choice);
    }
    // Starts with duplex off, so the 1 read below must come from choosing a booklet.
    put(eAttr_Duplex, 0);
    booklet.setValue(7);
    EXPECT_EQ(read(eAttr_Booklet), 2);
    EXPECT_EQ(read(eAttr_BookletPaperSize), 23);
    EXPECT_EQ(read(eAttr_Duplex), 1);
    // Choice 0 does not restore the duplex value from before the booklet, which was 0, but stores
    // 2.
    booklet.setValue(0);
    EXPECT_EQ(read(eAttr_Booklet), 0);
    EXPECT_EQ(read(eAttr_Duplex), 2);
    EXPECT_EQ(GBookletFeature::choiceStringID(9), 13524);
    // 0xFFFF means that there is no string for the choice; callers must test for it before loading
    // a string.
    EXPECT_EQ(GBookletFeature::choiceStringID(11), 0xFFFF);
}

TEST_F(FeatureBasesTest, BookletChoicesForLetterWithThreeLayoutsAndBothBigSheets)
{
    ASSERT_EQ(GUIResources::loadResourceLibrary(RWWString(u"" KV_TEST_PLUGIN_STRINGS_PATH)), 1);
    ASSERT_NO_FATAL_FAILURE(OfferBigSheetsWithoutBookletTable());
    put(eAttr_PaperSize, 1);
    GValueList choices;
    EXPECT_EQ(GBookletFeature(m_model.get()).choices(choices), 1);
    // Choices 9 and 10 are the two layouts on sheet 6 and choice 6 is layout 2 on sheet 21, as in
    // the pairs of the test above. They can appear only because the big sheets were offered
    // beforehand.
    EXPECT_EQ(choices, (GValueList {0, 1, 5, 9, 10, 2, 6}));
    // Balances the load at the top. The library is shared by the whole process, and
    // UIResourcesTest expects to find none loaded when it starts.
    GUIResources::freeResourceLibrary();
}

TEST(StringIdTablesTest, ValuesMapToTheirStringsAndOthersToNone)
{
    // The ids do not simply follow from the value, so each table is probed at its edges and jumps.
    // In the table at 13000 the first value is 7, so 12 gives 13005 and 6 gives none. In the table
    // at 12120, 3 gives 12123 but 4 gives 12130, and in the one at 11032, 8 gives 11040 but 10
    // gives 13525.
    const struct {
        uint16_t (*table)(int16_t);
        int16_t value;
        uint16_t id;
    } cases[] = {
        {GStringIdTables::stringIds11301, 1, 11302},
        {GStringIdTables::stringIds11301, 2, 0xFFFF},
        {GStringIdTables::stringIds13000, 7, 13000},
        {GStringIdTables::stringIds13000, 12, 13005},
        {GStringIdTables::stringIds13000, 6, 0xFFFF},
        {GStringIdTables::stringIds11150, 1, 0xFFFF},
        {GStringIdTables::stringIds11150, 3, 11159},
        {GStringIdTables::stringIds12120, 3, 12123},
        {GStringIdTables::stringIds12120, 4, 12130},
        {GStringIdTables::stringIds12120, 7, 0xFFFF},
        {GStringIdTables::stringIds11032, 8, 11040},
        {GStringIdTables::stringIds11032, 10, 13525},
        {GStringIdTables::stringIds11032, -1, 0xFFFF},
        {GStringIdTables::stringIds11047, 3, 11050},
        {GStringIdTables::stringIds11351, 0, 11351},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.id);
        EXPECT_EQ(c.table(c.value), c.id);
    }
}

TEST_F(FeatureBasesTest, ARangeWithoutItsAttributeReadsZero)
{
    // No range is put into the model first, so the three getters must cope with a missing
    // attribute and answer 0 rather than leave a value unset.
    GValueRangeFeature range(m_model.get(), eAttr_ScalePercent, 0x3F30);
    EXPECT_EQ(range.maximum(), 0);
    EXPECT_EQ(range.minimum(), 0);
    EXPECT_EQ(range.step(), 0);
}

TEST_F(FeatureBasesTest, OnlyExactNamesOfCustomSizesMapToStandardCodes)
{
    // An existing list has to go first, or the settings would hold two lists under one key. The
    // removed object belongs to the caller, hence the delete.
    delete m_settings->removeByKey(eAttr_CustomMediaSizes);
    auto* sizes = new GAttributeComposite(eAttr_CustomMediaSizes);
    sizes->insert(new GCustomMediaSize(0x4001, "8K", GCustomMediaSize::eUnit_Millimetre, 270, 390, 0));
    sizes->insert(new GCustomMediaSize(0x4002, "8k", GCustomMediaSize::eUnit_Millimetre, 270, 390, 0));
    sizes->insert(new GCustomMediaSize(0x4003, "Double Post Card", GCustomMediaSize::eUnit_Millimetre, 200, 148, 0));
    m_settings->insert(sizes);
    // The name has to match in full and in case: "8K" turns 0x4001 into 44, while "8k" leaves
    // 0x4002 alone. A custom code that is not in the list and a standard code such as 9 also come
    // back unchanged.
    const struct {
        int16_t code, mapped;
    } cases[] = {{0x4001, 44}, {0x4002, 0x4002}, {0x4003, 41}, {0x4004, 0x4004}, {9, 9}};
    for (const auto& c : cases) {
        // The mapping changes its argument in place, so it works on a copy and the row keeps the
        // original code for the failure message.
        int16_t code = c.code;
        GUIResources::mapNamedCustomForm(code, *m_model);
        EXPECT_EQ(code, c.mapped) << c.code;
    }
}

// Its apply does nothing, so the UI state in the test changes only through the direct calls of
// raiseState and clearState.
class ProbeRule : public GRule {
public:
    using GRule::GRule;
    void apply(const KeyList&, int) override { }
};

TEST_F(FeatureBasesTest, RaisingAStateNeverLowersIt)
{
    ProbeRule rule(m_model.get());
    const int32_t key = 0x40003F10;
    // The result is the larger of the stored state and the minimum, and a missing state is created
    // with the minimum: 2 with minimum 1 stays 2, while 0 or nothing becomes 1.
    const struct {
        int16_t stored;  // -1: missing
        int16_t minimum;
        int32_t after;
    } cases[] = {{2, 1, 2}, {0, 1, 1}, {-1, 1, 1}, {1, 2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " " << c.minimum);
        // Clears what the previous row left; otherwise the row marked -1 would not start from a
        // missing state.
        m_model->removeUiItem(key);
        if (c.stored >= 0) m_model->uiState().addValue(c.stored, key);
        rule.raiseState(key, c.minimum);
        EXPECT_EQ(read(key), c.after);
    }
    // The last row left 2, so the 0 read next is the work of clearState.
    rule.clearState(key);
    EXPECT_EQ(read(key), 0);
}

// A modeless dialog with a drop-down list and a list box.
class ListAccessTest : public ::testing::Test {
protected:
    static constexpr int kCombo = 301, kList = 302;
    void SetUp() override
    {
        m_template = kv::test::DialogBuilder(u"Lists", 200, 120, WS_POPUP)
                         .add(kCombo, u"ComboBox", u"", CBS_DROPDOWNLIST, 8, 8, 100, 80)
                         .add(kList, u"ListBox", u"", 0, 8, 30, 100, 60)
                         .bytes();
        m_dialog = CreateDialogIndirectParamA(nullptr, m_template.data(), nullptr, &ListAccessTest::procedure, 0);
        ASSERT_NE(m_dialog, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when there may be no dialog to destroy.
        if (m_dialog) DestroyWindow(m_dialog);
    }
    // Returning true for WM_INITDIALOG lets the system set the default focus; false for the rest
    // leaves those messages to the default dialog handling.
    static INT_PTR procedure(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

    std::vector<uint8_t> m_template;
    HWND m_dialog = nullptr;
};

TEST_F(ListAccessTest, TheComboAccessorSelectsByDataAndTextAndKeepsTheSelectionWithoutAMatch)
{
    GComboBoxAccess combo(m_dialog, kCombo);
    // An empty combo box answers -1, while the list box accessor below answers 0xFFFF; callers
    // cannot use one test for both.
    EXPECT_EQ(combo.selectedData(), -1);
    RWCString text;
    EXPECT_EQ(combo.selectedText(text), 0);
    // The answer is the index of the new entry. The combo box has no sort style, so entries keep
    // the order of insertion and "A4" comes after "Letter".
    EXPECT_EQ(combo.addStringWithData(RWWString(u"Letter"), 1), 0);
    EXPECT_EQ(combo.addStringWithData(RWWString(u"A4"), 9), 1);
    EXPECT_EQ(combo.addStringWithData(RWWString(u"Legal"), 5), 2);
    combo.selectByData(9);
    EXPECT_EQ(combo.selection(), 1);
    // Data that no entry carries leaves the selection where it was instead of clearing it.
    combo.selectByData(42);
    EXPECT_EQ(combo.selection(), 1);
    EXPECT_EQ(combo.hasData(5), 1);
    EXPECT_EQ(combo.hasData(42), 0);
    // The comparison respects case, unlike the combo box's own CB_FINDSTRINGEXACT message, so
    // "legal" does not select "Legal" and entry 1 stays selected.
    combo.selectByText("legal");
    EXPECT_EQ(combo.selection(), 1);
    combo.selectByText("Legal");
    EXPECT_EQ(combo.selectedData(), 5);
    EXPECT_EQ(combo.selectedText(text), 1);
    EXPECT_EQ(std::string(text.data()), "Legal");
    EXPECT_EQ(combo.count(), 3);
}

TEST_F(ListAccessTest, TheListAccessorDeletesByTextAndAnswersNoneAsFFFF)
{
    GListBoxAccess list(m_dialog, kList);
    EXPECT_EQ(list.selectedData(), 0xFFFF);
    list.addStringWithData(RWWString(u"Draft"), 3);
    list.addStringWithData(RWWString(u"Final"), 4);
    list.addStringWithData(RWWString(u"Draft"), 5);
    // Only the first entry with the text goes: of the two drafts the one with data 3 is deleted,
    // and the one with data 5 is found below.
    list.deleteByText(RWWString(u"Draft"));
    EXPECT_EQ(list.count(), 2);
    list.selectByText(RWWString(u"Draft"));
    EXPECT_EQ(list.selectedData(), 5);
    RWWString text;
    EXPECT_EQ(list.selectedText(text), 1);
    EXPECT_EQ(text.str(), u"Draft");
    list.selectByData(77);
    EXPECT_EQ(list.selectedData(), 5);
}

TEST(UIResourcesTest, TwoInstancesLoadTheLibraryOnceAndTheSecondFreesIt)
{
    const RWWString path(u"" KV_TEST_PLUGIN_STRINGS_PATH);
    // A failed load leaves no module behind and must not count, or the two frees at the end would
    // not bring the count to zero.
    EXPECT_EQ(GUIResources::loadResourceLibrary(RWWString(u"/nonexistent/KVNONE.DLL")), 0);
    EXPECT_EQ(GUIResources::resourceModule(), nullptr);
    ASSERT_EQ(GUIResources::loadResourceLibrary(path), 1);
    HMODULE first = GUIResources::resourceModule();
    ASSERT_NE(first, nullptr);
    // The second load only raises the count to two and hands out the same module.
    ASSERT_EQ(GUIResources::loadResourceLibrary(path), 1);
    EXPECT_EQ(GUIResources::resourceModule(), first);
    RWWString text;
    EXPECT_EQ(GUIResources::loadString(11024, text), 5);
    EXPECT_EQ(text.str(), u"Paper");
    // One user is left after this free, so the handle and its file path must both still be valid.
    GUIResources::freeResourceLibrary();
    EXPECT_EQ(GUIResources::resourceModule(), first);
    EXPECT_FALSE(kv::platform::moduleFilePath(first).empty());
    GUIResources::freeResourceLibrary();
    EXPECT_EQ(GUIResources::resourceModule(), nullptr);
    // The second free unloads the library itself.
    EXPECT_TRUE(kv::platform::moduleFilePath(first).empty());
    // A load without a library answers 0 and also resets the text, which still held "Paper" from
    // the earlier call.
    EXPECT_EQ(GUIResources::loadString(11024, text), 0);
    EXPECT_TRUE(text.isNull());
}

}  // namespace
