// Option modules on a dialog of their own: the mapped check boxes and radio
// groups, the edge-to-edge box under key 444, the memory list, the conflict
// indicator with its message, cursor and pictures, the printer update
// button, an optional device's items, the booklet list, and the custom size
// and information buttons.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GCustomMediaSize.h"
#include "engine/device/GMedia.h"
#include "engine/device/GMediaPool.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentComposite.h"
#include "engine/foundation/GDeviceQuery.h"
#include "engine/foundation/GProvider.h"
#include "engine/foundation/GProviderList.h"
#include "platform/shell/ShellControl.h"
#include "platform/text/TextConversion.h"
#include "platform/ui/UiTest.h"
#include "tests/platform/ui/DialogBuilder.h"
#include "tests/uiplugin/ReferenceImage.h"
#include "tests/uiplugin/TemplateDialogHarness.h"
#include "uiplugin/pages/GAboutDialog.h"
#include "uiplugin/controls/GBinderControl.h"
#include "uiplugin/features/GBinderFeature.h"
#include "uiplugin/controls/GBookletCombo.h"
#include "uiplugin/features/GBookletFeature.h"
#include "uiplugin/controls/GCustomSizeButton.h"
#include "uiplugin/controls/GDeviceOptionControl.h"
#include "uiplugin/features/GDeviceOptionFeature.h"
#include "uiplugin/controls/GInfoButton.h"
#include "uiplugin/features/GMeasurementUnits.h"
#include "uiplugin/pages/GModalSubDialog.h"
#include "uiplugin/rules/GDefaultMediaRule.h"
#include "uiplugin/controls/GKey274Combo.h"
#include "uiplugin/features/GKey274Feature.h"
#include "uiplugin/features/GKey310Feature.h"
#include "uiplugin/features/GKey320Feature.h"
#include "uiplugin/controls/GOption297Control.h"
#include "uiplugin/features/GOption297Feature.h"
#include "uiplugin/features/GOption594Feature.h"
#include "uiplugin/controls/GOptionalCheckBox.h"
#include "uiplugin/features/GPageProtectFeature.h"
#include "uiplugin/controls/GPrintOnBackSideCheckBox.h"
#include "uiplugin/features/GPrintOnBackSideFeature.h"
#include "uiplugin/controls/GStapleControl.h"
#include "uiplugin/features/GStapleFeature.h"
#include "uiplugin/controls/GTonerSaveControl.h"
#include "uiplugin/features/GTonerSaveFeature.h"
#include "uiplugin/controls/GConflictIndicator.h"
#include "uiplugin/controls/GEdgeToEdgeControl.h"
#include "uiplugin/features/GKey297Feature.h"
#include "uiplugin/controls/GKey307Combo.h"
#include "uiplugin/features/GKey307Feature.h"
#include "uiplugin/controls/GOption444Control.h"
#include "uiplugin/features/GOption444Feature.h"
#include "uiplugin/controls/GOption518Control.h"
#include "uiplugin/features/GOption518Feature.h"
#include "uiplugin/controls/GOption910Control.h"
#include "uiplugin/features/GOption910Feature.h"
#include "uiplugin/controls/GTwoStateCheckBox.h"
#include "uiplugin/sheet/GUIResources.h"
#include "uiplugin/controls/GUpdateFromPrinterButton.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs option controls on a small live dialog and checks what their items show for a stored
// setting, what a click or list choice writes back, and when an item hides or goes disabled. A
// typical test stores a value with put, wraps a control around its feature, hands it to bind and
// reads the dialog items; after a press, a choice or a direct onCommand it reads the setting
// again. The control in use sits in m_control, so binding another in a loop replaces the one
// before. Message boxes and cursors are read back from the kv::ui journal, and sub-dialogs are
// answered by steps queued in the kv::ui script before the click that opens them.
constexpr int kBox = 100, kTriStateBox = 101, kFirstRadio = 110, kSecondRadio = 111, kList = 120, kIndicator = 130,
              kButton = 140;
// GConflictFeature is constructed with the state key alone, yet the tests store the message one
// key higher and expect it to be found there. The two keys therefore have to stay adjacent.
constexpr int32_t kIndicatorState = eAttr_UiPaperSizeState, kIndicatorMessage = eAttr_UiPaperSizeState + 1;

// A query whose every answer is the status the test sets.
class AnsweringQuery final : public GDeviceQuery {
public:
    using GDeviceQuery::GDeviceQuery;
    int isAvailable() const override { return 1; }
    uint16_t query(MPersistentObject*, uint32_t) override { return status; }
    // Static because the query object is made inside the button's own code, where a test has no
    // pointer to it. The value outlives a test, so set it before each click that depends on it.
    inline static uint16_t status = 0;
};

// Stands in for a printer connection: registered under a name in GProviderList, it hands out
// queries that report AnsweringQuery::status. It adds no state of its own, so copy can return a
// fresh object just as newSpecies does.
class AnsweringProvider final : public GProvider {
public:
    AnsweringProvider* newSpecies() const override { return new AnsweringProvider; }
    AnsweringProvider* copy() const override { return new AnsweringProvider; }
    uint32_t capabilities() const override { return 0x10000; }
    // The host context, the name and the number are ignored; only the device pointer is passed on,
    // with an empty string beside it. Each call makes a new query, and they all share the one
    // static status.
    GDeviceQuery* createContext(GHostContext*, const RWCString&, uint32_t, void* device) override
    {
        return new AnsweringQuery(this, device, RWWString());
    }
};

// Opens one dialog per test that holds an item of each kind the controls need. Which items a
// control works on is decided by the item tables below, so the rest of the dialog stays idle
// during a test.
class OptionMembersTest : public kv::test::TemplateDialogHarness {
protected:
    // A fatal assertion in the base SetUp leaves only that function, so the check here is what
    // stops a dialog from being opened on a harness that was not fully set up.
    void SetUp() override
    {
        TemplateDialogHarness::SetUp();
        if (HasFatalFailure()) return;
        // The styles carry the tests. The automatic boxes and radios change state by themselves on
        // BM_CLICK, before the control hears of it. WS_GROUP on the first radio alone puts both
        // radios in one group, so checking one clears the other. Only the three-state box can step
        // to the indeterminate state by itself, and BS_OWNERDRAW makes the indicator's picture the
        // dialog's business.
        openDialog(kv::test::DialogBuilder(u"Options", 240, 120, WS_POPUP)
                       .add(kBox, u"Button", u"Box", BS_AUTOCHECKBOX | WS_TABSTOP, 8, 8, 100, 10)
                       .add(kTriStateBox, u"Button", u"Three", BS_AUTO3STATE | WS_TABSTOP, 130, 50, 100, 10)
                       .add(kFirstRadio, u"Button", u"One", BS_AUTORADIOBUTTON | WS_GROUP, 8, 22, 100, 10)
                       .add(kSecondRadio, u"Button", u"Two", BS_AUTORADIOBUTTON, 8, 34, 100, 10)
                       .add(kList, u"ComboBox", u"", CBS_DROPDOWNLIST | WS_TABSTOP, 8, 48, 100, 60)
                       .add(kIndicator, u"Button", u"", BS_OWNERDRAW | WS_TABSTOP, 120, 8, 14, 14)
                       .add(kButton, u"Button", u"Update", BS_PUSHBUTTON | WS_TABSTOP, 120, 30, 60, 14)
                       .bytes());
    }

    // What a page hands its option modules.
    bool passes(UINT message) const override
    {
        // Clicks and list choices come as WM_COMMAND, the indicator's picture as WM_DRAWITEM and
        // its cursor as WM_SETCURSOR. Tests send all three to the dialog and rely on this answer
        // for them to reach the bound control.
        return message == WM_COMMAND || message == WM_DRAWITEM || message == WM_SETCURSOR;
    }

    // removeByKey takes the item out of the settings and hands it back, so the caller has to
    // delete it. Used where a key must be absent, which the controls may treat differently from a
    // stored 0.
    void remove(int32_t key) { delete m_settings->removeByKey(key); }
    // Returns the texts in list order. If the item gives CB_ERR for the count, the loop does not
    // run and the result is empty.
    std::vector<std::string> entries(int id)
    {
        std::vector<std::string> texts;
        const LRESULT count = SendMessageW(item(id), CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            // CB_GETLBTEXT copies without knowing the size of the buffer, so an entry may have at
            // most 127 characters and its terminator.
            char16_t text[128] = {};
            SendMessageW(item(id), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            texts.push_back(kv::platform::utf16ToUtf8(text));
        }
        return texts;
    }
    // Returns the number stored with the selected entry, or -1 when nothing is selected. This is
    // not the entry's position: when a list leaves out a choice without a name, the entries after
    // it have a higher number than index.
    LRESULT selectedData(int id)
    {
        const LRESULT selected = SendMessageW(item(id), CB_GETCURSEL, 0, 0);
        return selected == CB_ERR ? -1 : SendMessageW(item(id), CB_GETITEMDATA, static_cast<WPARAM>(selected), 0);
    }
    // Selects the list's entry at `index` (-1 for none) and tells the dialog.
    void choose(int id, int index)
    {
        // CB_SETCURSEL sends no CBN_SELCHANGE when a program uses it, so the notification follows
        // by hand, with the item's id and the code in one parameter and its window in the other.
        SendMessageW(item(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(item(id)));
    }
    UINT checked(int id) const { return IsDlgButtonChecked(m_dialog, id); }
    // A click on a button: an automatic box or radio changes its state and
    // the dialog passes the notification to the control.
    void press(int id) { SendMessageW(item(id), BM_CLICK, 0, 0); }

    // Gives the texts of one kind in the order they were recorded. The journal is shared and keeps
    // growing, so a test that expects an exact list clears it just before the step it looks at.
    std::vector<std::string> journal(const std::string& kind) const
    {
        std::vector<std::string> told;
        for (const auto& entry : kv::ui::journalEntries())
            if (entry.kind == kind) told.push_back(entry.text);
        return told;
    }
};

// A {0, 0} entry ends each of these tables. The position of an item has meaning: the first radio
// of kRadioItems stands for a stored 1 in GOption518Control, but for a stored 0 in
// GOption297Control.
const GDialogControl::Item kBoxItems[] = {{kBox, 0xFFFFFFFF}, {0, 0}};
const GDialogControl::Item kTriStateItems[] = {{kTriStateBox, 0xFFFFFFFF}, {0, 0}};
const GDialogControl::Item kRadioItems[] = {{kFirstRadio, 0xFFFFFFFF}, {kSecondRadio, 0xFFFFFFFF}, {0, 0}};
const GDialogControl::Item kListItems[] = {{kList, 1102}, {0, 0}};
const GDialogControl::Item kIndicatorItems[] = {{kIndicator, 0xFFFFFFFF}, {0, 0}};
const GDialogControl::Item kButtonItems[] = {{kButton, 0xFFFFFFFF}, {0, 0}};
// The list has to be the second entry, because GBookletCombo fills the item at position 1. The
// check box only takes up the place before it.
const GDialogControl::Item kLabelledListItems[] = {{kBox, 0xFFFFFFFF}, {kList, 0xFFFFFFFF}, {0, 0}};
// The button comes last. The display state and the setup key act on it alone, while the box and
// the list before it follow only the installed key.
const GDialogControl::Item kDeviceItems[] = {{kBox, 0xFFFFFFFF}, {kList, 0xFFFFFFFF}, {kButton, 0xFFFFFFFF}, {0, 0}};

// Each round stores a value, binds a fresh control so that the box is set from it, and clicks
// once. The click first toggles the box and then the control writes the value of the new state:
// with eOption910 a stored 18 shows checked, the click clears the box, and 22 is written.
TEST_F(OptionMembersTest, MappedBoxesShowAndWriteTheirOwnValues)
{
    enum Member {
        eTwoState,
        eOption444,
        eOption910
    };
    // Values outside a control's own pair show which side it falls back to. For eOption910 only 18
    // counts as checked, so 5 shows clear; for eOption444 -1 shows clear, so 0 shows checked. A
    // click replaces such a value with one of the pair: from -1 the box goes to 2, not back to 0.
    const struct {
        Member member;
        int16_t stored;
        UINT shown;
        int16_t afterClick;
    } cases[] = {
        {eTwoState, 1, BST_CHECKED, 2},  // never 0: clearing stores 2
        {eTwoState, 2, BST_UNCHECKED, 1},
        {eTwoState, 0, BST_UNCHECKED, 1},
        {eOption444, -1, BST_UNCHECKED, 2},
        {eOption444, 0, BST_CHECKED, -1},
        {eOption444, 2, BST_CHECKED, -1},
        {eOption910, 18, BST_CHECKED, 22},
        {eOption910, 22, BST_UNCHECKED, 18},
        {eOption910, 5, BST_UNCHECKED, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.member << " " << c.stored);
        int32_t key = 0;
        switch (c.member) {
        case eTwoState:
            // GOption297Control further down maps the same key to 0 and 3, where this box uses 1
            // and 2. The stored values depend on the control, not on the key.
            key = eAttr_RasterEncoding;
            put(key, c.stored);
            bind(std::make_unique<GTwoStateCheckBox>(std::make_unique<GKey297Feature>(m_model.get()), kBoxItems));
            break;
        case eOption444:
            key = eAttr_EdgeToEdgeOffer;
            put(key, c.stored);
            bind(std::make_unique<GOption444Control>(std::make_unique<GOption444Feature>(m_model.get()), kBoxItems));
            break;
        case eOption910:
            key = eAttr_DitherMode;
            put(key, c.stored);
            bind(std::make_unique<GOption910Control>(std::make_unique<GOption910Feature>(m_model.get()), kBoxItems));
            break;
        }
        EXPECT_EQ(checked(kBox), c.shown);
        press(kBox);
        EXPECT_EQ(read(key), c.afterClick);
    }
}

// The first radio writes 1 and the second 0. With neither checked the control has no value to
// write and leaves the key alone, where taking "first not checked" for 0 would lose the stored 1.
TEST_F(OptionMembersTest, Option518WritesOnlyForACheckedRadio)
{
    put(eAttr_BlackAndWhiteOnly, 1);
    auto& radios =
        bind(std::make_unique<GOption518Control>(std::make_unique<GOption518Feature>(m_model.get()), kRadioItems));
    EXPECT_EQ(checked(kFirstRadio), BST_CHECKED);
    EXPECT_EQ(checked(kSecondRadio), BST_UNCHECKED);
    // Neither radio checked: the stored 1 stays.
    CheckDlgButton(m_dialog, kFirstRadio, BST_UNCHECKED);
    // CheckDlgButton changes the item without a notification, so the control is told directly.
    radios.onCommand();
    EXPECT_EQ(read(eAttr_BlackAndWhiteOnly), 1);
    press(kSecondRadio);
    EXPECT_EQ(read(eAttr_BlackAndWhiteOnly), 0);
    press(kFirstRadio);
    EXPECT_EQ(read(eAttr_BlackAndWhiteOnly), 1);
    // Anything but 1 shows on the second radio.
    put(eAttr_BlackAndWhiteOnly, 7);
    // The argument is the force flag: 1 has the items set again from the stored value, even if no
    // change of the key has been noted. The radios still show the 1 from the press before.
    radios.refresh(1);
    EXPECT_EQ(checked(kSecondRadio), BST_CHECKED);
}

// Two keys take part. eAttr_EdgeToEdge gives the check mark and stays at 1 for the whole test,
// while eAttr_EdgeToEdgeOffer decides about visibility: -1 hides the box, and 0, 2 or no value at
// all show it.
TEST_F(OptionMembersTest, TheEdgeToEdgeBoxHidesWhileKey444HoldsMinusOne)
{
    put(eAttr_EdgeToEdge, 1);
    put(eAttr_EdgeToEdgeOffer, -1);
    auto& edge =
        bind(std::make_unique<GEdgeToEdgeControl>(std::make_unique<GEdgeToEdgeFeature>(m_model.get()), kBoxItems));
    EXPECT_FALSE(IsWindowVisible(item(kBox)));
    // The order matters. The box starts hidden and every row turns its visibility round, so a
    // refresh that did nothing would fail in any of them.
    const struct {
        bool present;
        int16_t option444;
        bool visible;
    } cases[] = {{true, 2, true}, {true, -1, false}, {true, 0, true}, {true, -1, false}, {false, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.present << " " << c.option444);
        // Written through the settings, so that a refresh without force sees
        // the change of key 444 alone.
        m_model->beginChange(m_dialog);
        if (c.present)
            m_model->documentSettings().setValue(eAttr_EdgeToEdgeOffer, c.option444);
        else
            remove(eAttr_EdgeToEdgeOffer);
        // The rows that store a value pass 0 and so prove that the noted change of the key is
        // enough. The removal goes straight to the settings, past documentSettings(), and is
        // refreshed with force. The call stands before endChange, while the change is still open.
        edge.refresh(c.present ? 0 : 1);
        (void)m_model->endChange();
        EXPECT_EQ(IsWindowVisible(item(kBox)) != FALSE, c.visible);
        // The check mark is looked at only while the box can be seen. It has to come back as
        // checked after each time the box was hidden, since hiding must not touch the setting
        // itself.
        if (c.visible) {
            EXPECT_EQ(checked(kBox), BST_CHECKED);
        }
    }
}

// The list has two entries, but the conversion between stored values and item data knows more of
// them. A stored value that converts to data outside the list leaves the list with nothing
// selected and is not changed by that.
TEST_F(OptionMembersTest, TheMemoryListMapsItsTwoEntriesToStoredValues)
{
    put(eAttr_InstalledMemory, 4800);
    bind(std::make_unique<GKey307Combo>(std::make_unique<GKey307Feature>(m_model.get()), kListItems));
    ASSERT_EQ(SendMessageW(item(kList), CB_GETCOUNT, 0, 0), 2);
    // 4800 maps to item data 5, which the list does not hold.
    EXPECT_EQ(SendMessageW(item(kList), CB_GETCURSEL, 0, 0), CB_ERR);
    const struct {
        int index;
        int16_t stored;
    } choices[] = {{0, 414}, {1, 8000}};
    for (const auto& c : choices) {
        SCOPED_TRACE(c.index);
        SendMessageW(item(kList), CB_SETCURSEL, static_cast<WPARAM>(c.index), 0);
        SendMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(kList, CBN_SELCHANGE), reinterpret_cast<LPARAM>(item(kList)));
        EXPECT_EQ(read(eAttr_InstalledMemory), c.stored);
    }
    // Another notification of the list writes nothing.
    put(eAttr_InstalledMemory, 3200);
    // The list still stands on its second entry here. If the control took this notification for a
    // choice, it would write 8000 over the 3200.
    SendMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(kList, CBN_KILLFOCUS), reinterpret_cast<LPARAM>(item(kList)));
    EXPECT_EQ(read(eAttr_InstalledMemory), 3200);
    // The two conversions are static and can be checked without a window. 3200 is a value the list
    // does not offer, yet it has item data of its own, 3.
    EXPECT_EQ(GKey307Combo::itemData(8000), 8);
    EXPECT_EQ(GKey307Combo::storedValue(3), 3200);
}

TEST_F(OptionMembersTest, TheConflictIndicatorShowsForItsStateAndMessage)
{
    auto& indicator = bind(std::make_unique<GConflictIndicator>(
        std::make_unique<GConflictFeature>(m_model.get(), kIndicatorState), kIndicatorItems, 0));
    // State 1 shows the indicator unless the message is 11902. With state 0 or 2 only a message
    // from 5300 to 5399 shows it: 5299 and 5400 lie just outside, and 5350 shows it even at state
    // 2, which without a message keeps it hidden.
    const struct {
        int16_t state;
        int16_t message;  // 0: absent
        bool visible;
    } cases[] = {
        {1, 0, true},
        {1, 5000, true},
        {1, 11902, false},
        {0, 5300, true},
        {0, 5399, true},
        {0, 5299, false},
        {0, 5400, false},
        {2, 5350, true},
        {2, 0, false},
        {0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.message);
        m_model->uiState().setValue(kIndicatorState, c.state);
        if (c.message)
            m_model->uiState().setValue(kIndicatorMessage, c.message);
        else
            m_model->removeUiItem(kIndicatorMessage);
        indicator.refresh(1);
        EXPECT_EQ(IsWindowVisible(item(kIndicator)) != FALSE, c.visible);
    }
}

TEST_F(OptionMembersTest, AClickOnTheIndicatorTellsTheConflictUnderTheHandCursor)
{
    // The arrow is put into the window class first, so that the 0 expected after binding can only
    // come from the control. A class cursor would otherwise be set again by the default handling
    // whenever the mouse moves over the item.
    SetClassLongPtrW(item(kIndicator), GCL_HCURSOR, reinterpret_cast<LONG_PTR>(LoadCursorA(nullptr, IDC_ARROW)));
    kv::ui::clearJournal();
    bind(std::make_unique<GConflictIndicator>(
        std::make_unique<GConflictFeature>(m_model.get(), kIndicatorState), kIndicatorItems, 0));
    EXPECT_EQ(GetClassLongPtrA(item(kIndicator), GCL_HCURSOR), 0u) << "the item's class shows no cursor of its own";
    // Clearing the journal before bind leaves exactly what binding records. 32512 is the number of
    // IDC_ARROW.
    EXPECT_EQ(journal("cursor"), std::vector<std::string> {"system 32512"});
    // Type 64 is an information box with an OK button, and answer 1 is IDOK. Message 5398 lies in
    // the range that shows the indicator but has no string, so its box opens with an empty text,
    // just as it does without a message.
    const struct {
        int16_t message;  // 0: absent
        const char* told;
    } cases[] = {
        {0, "\"Conflict\"  [type 64, answer 1]"},
        {5300, "\"Conflict\" This setting cannot be combined with the paper source chosen. [type 64, answer 1]"},
        {5398, "\"Conflict\"  [type 64, answer 1]"},  // a message without a string
    };
    // State 1 keeps the indicator visible in all three rows, including the one without a message.
    m_model->uiState().setValue(kIndicatorState, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        if (c.message)
            m_model->uiState().setValue(kIndicatorMessage, c.message);
        else
            m_model->removeUiItem(kIndicatorMessage);
        kv::ui::clearJournal();
        press(kIndicator);
        EXPECT_EQ(journal("messagebox"), std::vector<std::string> {c.told});
    }
    // The page passes on the question of the cursor over its item.
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    kv::ui::clearJournal();
    // Asked the way Windows asks: the window under the mouse in the first parameter, the hit area
    // and the mouse message in the second. The journal was cleared after the arrow was set, so the
    // one entry expected is the cursor the indicator puts in its place, taken from the resource
    // library instead of the system.
    SendMessageW(
        m_dialog, WM_SETCURSOR, reinterpret_cast<WPARAM>(item(kIndicator)), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(journal("cursor"), std::vector<std::string> {"libKVQMRES.so #11270"});
}

// The indicator draws its picture of the resource library on the button
// face: the warning triangle beside a guarded setting (style 0), the padlock
// of a locked sheet (style 1), each in its pressed form while the item is
// selected, with the focus frame while it has the focus.
TEST_F(OptionMembersTest, TheIndicatorDrawsThePictureOfItsStyle)
{
    // The name selects the reference image. The pressed and focused forms come from the flags of
    // the draw request, so no real press or focus change is needed.
    const struct {
        const char* name;
        int style;
        UINT itemState;
    } cases[] = {
        {"indicator-conflict", 0, 0},
        {"indicator-conflict-pressed", 0, ODS_SELECTED},
        {"indicator-read-only", 1, 0},
        {"indicator-read-only-pressed-focused", 1, ODS_SELECTED | ODS_FOCUS},
    };
    m_model->uiState().setValue(kIndicatorState, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The style is fixed when the indicator is constructed, so each row binds a new one.
        bind(std::make_unique<GConflictIndicator>(
            std::make_unique<GConflictFeature>(m_model.get(), kIndicatorState), kIndicatorItems, c.style));
        HWND indicator = item(kIndicator);
        RECT area {};
        GetClientRect(indicator, &area);
        HDC dc = GetDC(indicator);
        // The request is filled in by hand because an ordinary repaint would carry the item's real
        // state instead of the row's flags. It goes to the dialog, since Windows sends WM_DRAWITEM
        // to the owner of the button and not to the button.
        DRAWITEMSTRUCT draw {ODT_BUTTON, kIndicator, 0, ODA_DRAWENTIRE, c.itemState, indicator, dc, area, 0};
        SendMessageW(m_dialog, WM_DRAWITEM, kIndicator, reinterpret_cast<LPARAM>(&draw));
        ReleaseDC(indicator, dc);
        HBITMAP shown = kv::ui::windowImage(indicator);
        // The bitmap belongs to the test and is deleted below. EXPECT instead of ASSERT lets a
        // failed comparison still reach that line and go on with the other pictures.
        EXPECT_TRUE(kv::test::looksLikeReference(shown, c.name, 0.01));
        if (shown) DeleteObject(shown);
    }
}

TEST_F(OptionMembersTest, OnALockedSheetTheIndicatorHides)
{
    // Releasing the old model first keeps two models from standing on the same settings at once;
    // the assignment alone would build the new one while the old one was still alive.
    m_model.reset();
    m_model = std::make_unique<GSheetModel>(*m_driver, &m_settings, 1);
    // State 1 showed the indicator on the ordinary sheet. Here the model was made with 1 as its
    // last argument and the indicator gets style 1, and it stays hidden in spite of the state.
    m_model->uiState().setValue(kIndicatorState, 1);
    bind(std::make_unique<GConflictIndicator>(
        std::make_unique<GConflictFeature>(m_model.get(), kIndicatorState), kIndicatorItems, 1));
    EXPECT_FALSE(IsWindowVisible(item(kIndicator)));
}

TEST_F(OptionMembersTest, TheUpdateButtonTellsWhyThePrinterGaveNoConfiguration)
{
    kv::shell::resetShell();
    MHandle<AnsweringProvider> provider(new AnsweringProvider);
    // The provider list is one shared instance, so a provider left in it would reach other tests.
    // The name is taken out again below, before the handle goes out of scope.
    ASSERT_EQ(GProviderList::instance().registerProvider(provider.get(), "Driver Query"), 0);
    put(eAttr_DeviceQueriesAvailable, 1);
    auto& button = bind(std::make_unique<GUpdateFromPrinterButton>(
        std::make_unique<GUpdateFromPrinterFeature>(m_model.get()), kButtonItems));
    EXPECT_TRUE(IsWindowEnabled(item(kButton)));
    // The status of the query picks the text: 8 reports a printer that did not answer, 603 a
    // configuration that could not be read. Type 16 is the error icon with an OK button.
    const struct {
        uint16_t status;
        const char* told;
    } cases[] = {
        {8,
            "\"Paper Size\" The printer did not answer. Check that it is switched on and connected. [type 16, answer "
            "1]"},
        {603, "\"Paper Size\" The printer's configuration could not be read. [type 16, answer 1]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        AnsweringQuery::status = c.status;
        // Makes the arrow the current cursor before the journal is cleared. The button puts back
        // whatever it found, so the second entry expected below, 32512, is this arrow.
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        kv::ui::clearJournal();
        // Called directly and not through the dialog, so that the return value can be checked: 0
        // even though the click was acted on.
        EXPECT_EQ(button.handleMessage(WM_COMMAND, MAKEWPARAM(kButton, BN_CLICKED), 0), 0);
        EXPECT_EQ(journal("messagebox"), std::vector<std::string> {c.told});
        // The wait cursor for the query, then the one before it.
        EXPECT_EQ(journal("cursor"), (std::vector<std::string> {"system 32514", "system 32512"}));
    }
    (void)GProviderList::instance().unregisterProvider("Driver Query");
    // Without queries the button stays disabled.
    put(eAttr_DeviceQueriesAvailable, 0);
    button.refresh(1);
    EXPECT_FALSE(IsWindowEnabled(item(kButton)));
}

// The binder and staple boxes store 1 only for a plain check mark and 0 for the indeterminate
// state. The toner saver takes the indeterminate state as set and stores 1.
TEST_F(OptionMembersTest, OnlyTheStrictBoxesCountAnIndeterminateStateAsClear)
{
    enum Member {
        eBinder,
        eStaple,
        eTonerSave
    };
    const struct {
        Member member;
        int32_t key;
        int16_t afterIndeterminate;
    } cases[] = {
        {eBinder, eAttr_ThermalBinding, 0},
        {eStaple, eAttr_Staple, 0},
        {eTonerSave, eAttr_TonerSave, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        put(c.key, 0);
        // The three controls have different types but are told of a change in the same way, so the
        // common base is enough after the switch.
        GDialogControl* box = nullptr;
        switch (c.member) {
        case eBinder:
            box = &bind(
                std::make_unique<GBinderControl>(std::make_unique<GBinderFeature>(m_model.get()), kTriStateItems));
            break;
        case eStaple:
            box = &bind(
                std::make_unique<GStapleControl>(std::make_unique<GStapleFeature>(m_model.get()), kTriStateItems));
            break;
        case eTonerSave:
            box = &bind(std::make_unique<GTonerSaveControl>(
                std::make_unique<GTonerSaveFeature>(m_model.get()), kTriStateItems));
            break;
        }
        // Puts the box into the wanted state in one step, where clicks would pass through the
        // other states and write on the way. The control then reads the item in onCommand as it
        // would after a click.
        CheckDlgButton(m_dialog, kTriStateBox, BST_INDETERMINATE);
        box->onCommand();
        EXPECT_EQ(read(c.key), c.afterIndeterminate);
        CheckDlgButton(m_dialog, kTriStateBox, BST_CHECKED);
        box->onCommand();
        EXPECT_EQ(read(c.key), 1);
    }
}

TEST_F(OptionMembersTest, TheBackSideBoxShowsAnyStoredValueButZeroAsChecked)
{
    // A checked box is written as 3, although 1 shows as checked too. A stored 1 therefore goes to
    // 0 on the first click and would come back as 3 on the next.
    const struct {
        int16_t stored;
        UINT shown;
        int16_t afterClick;
    } cases[] = {{3, BST_CHECKED, 0}, {1, BST_CHECKED, 0}, {0, BST_UNCHECKED, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        put(eAttr_PrintOnBackSide, c.stored);
        // Goes round bind and attaches the control itself, so that the box is read before a
        // refresh could have set it.
        m_control = std::make_unique<GPrintOnBackSideCheckBox>(
            std::make_unique<GPrintOnBackSideFeature>(m_model.get()), kBoxItems);
        // Shown as soon as it has the window, before any refresh.
        m_control->attach(m_dialog);
        EXPECT_EQ(checked(kBox), c.shown);
        press(kBox);
        EXPECT_EQ(read(eAttr_PrintOnBackSide), c.afterClick);
    }
}

TEST_F(OptionMembersTest, RadioPairsMapTheirTwoItems)
{
    // Only 0 belongs to the first radio; 3 and 5 both show on the second.
    const struct {
        int16_t stored;
        int shownRadio;
    } shown[] = {{0, kFirstRadio}, {3, kSecondRadio}, {5, kSecondRadio}};
    for (const auto& c : shown) {
        SCOPED_TRACE(c.stored);
        put(eAttr_RasterEncoding, c.stored);
        bind(std::make_unique<GOption297Control>(std::make_unique<GOption297Feature>(m_model.get()), kRadioItems));
        EXPECT_EQ(checked(c.shownRadio), BST_CHECKED);
    }
    // The control bound for the stored 5 is still in use. Pressing the first radio writes 0, and
    // pressing the second writes 3, so the 5 it showed before does not come back.
    press(kFirstRadio);
    EXPECT_EQ(read(eAttr_RasterEncoding), 0);
    press(kSecondRadio);
    EXPECT_EQ(read(eAttr_RasterEncoding), 3);
}

// The name decides how the same setting is shown and written. Without one, a stored 1 shows as an
// unchecked, disabled box, and the control writes 2 when told to store its state. With one, the 1
// shows as checked and clearing the box writes 0.
TEST_F(OptionMembersTest, TheWatermarkPageBoxIsUsableOnlyWithAWatermarkName)
{
    put(eAttr_WatermarkPages, 1);
    delete m_settings->removeByKey(eAttr_WatermarkName);
    auto& box =
        bind(std::make_unique<GOptionalCheckBox>(std::make_unique<GWatermarkOptionFeature>(m_model.get()), kBoxItems));
    EXPECT_EQ(checked(kBox), BST_UNCHECKED);
    EXPECT_FALSE(IsWindowEnabled(item(kBox)));
    // A disabled box gets no clicks from a user, so the control is told directly to reach the
    // value it writes without a name.
    box.onCommand();
    EXPECT_EQ(read(eAttr_WatermarkPages), 2);
    placeString(eAttr_WatermarkName, "Draft");
    put(eAttr_WatermarkPages, 1);
    box.refresh(0);
    EXPECT_EQ(checked(kBox), BST_CHECKED);
    EXPECT_TRUE(IsWindowEnabled(item(kBox)));
    press(kBox);
    EXPECT_EQ(read(eAttr_WatermarkPages), 0);
}

TEST_F(OptionMembersTest, FixedDeviceEntriesFollowKey320AndTheirList)
{
    put(eAttr_PaperSourceDefaultCount, 0);
    put(eAttr_FixedDeviceEntry, 8);
    // The features are used here without a control or any dialog item. Their setValue reaches
    // other keys: with 1 the device entry reads 8, and with 0 it becomes 7.
    GKey320Feature option320(m_model.get());
    option320.setValue(1);
    EXPECT_EQ(read(eAttr_FixedDeviceEntry), 8);
    option320.setValue(0);
    EXPECT_EQ(read(eAttr_FixedDeviceEntry), 7);
    put(eAttr_CollationAvailable, 0);
    put(eAttr_Collate, 0);
    // With eAttr_CollationAvailable at 0, the value given to this feature ends up in
    // eAttr_Collate.
    GKey310Feature option310(m_model.get());
    option310.setValue(1);
    EXPECT_EQ(read(eAttr_Collate), 1);
    option310.setValue(0);
    EXPECT_EQ(read(eAttr_Collate), 0);

    put(eAttr_FixedDeviceEntry, 8);
    bind(std::make_unique<GKey274Combo>(std::make_unique<GKey274Feature>(m_model.get()), kListItems));
    ASSERT_EQ(SendMessageW(item(kList), CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageW(item(kList), CB_GETCURSEL, 0, 0), 1);
    // The stored 8 is the second entry, so a 7 afterwards shows that the control wrote its
    // default. This differs from the radios of GOption518Control, which write nothing when neither
    // is checked.
    SendMessageW(item(kList), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SendMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(kList, CBN_SELCHANGE), reinterpret_cast<LPARAM>(item(kList)));
    EXPECT_EQ(read(eAttr_FixedDeviceEntry), 7) << "nothing selected writes the default";
}

TEST_F(OptionMembersTest, StatesComeFromTheirKeys)
{
    auto* configuration = static_cast<MPersistentComposite*>(m_model->configurationAccess().node());
    // An absent key and a stored 0 both give state 2, and only a stored 1 gives 0. In the
    // controls' tests state 0 leaves an item usable, 1 disables it and 2 hides it.
    const struct {
        bool present;
        int16_t offered;
        int16_t state;
    } protect[] = {{false, 0, 2}, {true, 0, 2}, {true, 1, 0}};
    for (const auto& c : protect) {
        SCOPED_TRACE(testing::Message() << c.present << " " << c.offered);
        // The attribute of the previous row has to go first, or two would stand under the same
        // key. The new one is not deleted here, since the composite takes it over.
        delete configuration->removeByKey(eAttr_PageProtectOffered);
        if (c.present) configuration->insert(new GValueAttribute(c.offered, eAttr_PageProtectOffered));
        EXPECT_EQ(GPageProtectFeature(m_model.get()).state(), c.state);
    }
    EXPECT_EQ(GOption594Feature(m_model.get()).state(), 2);
    m_model->uiState().setValue(eAttr_UiStapleState, 1);
    m_model->uiState().setValue(eAttr_UiBinderState, 2);
    // The staple and binder states are passed on as they stand under their UI keys. The toner
    // saver has no state set in this test and gives 0.
    EXPECT_EQ(GStapleFeature(m_model.get()).state(), 1);
    EXPECT_EQ(GBinderFeature(m_model.get()).state(), 2);
    EXPECT_EQ(GTonerSaveFeature(m_model.get()).state(), 0);
}

TEST_F(OptionMembersTest, TheDefaultMediaRuleResetsWhatTheUserDidNotChange)
{
    // Source 19 and medium "Plain" are the defaults. The rule acts only when both differ from
    // them: the medium then goes back to "Plain", and the source goes back to 19 unless it was
    // edited in this change. So 2 with "Glossy" becomes 2 with "Plain" after an edit of the
    // source, and 19 with "Plain" without one.
    const struct {
        int32_t sourceKey, mediaKey;
        int16_t source;
        const char* media;
        bool sourceEdited;
        int16_t sourceAfter;
        const char* mediaAfter;
    } cases[] = {
        {eAttr_PaperSource, eAttr_MediaTypeName, 19, "Glossy", false, 19, "Glossy"},
        {eAttr_PaperSource, eAttr_MediaTypeName, 2, "Plain", false, 2, "Plain"},
        {eAttr_PaperSource, eAttr_MediaTypeName, 2, "Glossy", true, 2, "Plain"},
        {eAttr_PaperSource, eAttr_MediaTypeName, 2, "Glossy", false, 19, "Plain"},
        {eAttr_AlternatePaperSource, eAttr_AlternateMediaTypeName, 3, "Glossy", true, 3, "Plain"},
    };
    GDefaultMediaRule rule(m_model.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceKey << " " << c.source << " " << c.media << " " << c.sourceEdited);
        // Both pairs start each row at their defaults, so that only the pair the row names can set
        // off the rule.
        for (int32_t key : {eAttr_PaperSource, eAttr_AlternatePaperSource})
            put(key, 19);
        for (int32_t key : {eAttr_MediaTypeName, eAttr_AlternateMediaTypeName}) {
            delete m_settings->removeByKey(key);
            m_settings->insert(new GStringAttribute("Plain", key));
        }
        delete m_settings->removeByKey(c.mediaKey);
        m_settings->insert(new GStringAttribute(c.media, c.mediaKey));
        m_model->beginChange(m_dialog);
        if (c.sourceEdited) {
            // put stores a value without it counting as an edit. Storing 1 first makes the
            // setValue after it a real change, for example from 1 to 2, which the model notes; the
            // other branch uses put alone and leaves the source unedited.
            put(c.sourceKey, 1);
            m_model->documentSettings().setValue(c.sourceKey, c.source);
        } else {
            put(c.sourceKey, c.source);
        }
        // The rule works from the keys changed since beginChange, so it has to run before
        // endChange closes the change.
        rule.apply(m_model->changedKeys(), 0);
        (void)m_model->endChange();
        EXPECT_EQ(read(c.sourceKey), c.sourceAfter);
        RWCString media;
        m_model->documentSettings().getString(c.mediaKey, media);
        EXPECT_EQ(media, RWCString(c.mediaAfter));
    }
}

// An optional device's three items show only while it is installed (key
// 520); the display state and a locked setup (key 579 present and not 1)
// reach the button alone.
TEST_F(OptionMembersTest, TheDeviceOptionShowsWhileInstalledAndGuardsItsButton)
{
    useTestStrings();
    // State 1 disables the button and state 2 hides it, while the box and the list stay as they
    // are. A setup of 0 or 3 disables the button too; 1 or no value leaves it to the state.
    const struct {
        const char* what;
        int16_t installed, state;
        int16_t setup;  // -1: absent
        bool shown, buttonShown, buttonEnabled;
    } cases[] = {
        {"not installed", 0, 0, -1, false, false, false},
        {"not installed, the setup locked", 0, 0, 0, false, false, false},
        {"installed", 1, 0, -1, true, true, true},
        {"installed, the setup open", 1, 0, 1, true, true, true},
        {"installed, the setup locked", 1, 0, 0, true, true, false},
        {"installed, the setup at another value", 1, 0, 3, true, true, false},
        {"installed, disabled", 1, 1, -1, true, true, false},
        {"installed, hidden", 1, 2, -1, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(eAttr_HeldJob, c.installed);
        // Removed in each row, because -1 stands for an absent key and must not be stored;
        // otherwise the setup of the row before would still be there.
        remove(eAttr_PjlEnabled);
        if (c.setup >= 0) put(eAttr_PjlEnabled, c.setup);
        m_model->uiState().setValue(eAttr_UiDeviceOptionState, c.state);
        auto& device =
            bind(std::make_unique<GDeviceOptionControl>(std::make_unique<GDeviceOptionFeature>(m_model.get()),
                std::make_unique<GModalSubDialog>(9200, m_model.get(), false, 0), 4, kDeviceItems));
        EXPECT_EQ(IsWindowVisible(item(kBox)) != FALSE, c.shown);
        EXPECT_EQ(IsWindowVisible(item(kList)) != FALSE, c.shown);
        EXPECT_EQ(IsWindowVisible(item(kButton)) != FALSE, c.buttonShown);
        // The enabled state is checked only for items that are shown. For these it is true in
        // every row, even where the button is disabled.
        if (c.shown) {
            EXPECT_TRUE(IsWindowEnabled(item(kBox)));
            EXPECT_TRUE(IsWindowEnabled(item(kList)));
        }
        if (c.buttonShown) {
            EXPECT_EQ(IsWindowEnabled(item(kButton)) != FALSE, c.buttonEnabled);
        }
        // The state given alone shows every item and puts itself on the
        // button.
        device.setState(2);
        // In the first two rows the box and the list were hidden until now. setState brings them
        // back because it does not look at the installed key, which only a refresh takes into
        // account.
        EXPECT_TRUE(IsWindowVisible(item(kBox)));
        EXPECT_TRUE(IsWindowVisible(item(kList)));
        EXPECT_FALSE(IsWindowVisible(item(kButton)));
    }
}

// The list holds the device's named entries, by their strings from 11041 on,
// with the first selected; a choice in it writes nothing. The button runs
// the sub-dialog, whose Cancel undoes what changed inside.
TEST_F(OptionMembersTest, TheDeviceOptionListsItsNamedEntriesAndItsButtonRunsTheSubDialog)
{
    useTestStrings();
    put(eAttr_HeldJob, 1);
    put(eAttr_Orientation, 0);
    // The count says how many entries are tried, not how many are listed. Of four, number 2 has no
    // name and is left out, so "Entry three" stands at index 2 but keeps item data 3.
    for (int16_t count : {2, 4}) {
        SCOPED_TRACE(count);
        bind(std::make_unique<GDeviceOptionControl>(std::make_unique<GDeviceOptionFeature>(m_model.get()),
            std::make_unique<GModalSubDialog>(9200, m_model.get(), false, 0), count, kDeviceItems));
        EXPECT_EQ(entries(kList),
            count == 2 ? (std::vector<std::string> {"Entry zero", "Entry one"})
                       : (std::vector<std::string> {"Entry zero", "Entry one", "Entry three"}));
        EXPECT_EQ(selectedData(kList), 0);
    }
    choose(kList, 2);
    EXPECT_EQ(selectedData(kList), 3);
    EXPECT_EQ(read(eAttr_HeldJob), 1);

    // The control from the last round of the loop, with four entries, is still bound; its
    // reference was not kept outside the loop.
    auto& device = static_cast<GDeviceOptionControl&>(*m_control);
    const int32_t orientation = eAttr_Orientation;
    // The end of the sub-dialog decides both results. Cancel returns 0 and puts the orientation
    // back to 0; OK returns 1 and keeps the 90 set inside.
    const struct {
        int end;
        int answer;
        int16_t orientation;
    } ends[] = {{IDCANCEL, 0, 0}, {IDOK, 1, 90}};
    for (const auto& c : ends) {
        SCOPED_TRACE(c.end);
        put(eAttr_Orientation, 0);
        // The script has to be filled before the click, because handleMessage returns only when
        // the sub-dialog has closed. The first step makes the edit inside, and the second closes
        // it with the row's button.
        kv::ui::resetScript(2000);
        kv::ui::scriptCall([&](HWND) { m_model->documentSettings().setValue(orientation, 90); });
        kv::ui::scriptPress(c.end);
        m_model->beginChange(m_dialog);
        EXPECT_EQ(device.handleMessage(WM_COMMAND, MAKEWPARAM(kButton, BN_CLICKED), 0), c.answer);
        (void)m_model->endChange();
        EXPECT_EQ(read(eAttr_Orientation), c.orientation);
    }
    // Items other than the button run nothing.
    kv::ui::resetScript(2000);
    EXPECT_EQ(device.handleMessage(WM_COMMAND, MAKEWPARAM(kBox, BN_CLICKED), 0), 0);
    EXPECT_EQ(kv::ui::modalWindow(), nullptr);
}

// The booklet list on item 1 offers the feature's choices by their names,
// refilled at each showing, and selects the stored pair's choice; nothing
// selected switches the booklet off.
TEST_F(OptionMembersTest, TheBookletListOffersTheChoicesOfThePaperByName)
{
    useTestStrings();
    // Letter with both big sheets and no booklet table of the printer's.
    ASSERT_NO_FATAL_FAILURE(OfferBigSheetsWithoutBookletTable());
    // The stored pair, booklet 2 on sheet 21, is the last of the six entries listed below.
    put(eAttr_PaperSize, 1);
    put(eAttr_Booklet, 2);
    put(eAttr_BookletPaperSize, 21);
    put(eAttr_Duplex, 0);
    auto& booklet =
        bind(std::make_unique<GBookletCombo>(std::make_unique<GBookletFeature>(m_model.get()), kLabelledListItems));
    // Choice 10 has no name and is left out.
    EXPECT_EQ(entries(kList),
        (std::vector<std::string> {"No booklet", "Booklet A, size 1", "Booklet B, size 1", "Booklet A, size 6",
            "Booklet A, size 21", "Booklet B, size 21"}));
    // The pair sits at index 5 but has item data 6, because the choice left out of the list still
    // counts in the numbering.
    EXPECT_EQ(selectedData(kList), 6);

    // The rows build on each other. A booklet choice writes its sheet and duplex 1; switching the
    // booklet off writes duplex 2 and leaves the sheet as it was, so the sheet is 1 after the
    // third row and 21 after the last, each taken from the row before.
    const struct {
        int index;  // -1: none
        int16_t booklet, sheet, duplex;
    } choices[] = {
        {3, 1, 6, 1},
        {1, 1, 1, 1},
        {-1, 0, 1, 2},
        {4, 1, 21, 1},
        {0, 0, 21, 2},
    };
    for (const auto& c : choices) {
        SCOPED_TRACE(c.index);
        choose(kList, c.index);
        EXPECT_EQ(read(eAttr_Booklet), c.booklet);
        EXPECT_EQ(read(eAttr_BookletPaperSize), c.sheet);
        EXPECT_EQ(read(eAttr_Duplex), c.duplex);
    }

    // Another paper brings its own choices; a pair that is no choice shows
    // as no booklet.
    put(eAttr_PaperSize, 6);
    put(eAttr_Booklet, 1);
    put(eAttr_BookletPaperSize, 7);
    // The refresh has to refill the list and not just move the selection: the six entries of the
    // first paper give way to two. Booklet 1 on sheet 7 is none of the new choices, so the
    // selection falls to data 0.
    booklet.refresh(1);
    EXPECT_EQ(entries(kList), (std::vector<std::string> {"No booklet", "Booklet A, size 6"}));
    EXPECT_EQ(selectedData(kList), 0);
    m_model->uiState().setValue(eAttr_UiBookletState, 1);
    booklet.refresh(1);
    EXPECT_FALSE(IsWindowEnabled(item(kList)));
}

// The custom size button makes a working size of the current paper before
// it runs sub-dialog 8000, whose Cancel keeps what changed inside; it stays
// disabled on a read-only sheet.
TEST_F(OptionMembersTest, TheCustomSizeButtonOpensTheSizesOnTheCurrentPaper)
{
    // The button takes over its units and its sub-dialog, so each one needs a fresh set. This
    // sub-dialog gets true as its third argument and keeps changes on Cancel; the one of the
    // device option gets false and undoes them.
    const auto makeButton = [&] {
        return std::make_unique<GCustomSizeButton>(std::make_unique<GMeasurementUnits>(m_model.get()),
            std::make_unique<GModalSubDialog>(8000, m_model.get(), true, 0), kButtonItems);
    };
    // A sheet is read-only from its start or never.
    for (int16_t readOnly : {1, 0}) {
        SCOPED_TRACE(readOnly);
        // The value is set before the button is bound. The round with 0 comes last, so the sheet
        // is writable for the clicks that follow.
        m_model->uiState().setValue(eAttr_UiReadOnlySheet, readOnly);
        bind(makeButton());
        // A read-only sheet disables the button but does not hide it.
        EXPECT_TRUE(IsWindowVisible(item(kButton)));
        EXPECT_EQ(IsWindowEnabled(item(kButton)) != FALSE, readOnly == 0);
    }
    put(eAttr_PaperSize, 1);
    auto& button = bind(makeButton());
    const int32_t orientation = eAttr_Orientation;
    for (int end : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(end);
        // Removes the size left by the round before, so that the one found in the sub-dialog must
        // come from this click.
        m_model->removeUiItem(eAttr_UiWorkingSize);
        put(eAttr_Orientation, 0);
        GCustomMediaSize::Size working {};
        kv::ui::resetScript(2000);
        kv::ui::scriptCall([&](HWND) {
            // Read while the sub-dialog is open, which shows that the size existed before it ran.
            // If the item is absent or of another type, working keeps its zeros and the comparison
            // below fails.
            if (auto* size = dynamic_cast<GCustomMediaSize*>(m_model->findUiItem(eAttr_UiWorkingSize)))
                working = size->sizeIn(GCustomMediaSize::eUnit_HundredthInch);
            m_model->documentSettings().setValue(orientation, 90);
        });
        kv::ui::scriptPress(end);
        m_model->beginChange(m_dialog);
        // The answer is 1 for Cancel as well as OK, unlike the device option's button, which
        // returns 0 after a Cancel.
        EXPECT_EQ(button.handleMessage(WM_COMMAND, MAKEWPARAM(kButton, BN_CLICKED), 0), 1);
        (void)m_model->endChange();
        // Letter paper is 8.5 by 11 inches, so 850 by 1100 in hundredths of an inch.
        EXPECT_EQ(working, (GCustomMediaSize::Size {850, 1100}));
        EXPECT_EQ(read(eAttr_Orientation), 90);
    }
}

// The information button shows the About box on a click and on no other
// notification, and leaves the message to the page either way.
TEST_F(OptionMembersTest, TheInformationButtonShowsTheAboutBoxOnAClick)
{
    auto& info = bind(std::make_unique<GInfoButton>(std::make_unique<GAboutDialog>(m_model.get()), kButtonItems));
    // 6 is BN_SETFOCUS, a notification from the same button that is not a click.
    const struct {
        WORD code;
        bool shown;
    } cases[] = {{BN_CLICKED, true}, {6, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Stays empty unless the scripted step runs inside a modal window, so an empty caption
        // means that no box was shown.
        std::string caption;
        kv::ui::resetScript(2000);
        kv::ui::scriptCall([&](HWND modal) {
            char16_t text[64] = {};
            GetWindowTextW(modal, text, 64);
            caption = kv::platform::utf16ToUtf8(text);
        });
        kv::ui::scriptPress(IDOK);
        EXPECT_EQ(info.handleMessage(WM_COMMAND, MAKEWPARAM(kButton, c.code), 0), 0);
        EXPECT_EQ(caption, c.shown ? "About" : "");
    }
    // The focus notification opens no box, so its two steps are still queued. Dropping them here
    // keeps them from running in a later dialog, where the first would write to a caption that no
    // longer exists.
    kv::ui::resetScript(2000);
}

}  // namespace
