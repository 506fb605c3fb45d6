// The layout options: copies and orientation on the general page (template
// 1000), printing on both sides and pages per sheet on the layout page
// (template 3000), and the orientation with the rotate box, the both-sides
// boxes over the page-relative binding, collate and the paper-size guard of
// key 915 on dialogs of their own.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/attributes/SettingsTree.h"
#include "engine/device/GMedia.h"
#include "engine/device/GMediaPool.h"
#include "engine/foundation/ClassIDs.h"
#include "platform/ui/Prsht.h"
#include "tests/platform/ui/DialogBuilder.h"
#include "tests/uiplugin/PaperPageHarness.h"
#include "uiplugin/controls/GCollateControl.h"
#include "uiplugin/features/GCollateFeature.h"
#include "uiplugin/controls/GCopiesControl.h"
#include "uiplugin/features/GCopiesFeature.h"
#include "uiplugin/controls/GDuplexBookletControl.h"
#include "uiplugin/features/GDuplexBookletFeature.h"
#include "uiplugin/controls/GDuplexControl.h"
#include "uiplugin/features/GLinkedValueFeature.h"
#include "uiplugin/controls/GOption915Control.h"
#include "uiplugin/features/GOption915Feature.h"
#include "uiplugin/controls/GOrientationControl.h"
#include "uiplugin/features/GOrientationFeature.h"
#include "uiplugin/controls/GPagesPerSheetControl.h"
#include "uiplugin/features/GPagesPerSheetFeature.h"
#include "uiplugin/features/GPaperSizeFeature.h"
#include "uiplugin/controls/GRotatingOrientationControl.h"
#include "uiplugin/sheet/GTypedNumber.h"
#include "uiplugin/sheet/GValueList.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Page 1000.
constexpr int kCopiesField = 1021, kCopiesSpin = 1022, kSeveralCopies = 1023, kOneCopy = 1024, kPortrait = 1031,
              kLandscape = 1032, kTurned = 1033;
// Page 3000.
constexpr int kBothSides = 3011, kFlip = 3012, kPagesField = 3015, kPagesSpin = 3016, kBorders = 3019,
              kOrderLabel = 3040, kOrders = 3041;
// The dialogs of the test's own.
constexpr int kFirst = 100, kSecond = 101, kThird = 102;
// Serves both as the size number of the test's own media and as the stored paper size, so that the
// current paper is found among them.
constexpr int16_t kOwnPaper = 24;

// The first number of an entry is the id of an item in the page's template, and {0, 0} closes the
// table.
const GDialogControl::Item kCopiesItems[] = {{1021, 101}, {1022, 101}, {1024, 101}, {1023, 101}, {0, 0}};
const GDialogControl::Item kOrientationItems[] = {{1031, 102}, {1032, 103}, {1033, 107}, {0, 0}};
const GDialogControl::Item kDuplexItems[] = {{3011, 302}, {3012, 303}, {0, 0}};
const GDialogControl::Item kPagesItems[] = {
    {3015, 323}, {3016, 323}, {3017, 323}, {3019, 324}, {3040, 0xFFFFFFFF}, {3041, 325}, {0, 0}};
// Shared by several controls that give the places their own meaning. The first item is both sides,
// portrait, collate or key 915, the second is flip or landscape, and the third is the variant or
// the rotate box.
const GDialogControl::Item kOwnItems[] = {{kFirst, 1}, {kSecond, 2}, {kThird, 3}, {0, 0}};

// Fixture for controls on a real dialog. A test makes the page, adds the control to it and then
// creates the dialog, in this order, because the dialog is given the page when it is created. From
// there on a test either acts on the items and reads the settings, or changes the settings and
// calls refreshControls to see what the items show.
class LayoutOptionsTest : public kv::test::PaperPageHarness {
protected:
    void SetUp() override
    {
        PaperPageHarness::SetUp();
        // A fatal failure in the base class ends just its own SetUp, so it has to be asked for
        // here before the settings are used.
        if (HasFatalFailure()) return;
        // The common starting point: upright page, one-sided, one copy, no booklet. Tests store
        // just what differs from it.
        put(eAttr_PaperSize, 1);
        put(eAttr_Orientation, 0);
        put(eAttr_Duplex, 0);
        put(eAttr_Booklet, 0);
        put(eAttr_BookletPaperSize, 1);
        put(eAttr_PrintOnBackSide, 3);
        put(eAttr_Key905, 0);
        put(eAttr_OutputBin, 1);
        put(eAttr_Copies, 1);
        put(eAttr_Collate, 0);
        put(eAttr_CollationAvailable, 1);
        put(eAttr_FitToSize, 0);
        put(eAttr_RelaxedFormMatching, 0);
        putUiState(eAttr_UiBackSideState, 0);
        putUiState(eAttr_UiPageLayoutState, 0);
        putUiState(eAttr_UiDuplexState, 0);
        // Pages per sheet live inside the n-up composite.
        delete m_settings->removeByKey(eAttr_PagesPerSheet);
        // Both the count at the root and an existing composite are removed, so that the one built
        // below is the single place where the count is found.
        delete m_settings->removeByKey(eAttr_NupSettings);
        m_layout = new GAttributeComposite(eAttr_NupSettings);
        m_layout->insert(new GValueAttribute(1, eAttr_PagesPerSheet));
        m_layout->insert(new GValueAttribute(0, eAttr_NupOption267));
        m_layout->insert(new GValueAttribute(0, eAttr_NupOption268));
        // From here on the settings tree holds the composite and m_layout merely points into it.
        // Whoever removes the composite must clear m_layout as well.
        m_settings->insert(m_layout);
    }

    // Makes the page without a window. The id is kept because show needs it again to pick the
    // template, which leaves room to add controls in between.
    void openPage(int16_t id)
    {
        m_page = std::make_unique<GPage>(m_model.get(), id, 0);
        m_pageId = id;
    }

    void show()
    {
        // The page travels as the creation parameter, which is how the shared page procedure
        // learns which page the window belongs to. The page must therefore outlive the dialog.
        m_dialog = CreateDialogParamW(GUIResources::resourceModule(), MAKEINTRESOURCEW(m_pageId), m_sheet,
            &GPage::pageProcedure, reinterpret_cast<LPARAM>(m_page.get()));
        ASSERT_NE(m_dialog, nullptr);
    }

    // Three buttons of the given style, items 100 to 102.
    void showOwn(DWORD style)
    {
        // The style applies to the first two buttons; the third is a check box in any case.
        // WS_GROUP on the first and the third keeps the first two a group of their own, so that as
        // radio buttons they clear each other and leave the box alone.
        openOwn(kv::test::DialogBuilder(u"Layout", 200, 80, WS_POPUP)
                    .add(kFirst, u"Button", u"First", style | WS_GROUP | WS_TABSTOP, 8, 8, 100, 10)
                    .add(kSecond, u"Button", u"Second", style, 8, 22, 100, 10)
                    .add(kThird, u"Button", u"Third", BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, 8, 36, 100, 10)
                    .bytes());
    }

    // The text typed into the field; the focus then leaves it.
    void type(int id, const char16_t* text)
    {
        // The field needs the focus first, since it is the loss of focus at the end that makes the
        // control take the text. Setting the text alone stores nothing yet.
        SetFocus(item(id));
        SetDlgItemTextW(m_dialog, id, text);
        SetFocus(m_dialog);
    }

    void spin(int id, int delta)
    {
        // The notification is sent by hand with position 0, so the new value has to come from the
        // field or the settings, not from the position of the spin control.
        NMUPDOWN change {{item(id), static_cast<UINT_PTR>(id), UDN_DELTAPOS}, 0, delta};
        SendMessageW(m_dialog, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&change));
    }

    void check(int id, bool on)
    {
        // A click toggles the box, so it is sent just when the state differs from the wanted one.
        if (checked(id) != on) click(id);
    }

    std::u16string text(int id)
    {
        char16_t buffer[64] = {};
        GetDlgItemTextW(m_dialog, id, buffer, 64);
        return buffer;
    }

    bool enabled(int id) { return IsWindowEnabled(item(id)) != FALSE; }

    // Gives -1 when the key is missing or holds another kind of attribute. None of the tests
    // stores -1 there, so a lost key makes a comparison fail.
    int32_t layout(int32_t key)
    {
        const auto* value = dynamic_cast<const GValueAttribute*>(m_layout->findByKey(key));
        return value ? value->value() : -1;
    }

    void putLayout(int32_t key, int16_t value)
    {
        // The cast is unchecked: the key must be one of the three that SetUp puts into the
        // composite, and the composite must still be there.
        static_cast<GValueAttribute*>(m_layout->findByKey(key))->setValue(value);
    }

    // The copy range of the printer, in place of the one it has.
    void copiesRange(int16_t minimum, int16_t maximum, int16_t step)
    {
        MPersistentObject* configuration = m_model->configurationAccess().node();
        // An ASSERT leaves this helper alone and not the test, which is why the callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(configuration, nullptr);
        // An existing range is changed in place, its own value going to the minimum, just as in
        // the new range made below when there is none.
        if (auto* range = dynamic_cast<GRangeAttribute*>(configuration->findByKey(eAttr_CopiesRange))) {
            range->setMinimum(minimum);
            range->setMaximum(maximum);
            range->setStep(step);
            range->setValue(minimum);
            return;
        }
        configuration->insert(new GRangeAttribute(minimum, maximum, step, minimum, eAttr_CopiesRange));
    }

    // A paper of the test's own, the current one, at 0, 90 and 270 and,
    // when offered, turned round (180).
    void offerTurnedPaper(bool offered)
    {
        // Needs a media pool in the configuration. The new media are handed to the pool.
        auto* pool = static_cast<GMediaPool*>(
            m_model->configurationAccess().findAttribute(eAttr_MediaPool, ClassID::GMediaPool));
        ASSERT_NE(pool, nullptr);
        uint16_t x = 0, y = 0, bits = 0;
        // The media are made for the resolution the settings use now, so that a search at this
        // resolution can find them. The sizes fit together: 5100 less 100 on both sides is 4900,
        // and 6600 less 200 is 6400.
        m_model->documentSettings().currentResolution(x, y, bits);
        for (int32_t rotation : {0, 90, 180, 270})
            if (rotation != 180 || offered)
                pool->insert(new GMedia("own", GPoint(5100, 6600), GPoint(4900, 6400), GPoint(100, 100), rotation,
                    kOwnPaper, x, y, 190, 0, nullptr, nullptr));
        put(eAttr_PaperSize, kOwnPaper);
    }

    int16_t m_pageId = 0;
    GAttributeComposite* m_layout = nullptr;
};

// Pages per sheet -------------------------------------------------------------

TEST_F(LayoutOptionsTest, TypedPagesPerSheetSnapToTheCountsThePrinterLaysOut)
{
    openPage(3000);
    add(std::make_unique<GPagesPerSheetControl>(std::make_unique<GPagesPerSheetFeature>(m_model.get()), kPagesItems));
    ASSERT_NO_FATAL_FAILURE(show());
    // The counts are 1, 2, 4, 6, 9 and 16, and the nearest one wins. 7 is one away from 6 and two
    // from 9, so it gives 6; 13 is four away from 9 and three from 16, so it gives 16. Halfway the
    // larger one is taken: 3 gives 4 and 5 gives 6. Below the list the result is 1, above it 16.
    const struct {
        const char16_t* typed;
        int32_t stored;
    } cases[] = {
        {u"7", 6},
        {u"0", 1},
        {u"13", 16},
        {u"3", 4},
        {u"5", 6},
        {u"8", 9},
        {u"12", 9},
        {u"2", 2},
        {u" 9 ", 9},
        {u"-4", 1},
        // Far past 16 bits: clamped in the wide type, never wrapped to 1.
        {u"65538", 16},
        {u"99999999999999999999999", 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kv::platform::utf16ToUtf8(c.typed));
        // Every case starts from 4, so that a result left over from the case before cannot pass
        // for a new one.
        putLayout(eAttr_PagesPerSheet, 4);
        m_page->refreshControls(1);
        type(kPagesField, c.typed);
        EXPECT_EQ(layout(eAttr_PagesPerSheet), c.stored);
        // Stored value and field are both checked, since the field has to be rewritten with the
        // count that was chosen.
        EXPECT_EQ(GTypedNumber::parse(text(kPagesField)), c.stored);
    }
}

TEST_F(LayoutOptionsTest, OnePageASheetClearsAndDisablesTheBorderAndOrderItems)
{
    putLayout(eAttr_PagesPerSheet, 4);
    // The border flag starts as 1, so that a change made by the control can be told from a flag
    // that was never set.
    putLayout(eAttr_NupOption267, 1);
    openPage(3000);
    add(std::make_unique<GPagesPerSheetControl>(std::make_unique<GPagesPerSheetFeature>(m_model.get()), kPagesItems));
    ASSERT_NO_FATAL_FAILURE(show());
    EXPECT_TRUE(checked(kBorders));
    for (int id : {kBorders, kOrderLabel, kOrders})
        EXPECT_TRUE(enabled(id)) << id;

    // 0 is below the smallest count and becomes 1, which is the state in which borders and order
    // mean nothing.
    type(kPagesField, u"0");
    EXPECT_EQ(layout(eAttr_PagesPerSheet), 1);
    EXPECT_FALSE(checked(kBorders));
    for (int id : {kBorders, kOrderLabel, kOrders})
        EXPECT_FALSE(enabled(id)) << id;
    // The border flag itself is left as it was.
    EXPECT_EQ(layout(eAttr_NupOption267), 1);

    // Several pages again take the box as it shows: cleared.
    type(kPagesField, u"2");
    for (int id : {kBorders, kOrderLabel, kOrders})
        EXPECT_TRUE(enabled(id)) << id;
    EXPECT_FALSE(checked(kBorders));
    // The flag was still 1 while there was one page. The box, cleared on the way, is now written
    // back, so going to one page and back turns 1 into 0.
    EXPECT_EQ(layout(eAttr_NupOption267), 0);
}

TEST_F(LayoutOptionsTest, TextThatIsNoNumberIsIgnoredAndTheFieldShowsTheStoredCountAgain)
{
    putLayout(eAttr_PagesPerSheet, 6);
    openPage(3000);
    add(std::make_unique<GPagesPerSheetControl>(std::make_unique<GPagesPerSheetFeature>(m_model.get()), kPagesItems));
    ASSERT_NO_FATAL_FAILURE(show());
    // The whole text must be a number. Reading as far as possible would make 4 of 4x and 1 of 1.5,
    // and the stored 6 would be lost.
    for (const char16_t* typed : {u"", u"x", u"4x", u"1.5", u"--2"}) {
        SCOPED_TRACE(kv::platform::utf16ToUtf8(typed));
        type(kPagesField, typed);
        EXPECT_EQ(layout(eAttr_PagesPerSheet), 6);
        EXPECT_EQ(text(kPagesField), u"6");
    }
}

TEST_F(LayoutOptionsTest, TheSpinControlStepsThroughTheCountsAndRoundTheEnds)
{
    openPage(3000);
    add(std::make_unique<GPagesPerSheetControl>(std::make_unique<GPagesPerSheetFeature>(m_model.get()), kPagesItems));
    ASSERT_NO_FATAL_FAILURE(show());
    // A step moves to the neighbour in the list of counts and does not add the delta: from 2 one
    // up is 4. The size of the delta does not matter, as -3 from 16 gives 9. Past either end the
    // list starts again at the other.
    const struct {
        int16_t from;
        int delta;
        int32_t to;
    } cases[] = {
        {1, 1, 2},
        {2, 1, 4},
        {9, 1, 16},
        {16, 1, 1},
        {1, -1, 16},
        {6, -1, 4},
        {16, -3, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " by " << c.delta);
        putLayout(eAttr_PagesPerSheet, c.from);
        m_page->refreshControls(1);
        spin(kPagesSpin, c.delta);
        EXPECT_EQ(layout(eAttr_PagesPerSheet), c.to);
        EXPECT_EQ(GTypedNumber::parse(text(kPagesField)), c.to);
    }
    // The field is taken before the step: 7 typed (not yet left) is 6, one up is 9.
    SetDlgItemTextW(m_dialog, kPagesField, u"7");
    // Had the step started from the stored count, which the last case left at 9, the result would
    // be 16.
    spin(kPagesSpin, 1);
    EXPECT_EQ(layout(eAttr_PagesPerSheet), 9);
}

TEST_F(LayoutOptionsTest, LeavingThePageTakesACountTypedIntoTheField)
{
    openPage(3000);
    add(std::make_unique<GPagesPerSheetControl>(std::make_unique<GPagesPerSheetFeature>(m_model.get()), kPagesItems));
    ASSERT_NO_FATAL_FAILURE(show());
    // The text is set without moving the focus, so leaving the page is the one event that can take
    // it. 10 is one away from 9 and six from 16.
    SetDlgItemTextW(m_dialog, kPagesField, u"10");
    NMHDR leaving {m_sheet, 0, PSN_KILLACTIVE};
    SendMessageW(m_dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&leaving));
    EXPECT_EQ(layout(eAttr_PagesPerSheet), 9);
    EXPECT_EQ(text(kPagesField), u"9");
}

TEST_F(LayoutOptionsTest, TheBorderBoxAndTheOrderListWriteTheirKeysWithSeveralPages)
{
    putLayout(eAttr_PagesPerSheet, 4);
    openPage(3000);
    add(std::make_unique<GPagesPerSheetControl>(std::make_unique<GPagesPerSheetFeature>(m_model.get()), kPagesItems));
    ASSERT_NO_FATAL_FAILURE(show());
    // The library's count of extra layouts reads 3: four orders.
    EXPECT_EQ(entries(kOrders),
        (std::vector<std::string> {"Right, then down", "Down, then right", "Left, then down", "Down, then left"}));
    EXPECT_EQ(selectedData(kOrders), 0);

    // The box and the list write separate keys. The border flag is read again after the order has
    // changed, to show that the second write left it alone.
    click(kBorders);
    EXPECT_EQ(layout(eAttr_NupOption267), 1);
    ASSERT_TRUE(choose(kOrders, 3));
    EXPECT_EQ(layout(eAttr_NupOption268), 3);
    EXPECT_EQ(layout(eAttr_NupOption267), 1);

    // Stored behind the control's back, the new order appears in the list once the controls are
    // refreshed.
    putLayout(eAttr_NupOption268, 1);
    m_page->refreshControls(1);
    EXPECT_EQ(selectedData(kOrders), 1);
}

TEST_F(LayoutOptionsTest, TheKeysAreReadAtTheRootWithoutTheLayoutComposite)
{
    // removeByKey hands the composite over to the caller, who deletes it. m_layout pointed to the
    // same object and is cleared, so layout and putLayout must not be used after this.
    delete m_settings->removeByKey(eAttr_NupSettings);
    m_layout = nullptr;
    put(eAttr_PagesPerSheet, 9);
    GPagesPerSheetFeature pages(m_model.get());
    // With no composite in the tree, the feature finds the count at the root, and the write below
    // goes to the same place.
    EXPECT_EQ(pages.value(), 9);
    m_model->beginChange(nullptr);
    EXPECT_TRUE(pages.setValue(4));
    // Asked while the edit is still open, between beginChange and endChange.
    EXPECT_TRUE(pages.changedInEdit());
    m_model->endChange();
    EXPECT_EQ(read(eAttr_PagesPerSheet), 4);
}

TEST_F(LayoutOptionsTest, TheCountOfExtraLayoutsDecidesHowManyPageOrdersAreOffered)
{
    const struct {
        const char* library;
        GValueList orders;
    } cases[] = {
        {KV_TEST_FOUR_ORDERS_PATH, {0, 1, 2, 3}},
        {KV_TEST_TWO_ORDERS_PATH, {0, 1}},
    };
    // The library that the fixture works with is released first, because each case loads one of
    // its own.
    GUIResources::freeResourceLibrary();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        ASSERT_EQ(GUIResources::loadResourceLibrary(RWWString(kv::platform::utf8ToUtf16(c.library))), 1);
        // The 7 that is already in the list must be gone afterwards: choices replaces the content
        // and does not append to it.
        GValueList orders {7};
        GPagesPerSheetFeature(m_model.get()).choices(orders);
        EXPECT_EQ(orders, c.orders);
        GUIResources::freeResourceLibrary();
    }
    // The usual resources are loaded again, so that what follows finds the library the fixture
    // expects.
    LoadResourceLibrary(KV_TEST_RESOURCES_PATH);

    // The text numbers run on from 11047, so order 3 has 11047 + 3 = 11050. Orders outside 0 to 3
    // have no text and give 0xFFFF.
    const struct {
        int16_t order;
        uint16_t text;
    } texts[] = {{0, 11047}, {3, 11050}, {4, 0xFFFF}, {-1, 0xFFFF}};
    for (const auto& t : texts)
        EXPECT_EQ(GPagesPerSheetFeature::choiceText(t.order), t.text) << t.order;
}

// Printing on both sides --------------------------------------------------------

TEST_F(LayoutOptionsTest, BothSidesStoreTheBindingThatMatchesThePageAndShowTheSameChoiceAgain)
{
    // The flip box is relative to the page, the stored binding is not. Upright, at 0 or 180,
    // flipped is 1 and not flipped is 2; in landscape, at 90 or 270, the two numbers change
    // places.
    const struct {
        int16_t orientation;
        bool flip;
        int32_t duplex;
    } cases[] = {
        {0, true, 1},
        {0, false, 2},
        {180, true, 1},
        {180, false, 2},
        {90, true, 2},
        {90, false, 1},
        {270, true, 2},
    };
    openPage(3000);
    add(std::make_unique<GDuplexBookletControl>(std::make_unique<GDuplexBookletFeature>(m_model.get()), kDuplexItems));
    ASSERT_NO_FATAL_FAILURE(show());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.orientation << (c.flip ? " flipped" : ""));
        put(eAttr_Orientation, c.orientation);
        put(eAttr_Duplex, 0);
        // The variant and its bin from an earlier job: page 3000 has no item
        // for the variant, so both sides write it off.
        put(eAttr_Key905, 1);
        put(eAttr_OutputBin, 2);
        m_page->refreshControls(1);
        // The next click toggles the box, so the case makes sense only from an unchecked box;
        // otherwise the test stops here.
        ASSERT_FALSE(checked(kBothSides));
        EXPECT_FALSE(enabled(kFlip));

        click(kBothSides);
        check(kFlip, c.flip);
        EXPECT_EQ(read(eAttr_Duplex), c.duplex);
        EXPECT_EQ(read(eAttr_Key905), 0);
        EXPECT_EQ(read(eAttr_OutputBin), 1);

        // The way back: from binding and orientation together the control must find the same two
        // boxes again.
        m_page->refreshControls(1);
        EXPECT_TRUE(checked(kBothSides));
        EXPECT_EQ(checked(kFlip), c.flip);
        EXPECT_TRUE(enabled(kFlip));
    }
    // The last case left both boxes checked. Clearing the first one stores 0 and also clears and
    // greys the flip box.
    click(kBothSides);
    EXPECT_EQ(read(eAttr_Duplex), 0);
    EXPECT_FALSE(checked(kFlip));
    EXPECT_FALSE(enabled(kFlip));
}

TEST_F(LayoutOptionsTest, TheCombinedChoiceReadsAndWritesTheBindingAndTheVariant)
{
    GDuplexBookletFeature duplex(m_model.get());
    // One number stands for three keys. Choices 1 and 3 are not flipped, 2 and 4 are flipped, and
    // 3 and 4 add the variant together with bin 2. Choice 4 on an upright page gives binding 1
    // with variant 1, while choice 3 in landscape also gives binding 1, because not flipped is 1
    // there.
    const struct {
        int16_t orientation;
        int16_t choice;
        int32_t stored;
        int32_t variant;
        int32_t bin;
    } cases[] = {
        {0, 1, 2, 0, 1},
        {0, 4, 1, 1, 2},
        {90, 3, 1, 1, 2},
        {90, 2, 2, 0, 1},
        {0, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.orientation << " choice " << c.choice);
        put(eAttr_Orientation, c.orientation);
        duplex.setValue(c.choice);
        EXPECT_EQ(read(eAttr_Duplex), c.stored);
        EXPECT_EQ(read(eAttr_Key905), c.variant);
        EXPECT_EQ(read(eAttr_OutputBin), c.bin);
        // The choice is worked out again from the stored keys and the orientation, so a mistake in
        // either direction shows up here.
        EXPECT_EQ(duplex.value(), c.choice);
    }
    // A value outside the choices is stored as the binding, the variant kept.
    put(eAttr_Key905, 1);
    duplex.setValue(7);
    EXPECT_EQ(read(eAttr_Duplex), 7);
    EXPECT_EQ(read(eAttr_Key905), 1);
    EXPECT_EQ(duplex.value(), 7);
}

TEST_F(LayoutOptionsTest, AThirdItemChoosesTheVariantWithTheSecondBin)
{
    // Id 0 goes with a page whose dialog is built by showOwn and not loaded from a template.
    m_page = std::make_unique<GPage>(m_model.get(), 0, 0);
    add(std::make_unique<GDuplexBookletControl>(std::make_unique<GDuplexBookletFeature>(m_model.get()), kOwnItems));
    ASSERT_NO_FATAL_FAILURE(showOwn(BS_AUTOCHECKBOX));
    EXPECT_FALSE(enabled(kSecond));
    EXPECT_FALSE(enabled(kThird));
    // The presses build on one another and must stay in this order. Both sides stores 2, the third
    // box adds the variant and moves to bin 2, the flip box changes the binding and keeps the
    // variant, and the third box again takes variant and bin back.
    const struct {
        int press;
        int32_t duplex;
        int32_t variant;
        int32_t bin;
    } presses[] = {
        {kFirst, 2, 0, 1},
        {kThird, 2, 1, 2},
        {kSecond, 1, 1, 2},
        {kThird, 1, 0, 1},
    };
    for (const auto& p : presses) {
        SCOPED_TRACE(p.press);
        click(p.press);
        EXPECT_EQ(read(eAttr_Duplex), p.duplex);
        EXPECT_EQ(read(eAttr_Key905), p.variant);
        EXPECT_EQ(read(eAttr_OutputBin), p.bin);
        EXPECT_TRUE(enabled(kThird));
    }
    // The variant is stored directly and then shown, so that clearing both sides starts with the
    // third box checked and has something to clear.
    put(eAttr_Key905, 1);
    m_page->refreshControls(1);
    EXPECT_TRUE(checked(kThird));
    click(kFirst);
    EXPECT_EQ(read(eAttr_Duplex), 0);
    EXPECT_EQ(read(eAttr_Key905), 0);
    for (int id : {kSecond, kThird}) {
        EXPECT_FALSE(checked(id)) << id;
        EXPECT_FALSE(enabled(id)) << id;
    }
}

// Both sides are offered while the printer prints them itself (its duplex
// unit, whose state the duplex rule keeps) or lets the backs be printed by
// hand; a printer with neither hides the boxes.
TEST_F(LayoutOptionsTest, WithoutADuplexUnitOrPrintingOnTheBackSideTheBothSidesBoxesAreHidden)
{
    openPage(3000);
    add(std::make_unique<GDuplexBookletControl>(std::make_unique<GDuplexBookletFeature>(m_model.get()), kDuplexItems));
    ASSERT_NO_FATAL_FAILURE(show());
    EXPECT_TRUE(visible(kBothSides));
    // With neither the unit nor printing by hand the boxes vanish altogether; one of the two is
    // enough to bring them back, as the next steps show.
    put(eAttr_DuplexUnitInstalled, 0);
    put(eAttr_PrintOnBackSide, 0);
    m_page->refreshControls(1);
    EXPECT_FALSE(visible(kBothSides));
    EXPECT_FALSE(visible(kFlip));
    // By hand: the print-on-back-side box's own hidden state does not hide
    // them.
    put(eAttr_PrintOnBackSide, 3);
    putUiState(eAttr_UiBackSideState, 2);
    m_page->refreshControls(1);
    EXPECT_TRUE(visible(kBothSides));
    EXPECT_TRUE(enabled(kBothSides));
    // With the unit, whatever the back-side option, as the duplex rule says.
    put(eAttr_DuplexUnitInstalled, 1);
    put(eAttr_PrintOnBackSide, 0);
    // The duplex state 1 greys the boxes but leaves them visible, unlike the missing unit above.
    putUiState(eAttr_UiDuplexState, 1);
    m_page->refreshControls(1);
    EXPECT_TRUE(visible(kBothSides));
    EXPECT_FALSE(enabled(kBothSides));
}

TEST_F(LayoutOptionsTest, ABookletForcesTheFlipBoxToTheOrientation)
{
    put(eAttr_Booklet, 1);
    put(eAttr_BookletPaperSize, 1);
    put(eAttr_Duplex, 1);
    // Two different controls have to follow the same rule, the one of page 3000 and a plain one on
    // a dialog of the test's own.
    const struct {
        const char* control;
        DWORD page;
    } controls[] = {{"on page 3000", 3000}, {"of its own", 0}};
    for (const auto& c : controls) {
        SCOPED_TRACE(c.control);
        if (c.page == 3000) {
            openPage(3000);
            add(std::make_unique<GDuplexBookletControl>(
                std::make_unique<GDuplexBookletFeature>(m_model.get()), kDuplexItems));
            ASSERT_NO_FATAL_FAILURE(show());
        } else {
            // The first dialog was created with a pointer to its page, so it is destroyed before
            // the page is replaced.
            DestroyWindow(m_dialog);
            m_page = std::make_unique<GPage>(m_model.get(), 0, 0);
            add(std::make_unique<GDuplexControl>(std::make_unique<GLinkedValueFeature>(m_model.get()), kOwnItems));
            ASSERT_NO_FATAL_FAILURE(showOwn(BS_AUTOCHECKBOX));
        }
        const int both = c.page ? kBothSides : kFirst, flip = c.page ? kFlip : kSecond;
        for (int16_t orientation : {0, 90, 180, 270}) {
            SCOPED_TRACE(orientation);
            put(eAttr_Orientation, orientation);
            m_page->refreshControls(1);
            EXPECT_TRUE(checked(both));
            EXPECT_FALSE(enabled(flip));
            // The stored binding is 1 throughout. On page 3000 that would normally show as flipped
            // at 0 and as not flipped at 90, the opposite of what is expected here, so the box
            // really follows the orientation and not the binding.
            EXPECT_EQ(checked(flip), orientation == 90 || orientation == 270);
        }
    }
}

// Orientation on the general page -----------------------------------------------

TEST_F(LayoutOptionsTest, TurningThePageBetweenPortraitAndLandscapeSwapsTheBinding)
{
    openPage(1000);
    add(std::make_unique<GOrientationControl>(std::make_unique<GOrientationFeature>(m_model.get()), kOrientationItems));
    ASSERT_NO_FATAL_FAILURE(show());
    // The binding changes between 1 and 2 when the page goes from upright to landscape or back,
    // and 0 stays 0. Turning between 90 and 270 stays within landscape and keeps it: 90 with
    // binding 1 becomes 270 with binding 1. Pressing portrait leads to 0 from either of them.
    const struct {
        int16_t from;
        int16_t duplex;
        int press;
        int32_t orientation;
        int32_t binding;
    } cases[] = {
        {0, 1, kLandscape, 90, 2},
        {0, 2, kLandscape, 90, 1},
        {0, 0, kLandscape, 90, 0},
        {90, 1, kTurned, 270, 1},
        {270, 2, kTurned, 90, 2},
        {270, 1, kPortrait, 0, 2},
        {90, 2, kPortrait, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " by " << c.press);
        put(eAttr_Orientation, c.from);
        put(eAttr_Duplex, c.duplex);
        // The control must show the starting orientation before the click; otherwise it would
        // still act on the result of the case before.
        m_page->refreshControls(1);
        click(c.press);
        EXPECT_EQ(read(eAttr_Orientation), c.orientation);
        EXPECT_EQ(read(eAttr_Duplex), c.binding);
    }
}

TEST_F(LayoutOptionsTest, TheTurnBoxIsOfferedInLandscapeOnly)
{
    openPage(1000);
    add(std::make_unique<GOrientationControl>(std::make_unique<GOrientationFeature>(m_model.get()), kOrientationItems));
    ASSERT_NO_FATAL_FAILURE(show());
    const struct {
        int16_t orientation;
        bool landscape;
        bool turned;
    } cases[] = {{0, false, false}, {90, true, false}, {270, true, true}, {180, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        put(eAttr_Orientation, c.orientation);
        m_page->refreshControls(1);
        EXPECT_EQ(checked(kLandscape), c.landscape);
        EXPECT_EQ(checked(kPortrait), !c.landscape);
        EXPECT_EQ(enabled(kTurned), c.landscape);
        // In portrait the box is disabled and its check mark is left open, so it is compared in
        // landscape alone.
        if (c.landscape) {
            EXPECT_EQ(checked(kTurned), c.turned);
        }
    }
}

// Copies -------------------------------------------------------------------------

TEST_F(LayoutOptionsTest, TypedCopiesAreClampedToTheRangeAndTheSpinControlStepsThem)
{
    // The range is put in place before the control is made, so that the control sees it from the
    // start.
    ASSERT_NO_FATAL_FAILURE(copiesRange(1, 99, 1));
    openPage(1000);
    add(std::make_unique<GCopiesControl>(std::make_unique<GCopiesFeature>(m_model.get()), kCopiesItems));
    ASSERT_NO_FATAL_FAILURE(show());
    EXPECT_EQ(text(kCopiesField), u"1");
    // Numbers outside 1 to 99 go to the nearer end, while text that is no number leaves the 3
    // alone. 65537 would be 1 if it were cut to 16 bits; that it gives 99 shows that clamping
    // comes first.
    const struct {
        const char16_t* typed;
        int32_t stored;
    } cases[] = {
        {u"5", 5},
        {u"0", 1},
        {u"-7", 1},
        {u"100", 99},
        {u"65537", 99},
        {u"abc", 3},
        {u"", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kv::platform::utf16ToUtf8(c.typed));
        // 3 differs from all the results that a typed number gives here, so an ignored text can be
        // told from a taken one.
        put(eAttr_Copies, 3);
        m_page->refreshControls(1);
        type(kCopiesField, c.typed);
        EXPECT_EQ(read(eAttr_Copies), c.stored);
        EXPECT_EQ(GTypedNumber::parse(text(kCopiesField)), c.stored);
    }

    // The ends hold: 99 up stays 99 and 1 down stays 1, without the jump to the other end that
    // pages per sheet make. A delta of 0 counts as a step down, so 5 becomes 4.
    const struct {
        int16_t from;
        int delta;
        int32_t to;
    } steps[] = {{1, 1, 2}, {5, -1, 4}, {99, 1, 99}, {1, -1, 1}, {5, 0, 4}};
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << s.from << " by " << s.delta);
        put(eAttr_Copies, s.from);
        m_page->refreshControls(1);
        spin(kCopiesSpin, s.delta);
        EXPECT_EQ(read(eAttr_Copies), s.to);
        EXPECT_EQ(GTypedNumber::parse(text(kCopiesField)), s.to);
    }
}

TEST_F(LayoutOptionsTest, CopiesStepByTheRangesStepAndShowThePictureOfOneOrSeveral)
{
    ASSERT_NO_FATAL_FAILURE(copiesRange(1, 50, 5));
    openPage(1000);
    add(std::make_unique<GCopiesControl>(std::make_unique<GCopiesFeature>(m_model.get()), kCopiesItems));
    ASSERT_NO_FATAL_FAILURE(show());
    EXPECT_TRUE(visible(kOneCopy));
    EXPECT_FALSE(visible(kSeveralCopies));
    // With a step of 5 one up from 1 is 6 and not 5, as the step is added to the current number.
    // The picture changes as soon as there is more than one copy.
    spin(kCopiesSpin, 1);
    EXPECT_EQ(read(eAttr_Copies), 6);
    EXPECT_FALSE(visible(kOneCopy));
    EXPECT_TRUE(visible(kSeveralCopies));
    spin(kCopiesSpin, -1);
    EXPECT_EQ(read(eAttr_Copies), 1);
    EXPECT_TRUE(visible(kOneCopy));
    EXPECT_FALSE(visible(kSeveralCopies));
    // The spin control starts at the range's own value, within the range.
    const LRESULT range = SendMessageW(item(kCopiesSpin), UDM_GETRANGE, 0, 0);
    // UDM_GETRANGE returns the upper limit in the low word and the lower limit in the high word.
    EXPECT_EQ(LOWORD(static_cast<uintptr_t>(range)), 50);
    EXPECT_EQ(HIWORD(static_cast<uintptr_t>(range)), 1);
}

TEST_F(LayoutOptionsTest, APrinterWithoutAUsableCopyRangeStillTakesOneCopyOrMore)
{
    // A range whose step is 0 steps by 1.
    ASSERT_NO_FATAL_FAILURE(copiesRange(1, 10, 0));
    {
        // The control is used here without page or dialog; step works on the setting alone. The
        // braces end its life before the range is deleted below.
        GCopiesControl control(std::make_unique<GCopiesFeature>(m_model.get()), kCopiesItems);
        put(eAttr_Copies, 4);
        // Adding the stored step of 0 would leave 4 unchanged, so 5 shows that 1 was used in its
        // place.
        control.step(1);
        EXPECT_EQ(read(eAttr_Copies), 5);
    }
    // Without a range: at least 1, at most what the setting holds.
    MPersistentObject* configuration = m_model->configurationAccess().node();
    ASSERT_NE(configuration, nullptr);
    delete configuration->removeByKey(eAttr_CopiesRange);
    // Makes sure that the engine's own lookup finds no range either, or the cases below would
    // still be clamped by one.
    ASSERT_EQ(SettingsTree::copiesRange(configuration), nullptr);
    openPage(1000);
    add(std::make_unique<GCopiesControl>(std::make_unique<GCopiesFeature>(m_model.get()), kCopiesItems));
    ASSERT_NO_FATAL_FAILURE(show());
    const struct {
        // 32767 is the largest value of a signed 16-bit setting, so 99999 stops there and does not
        // wrap round.
        const char16_t* typed;
        int32_t stored;
    } cases[] = {{u"0", 1}, {u"250", 250}, {u"99999", 32767}};
    for (const auto& c : cases) {
        SCOPED_TRACE(kv::platform::utf16ToUtf8(c.typed));
        type(kCopiesField, c.typed);
        EXPECT_EQ(read(eAttr_Copies), c.stored);
    }
}

// Orientation with the rotate box --------------------------------------------------

TEST_F(LayoutOptionsTest, TheRotateBoxTurnsEitherOrientationWhileTheTurnedPaperExists)
{
    // The paper must be there before the control is shown, as it decides whether the box can be
    // used.
    ASSERT_NO_FATAL_FAILURE(offerTurnedPaper(true));
    EXPECT_TRUE(GOrientationFeature(m_model.get()).rotationAvailable(180));
    m_page = std::make_unique<GPage>(m_model.get(), 0, 0);
    add(std::make_unique<GRotatingOrientationControl>(std::make_unique<GOrientationFeature>(m_model.get()), kOwnItems));
    ASSERT_NO_FATAL_FAILURE(showOwn(BS_AUTORADIOBUTTON));
    // One click from a shown orientation; 180 and 90 count apart, 270 and
    // 90 as one.
    const struct {
        int16_t from;
        int16_t duplex;
        int press;
        int32_t orientation;
        int32_t binding;
    } cases[] = {
        {180, 1, kSecond, 270, 2},
        {90, 1, kThird, 270, 1},
        {270, 1, kThird, 90, 1},
        {0, 1, kSecond, 90, 2},
        {0, 1, kThird, 180, 2},
        {180, 2, kThird, 0, 1},
        {270, 2, kFirst, 180, 1},
        {0, 0, kSecond, 90, 0},
    };
    // The binding changes between 1 and 2 in all cases but those between 90 and 270. So 0 to 180
    // swaps it too, although both are upright. The box also survives a change of orientation:
    // landscape pressed at 180 leads to 270, portrait pressed at 270 leads to 180.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " by " << c.press);
        put(eAttr_Orientation, c.from);
        put(eAttr_Duplex, c.duplex);
        m_page->refreshControls(1);
        EXPECT_EQ(checked(kSecond), c.from == 90 || c.from == 270);
        EXPECT_TRUE(enabled(kThird));
        EXPECT_EQ(checked(kThird), c.from == 180 || c.from == 270);
        click(c.press);
        EXPECT_EQ(read(eAttr_Orientation), c.orientation);
        EXPECT_EQ(read(eAttr_Duplex), c.binding);
    }
}

TEST_F(LayoutOptionsTest, WithoutTheTurnedPaperTheRotateBoxIsGreyedInPortrait)
{
    ASSERT_NO_FATAL_FAILURE(offerTurnedPaper(false));
    GOrientationFeature orientation(m_model.get());
    // Just the turned position is missing; the upright paper is still found.
    EXPECT_FALSE(orientation.rotationAvailable(180));
    EXPECT_TRUE(orientation.rotationAvailable(0));
    m_page = std::make_unique<GPage>(m_model.get(), 0, 0);
    add(std::make_unique<GRotatingOrientationControl>(std::make_unique<GOrientationFeature>(m_model.get()), kOwnItems));
    ASSERT_NO_FATAL_FAILURE(showOwn(BS_AUTORADIOBUTTON));
    EXPECT_TRUE(checked(kFirst));
    EXPECT_FALSE(checked(kThird));
    EXPECT_FALSE(enabled(kThird));

    // A checked box cannot reach 180: portrait stays 0.
    EnableWindow(item(kThird), TRUE);
    check(kThird, true);
    click(kFirst);
    EXPECT_EQ(read(eAttr_Orientation), 0);
    click(kSecond);
    // The box is still checked, so landscape leads straight to 270, which needs no paper turned by
    // 180.
    EXPECT_EQ(read(eAttr_Orientation), 270);
    EXPECT_TRUE(enabled(kThird));
    EXPECT_TRUE(checked(kThird));

    // A stored 180 the paper cannot take shows as portrait.
    put(eAttr_Orientation, 180);
    m_page->refreshControls(1);
    EXPECT_TRUE(checked(kFirst));
    EXPECT_FALSE(checked(kSecond));
    EXPECT_FALSE(enabled(kThird));
}

// Collate and the paper-size guard ------------------------------------------------

TEST_F(LayoutOptionsTest, ClearingCollateSwitchesKey310OffAndHidesTheBoxAtTheNextUpdate)
{
    put(eAttr_Collate, 1);
    m_page = std::make_unique<GPage>(m_model.get(), 0, 0);
    // The pointer is kept to refresh this one control directly further down; the page has taken it
    // over.
    auto* control = add(std::make_unique<GCollateControl>(std::make_unique<GCollateFeature>(m_model.get()), kOwnItems));
    ASSERT_NO_FATAL_FAILURE(showOwn(BS_AUTOCHECKBOX));
    EXPECT_TRUE(visible(kFirst));
    EXPECT_TRUE(checked(kFirst));

    // Clearing the box writes two keys. The box itself remains visible until the control's state
    // is refreshed.
    click(kFirst);
    EXPECT_EQ(read(eAttr_Collate), 0);
    EXPECT_EQ(read(eAttr_CollationAvailable), 0);
    control->refreshState();
    EXPECT_FALSE(visible(kFirst));

    // Written directly, any value but 1 switches key 310 off.
    GCollateFeature collate(m_model.get());
    // 1 brings key 310 back on, after the click above had switched it off. The 2 below is stored
    // unchanged and still switches it off.
    collate.setValue(1);
    EXPECT_TRUE(collate.collateShown());
    EXPECT_EQ(read(eAttr_Collate), 1);
    collate.setValue(2);
    EXPECT_FALSE(collate.collateShown());
    EXPECT_EQ(read(eAttr_Collate), 2);
}

TEST_F(LayoutOptionsTest, ClearingKey915InsideTheLimitsChangesOnlyKey915)
{
    // The test depends on paper 1 being within the limits; if it were not, clearing the key would
    // also change the paper.
    ASSERT_EQ(GPaperSizeFeature(m_model.get()).isOutsidePrintableRange(1), 0);
    put(eAttr_RelaxedFormMatching, 1);
    // Set to 1 so that a reset of this key would be noticed.
    put(eAttr_FitToSize, 1);
    m_page = std::make_unique<GPage>(m_model.get(), 0, 0);
    add(std::make_unique<GOption915Control>(std::make_unique<GOption915Feature>(m_model.get()), kOwnItems));
    ASSERT_NO_FATAL_FAILURE(showOwn(BS_AUTOCHECKBOX));
    EXPECT_TRUE(checked(kFirst));

    click(kFirst);
    EXPECT_EQ(read(eAttr_RelaxedFormMatching), 0);
    EXPECT_EQ(read(eAttr_PaperSize), 1);
    EXPECT_EQ(read(eAttr_FitToSize), 1);
    EXPECT_FALSE(checked(kFirst));

    put(eAttr_RelaxedFormMatching, 1);
    m_model->beginChange(nullptr);
    GOption915Feature(m_model.get()).setValue(0);
    // The list of changed keys is stricter than the values: it would also show a key that was
    // written again with the value it already had.
    EXPECT_EQ(m_model->changedKeys(), (std::deque<int32_t> {eAttr_RelaxedFormMatching}));
    m_model->endChange();
}

TEST_F(LayoutOptionsTest, ClearingKey915OutsideTheLimitsGoesBackToTheDefaultPaper)
{
    auto* pool =
        static_cast<GMediaPool*>(m_model->configurationAccess().findAttribute(eAttr_MediaPool, ClassID::GMediaPool));
    ASSERT_NE(pool, nullptr);
    uint16_t x = 0, y = 0, bits = 0;
    m_model->documentSettings().currentResolution(x, y, bits);
    // Checked before the next line uses the result without asking again.
    ASSERT_NE(pool->findMedia(GMedia::kLargestCustomSize, 0, std::min(x, y)), nullptr);
    const GPoint largest = pool->findMedia(GMedia::kLargestCustomSize, 0, std::min(x, y))->paperSize();
    constexpr int16_t kHugePaper = 333;
    // The paper is 100 larger than the largest custom size in both directions, which puts it just
    // outside the limits. It is made for the same resolution at which that size was looked up.
    pool->insert(new GMedia("huge", GPoint(largest.x() + 100, largest.y() + 100), GPoint(largest.x(), largest.y()),
        GPoint(50, 50), 0, kHugePaper, std::min(x, y), std::min(x, y), 190, 0, nullptr, nullptr));
    put(eAttr_PaperSize, kHugePaper);
    // Confirms that the paper counts as outside before anything is cleared; otherwise this would
    // be the same case as in the test above.
    ASSERT_EQ(GPaperSizeFeature(m_model.get()).isOutsidePrintableRange(0), 1);
    put(eAttr_RelaxedFormMatching, 1);
    put(eAttr_FitToSize, 1);

    // Clearing the key here changes three settings: the key itself, the paper, which goes to the
    // model's default, and fit to size, which goes from 1 to 0.
    GOption915Feature(m_model.get()).setValue(0);
    EXPECT_EQ(read(eAttr_RelaxedFormMatching), 0);
    EXPECT_EQ(read(eAttr_PaperSize), static_cast<int32_t>(m_model->defaultPaperSize()));
    EXPECT_EQ(read(eAttr_FitToSize), 0);
}

TEST_F(LayoutOptionsTest, TheKey915BoxShowsTheStoredValueWhenItsWriteDoesNotHold)
{
    delete m_settings->removeByKey(eAttr_RelaxedFormMatching);
    m_page = std::make_unique<GPage>(m_model.get(), 0, 0);
    add(std::make_unique<GOption915Control>(std::make_unique<GOption915Feature>(m_model.get()), kOwnItems));
    // A three-state button is used because the stored value can be 2, which a plain check box
    // could not show.
    ASSERT_NO_FATAL_FAILURE(showOwn(BS_AUTO3STATE));
    // The key is missing, so checking the box stores nothing and the box
    // goes back to what is stored.
    click(kFirst);
    // The button checks itself on a click, so finding it unchecked means that the control has read
    // the setting again and put the box back.
    EXPECT_FALSE(checked(kFirst));
    EXPECT_EQ(IsDlgButtonChecked(m_dialog, kFirst), BST_UNCHECKED);

    // A stored 2 appears as the third state, neither checked nor unchecked.
    put(eAttr_RelaxedFormMatching, 2);
    m_page->refreshControls(1);
    EXPECT_EQ(IsDlgButtonChecked(m_dialog, kFirst), BST_INDETERMINATE);
}

}  // namespace
