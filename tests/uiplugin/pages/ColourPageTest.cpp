// The colour page's controls on a dialog of their items: the choice between
// the printer's colour-smart defaults and custom settings, the choices of
// each object kind, and the PostScript rows that other printers never show.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GColorSmartAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/foundation/MAssociationList.h"
#include "engine/foundation/MPersistentAssociation.h"
#include "engine/pdl/pcl5e/GPcl5e.h"
#include "engine/pdl/postscript/GPostScript.h"
#include "platform/ui/UiTest.h"
#include "tests/platform/ui/DialogBuilder.h"
#include "tests/uiplugin/SheetHarness.h"
#include "uiplugin/controls/GChoiceComboControl.h"
#include "uiplugin/features/GChoiceListFeature.h"
#include "uiplugin/controls/GColorSmartControl.h"
#include "uiplugin/features/GColorSmartFeature.h"
#include "uiplugin/features/GColorSmartSettingFeature.h"
#include "uiplugin/controls/GHiddenItemsControl.h"
#include "uiplugin/pages/GPluginPage.h"
#include "uiplugin/controls/GTwoValueButtonControl.h"
#include "uiplugin/sheet/GUIResources.h"
#include "uiplugin/pages/PageBuilders.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kv::test {
namespace {

// The tests drive the colour controls on an in-memory dialog instead of the real property sheet.
// The printer's colour-smart defaults sit in the configuration and the document's own bytes in the
// settings; equal bytes show as automatic with mode 7, differing bytes as custom with mode 6. A
// user's action is imitated by setting the window's state, opening a change on the model, handing
// the control its WM_COMMAND and closing the change. Refreshing a control works the other way,
// from the stored values to the window.
constexpr int kAutomatic = 13002, kCustom = 13003, kPicture = 13001, kOptions = 13004;
constexpr int kTextChoices = 13506, kSetupChoices = 13525, kSetupBox = 13526;
// The {0, 0} pair ends the array, as it does in the other item arrays here.
const GDialogControl::Item kColorSmartItems[] = {
    {kAutomatic, 1205}, {kCustom, 1206}, {kPicture, 0xFFFFFFFF}, {kOptions, 0xFFFFFFFF}, {0, 0}};

// Holds one dialog with the items of all the controls under test, and a colour-smart control
// attached to it. Tests attach further controls to the same dialog, and these share the model and
// the document settings with it.
class ColourPageTest : public SheetHarness {
protected:
    void SetUp() override
    {
        SheetHarness::SetUp();
        // A fatal assertion in the base set-up returns only from that method, so it has to be
        // asked for here before the model is used.
        if (HasFatalFailure()) return;
        MPersistentObject* configuration = m_model->configurationAccess().node();
        ASSERT_NE(configuration, nullptr);
        // The printer's defaults and the document's settings get the same six bytes under
        // different keys, so every test starts with the two equal. Each old attribute is removed
        // and deleted before its replacement goes in.
        delete configuration->removeByKey(eAttr_ColorSmartSettings);
        configuration->insert(new GColorSmartAttribute(eAttr_ColorSmartSettings, 10, 11, 20, 21, 30, 31));
        delete m_settings->removeByKey(eAttr_ColorSmart);
        m_settings->insert(new GColorSmartAttribute(eAttr_ColorSmart, 10, 11, 20, 21, 30, 31));
        put(eAttr_ColorSmartMode, 6);

        // The template needs an item for each id that a test attaches a control to or reads back.
        m_template = DialogBuilder(u"Colour", 200, 120, WS_POPUP)
                         .add(kAutomatic, u"Button", u"Automatic", BS_AUTORADIOBUTTON, 5, 5, 80, 12)
                         .add(kCustom, u"Button", u"Custom", BS_AUTORADIOBUTTON, 5, 20, 80, 12)
                         .add(kPicture, u"Static", u"", SS_OWNERDRAW, 100, 5, 40, 30)
                         .add(kOptions, u"Button", u"Options", BS_PUSHBUTTON, 5, 35, 80, 14)
                         .add(13525, u"ComboBox", u"", CBS_DROPDOWNLIST, 5, 55, 80, 60)
                         .add(13526, u"Button", u"Setup", BS_AUTOCHECKBOX, 5, 70, 80, 12)
                         .add(13527, u"Static", u"", 0, 90, 55, 40, 12)
                         .add(13528, u"Static", u"", 0, 90, 70, 40, 12)
                         .add(13530, u"Static", u"", 0, 90, 85, 40, 12)
                         .add(kTextChoices, u"ComboBox", u"", CBS_DROPDOWNLIST, 100, 40, 80, 60)
                         .bytes();
        m_dialog = CreateDialogIndirectParamA(nullptr, m_template.data(), nullptr, &procedure, 0);
        ASSERT_NE(m_dialog, nullptr);
        m_control = std::make_unique<GColorSmartControl>(
            std::make_unique<GColorSmartFeature>(m_model.get()), nullptr, kColorSmartItems);
        m_control->attach(m_dialog);
    }
    void TearDown() override
    {
        // The control is attached to the dialog and may use the library, so it goes before both.
        m_control.reset();
        if (m_libraryLoaded) GUIResources::freeResourceLibrary();
        if (m_dialog) DestroyWindow(m_dialog);
        SheetHarness::TearDown();
    }
    // Returning true for WM_INITDIALOG alone lets Windows set the first focus and leaves the other
    // messages to its default handling.
    static INT_PTR procedure(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

    // Gives the live object in the settings, so writes through it change the document directly,
    // without the beginChange and endChange pair. The cast relies on the type that SetUp inserted
    // under this key.
    GColorSmartAttribute& document()
    {
        return *static_cast<GColorSmartAttribute*>(m_settings->findByKey(eAttr_ColorSmart));
    }
    bool checked(int item) const { return IsDlgButtonChecked(m_dialog, item) == BST_CHECKED; }
    bool enabled(int item) const { return IsWindowEnabled(GetDlgItem(m_dialog, item)) != FALSE; }
    // The user's click on a radio: checked, then the page's command.
    void choose(int item)
    {
        // CheckRadioButton checks one button and clears the other but sends no BN_CLICKED, so the
        // command is passed to the control by hand.
        CheckRadioButton(m_dialog, kAutomatic, kCustom, item);
        m_model->beginChange(m_dialog);
        m_control->handleMessage(WM_COMMAND, MAKEWPARAM(item, BN_CLICKED), 0);
        m_model->endChange();
    }

    // The printer's list of choices under `key`: value and display string
    // id, in order.
    void offer(int32_t key, const std::vector<std::pair<int16_t, int16_t>>& choices)
    {
        MPersistentObject* configuration = m_model->configurationAccess().node();
        delete configuration->removeByKey(key);
        auto* list = new MAssociationList(key);
        // In each association the value comes first and the id of its display string second; {10,
        // 11370} offers value 10 under string 11370.
        for (const auto& [value, text] : choices)
            list->addAssociation(
                new MPersistentAssociation(new GValueAttribute(value, 0), new GValueAttribute(text, 0), 0));
        configuration->insert(list);
    }
    // The display texts and values the combo box offers.
    std::vector<std::pair<std::u16string, LPARAM>> offered(int item) const
    {
        std::vector<std::pair<std::u16string, LPARAM>> entries;
        const auto count = send(item, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            char16_t text[64] {};
            send(item, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            entries.emplace_back(text, send(item, CB_GETITEMDATA, i, 0));
        }
        return entries;
    }
    LRESULT send(int item, UINT message, WPARAM wParam, LPARAM lParam) const
    {
        return SendMessageW(GetDlgItem(m_dialog, item), message, wParam, lParam);
    }
    LPARAM selectedData(int item) const
    {
        const auto index = send(item, CB_GETCURSEL, 0, 0);
        // With nothing selected CB_GETCURSEL gives CB_ERR, which is negative, and the result is -1
        // instead of an entry's data.
        return index < 0 ? -1 : send(item, CB_GETITEMDATA, index, 0);
    }
    // The user's choice of the entry at `index` of a combo box: selected,
    // then its selection change inside one change of the sheet.
    void pick(GDialogControl& control, int item, int index)
    {
        // Setting the selection from code raises no CBN_SELCHANGE, so the notification is handed
        // to the control directly.
        send(item, CB_SETCURSEL, index, 0);
        m_model->beginChange(m_dialog);
        control.handleMessage(WM_COMMAND, MAKEWPARAM(item, CBN_SELCHANGE), 0);
        m_model->endChange();
    }
    void loadStrings()
    {
        LoadResourceLibrary(KV_TEST_RESOURCES_PATH);
        // Set only if nothing has failed fatally, so that teardown does not free a library that
        // did not load.
        m_libraryLoaded = !HasFatalFailure();
    }

    std::vector<uint8_t> m_template;
    HWND m_dialog = nullptr;
    std::unique_ptr<GColorSmartControl> m_control;
    bool m_libraryLoaded = false;
};

TEST_F(ColourPageTest, TheDefaultsShowAutomaticAndAChangedByteShowsCustom)
{
    const struct {
        const char* name;
        int kind, index;
        uint8_t setting;  // written into the document's colour-smart settings
        bool automatic;
        int16_t mode;  // key 304 afterwards
    } cases[] = {
        {"the defaults", 0, 0, 10, true, 7},
        {"kind 0, first", 0, 0, 99, false, 6},
        {"kind 2, second", 2, 1, 0, false, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the byte written by the previous case. Mode 6 is put back as well, so the 7
        // expected for the defaults has to come from the refresh.
        document().copySettings(GColorSmartAttribute(0, 10, 11, 20, 21, 30, 31));
        put(eAttr_ColorSmartMode, 6);
        ASSERT_EQ(document().setSetting(c.kind, c.index, c.setting), 1);
        m_control->refresh(1);
        EXPECT_EQ(checked(kAutomatic), c.automatic);
        EXPECT_EQ(checked(kCustom), !c.automatic);
        // The options button follows the custom choice and is disabled while automatic is shown.
        EXPECT_EQ(enabled(kOptions), !c.automatic) << "the options button";
        EXPECT_EQ(read(eAttr_ColorSmartMode), c.mode);
    }
}

TEST_F(ColourPageTest, AutomaticCopiesTheDefaultsBackAndCustomOnlySetsTheMode)
{
    ASSERT_EQ(document().setSetting(1, 0, 77), 1);
    // Mode 3 is neither of the two values the radios store, so the 6 below can only come from the
    // click.
    put(eAttr_ColorSmartMode, 3);
    choose(kCustom);
    EXPECT_EQ(read(eAttr_ColorSmartMode), 6);
    uint8_t setting = 0;
    ASSERT_EQ(document().getSetting(1, 0, setting), 1);
    EXPECT_EQ(setting, 77) << "custom keeps the settings";

    // The document still holds 77 where the printer has 20. Automatic must therefore overwrite the
    // bytes as well as set the mode to 7.
    choose(kAutomatic);
    EXPECT_EQ(read(eAttr_ColorSmartMode), 7);
    EXPECT_TRUE(document() == GColorSmartAttribute(0, 10, 11, 20, 21, 30, 31)) << "the defaults are back";
    EXPECT_TRUE(m_model->documentSettings().wasChanged(eAttr_ColorSmart)) << "the copy is a recorded change";
    m_control->refresh(0);
    EXPECT_TRUE(checked(kAutomatic));
    EXPECT_FALSE(enabled(kOptions));
}

TEST_F(ColourPageTest, ThePostScriptRowsStayHiddenWhateverTheRulesWrite)
{
    const GDialogControl::Item items[] = {{13526, 0xFFFFFFFF}, {13528, 0xFFFFFFFF}, {13530, 0xFFFFFFFF},
        {13525, 0xFFFFFFFF}, {13527, 0xFFFFFFFF}, {0, 0}};
    GHiddenItemsControl hidden(std::make_unique<GFeature>(m_model.get()), items);
    hidden.attach(m_dialog);
    // Each pass first sets the state a showing rule would set and then refreshes, which has to
    // leave the five items hidden. The second pass repeats this on items already hidden.
    for (int pass = 0; pass < 2; ++pass) {
        hidden.setState(0);  // as a rule showing the items would
        hidden.refresh(1);
        for (int item : {13525, 13526, 13527, 13528, 13530})
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(m_dialog, item))) << item;
    }
}

TEST_F(ColourPageTest, AnObjectKindsChoicesComeFromThePrinterUntilADisplayTextIsMissing)
{
    loadStrings();
    // String 1 has no display text, so the list ends at the third choice. Value 6 after it is
    // dropped too, which leaves 10 and 99.
    offer(eAttr_ColorSmartTextChoices, {{10, 11370}, {99, 11371}, {5, 1}, {6, 11372}});
    const GDialogControl::Item items[] = {{kTextChoices, 804}, {0, 0}};
    GChoiceComboControl choices(
        std::make_unique<GColorSmartSettingFeature>(m_model.get(), eAttr_ColorSmartTextChoices, 0), items);
    choices.attach(m_dialog);
    choices.refresh(1);
    EXPECT_EQ(offered(kTextChoices),
        (std::vector<std::pair<std::u16string, LPARAM>> {{u"Vivid", 10}, {u"Matched to the screen", 99}}));
    // The document's byte for this setting is 10, which matches the first entry offered.
    EXPECT_EQ(selectedData(kTextChoices), 10) << "the first setting of kind 0";

    // Entry 1 carries the value 99, so the pick turns the first of the six bytes from 10 into 99
    // and leaves the other five.
    pick(choices, kTextChoices, 1);
    uint8_t setting = 0;
    ASSERT_EQ(document().getSetting(0, 0, setting), 1);
    EXPECT_EQ(setting, 99);
    EXPECT_TRUE(document() == GColorSmartAttribute(0, 99, 11, 20, 21, 30, 31)) << "only kind 0's first setting";
    // This control had no part in the pick. It notices the change because it compares the same
    // document settings with the printer's defaults.
    m_control->refresh(0);
    EXPECT_TRUE(checked(kCustom)) << "a changed byte makes the page show custom";
    EXPECT_TRUE(enabled(kOptions));

    // The combo box still holds the two old entries, since changing the configuration does not
    // touch it. A refresh with 0 keeps them when the setting is unchanged, and a refresh with 1
    // reads the list again.
    offer(eAttr_ColorSmartTextChoices, {});
    m_model->beginChange(m_dialog);  // a new change that leaves the setting alone
    m_model->endChange();
    choices.refresh(0);
    EXPECT_EQ(offered(kTextChoices).size(), 2U) << "without a change the list stays";
    choices.refresh(1);
    EXPECT_TRUE(offered(kTextChoices).empty()) << "an empty list offers nothing";
}

TEST_F(ColourPageTest, ChoosingTheSelectedEntryAgainRecordsAColourSmartChangeButNoChoiceListChange)
{
    loadStrings();
    offer(eAttr_ColorSmartTextChoices, {{10, 11370}, {99, 11371}});
    offer(eAttr_PostScriptSetup1Choices, {{1, 11380}, {2, 11381}});
    // Value 2 is the second choice, so this combo box starts on entry 1, while the colour one
    // starts on entry 0.
    put(eAttr_PostScriptSetup1, 2);
    const GDialogControl::Item colourItems[] = {{kTextChoices, 804}, {0, 0}};
    GChoiceComboControl colour(
        std::make_unique<GColorSmartSettingFeature>(m_model.get(), eAttr_ColorSmartTextChoices, 0), colourItems);
    const GDialogControl::Item setupItems[] = {{kSetupChoices, 0xFFFFFFFF}, {0, 0}};
    GChoiceComboControl setup(
        std::make_unique<GChoiceListFeature>(m_model.get(), eAttr_PostScriptSetup1, eAttr_PostScriptSetup1Choices),
        setupItems);
    const struct {
        const char* name;
        GChoiceComboControl& control;
        int item;
        LPARAM selected;
        int32_t key;
        bool recorded;
    } cases[] = {
        {"colour-smart", colour, kTextChoices, 10, eAttr_ColorSmart, true},
        {"choice list", setup, kSetupChoices, 2, eAttr_PostScriptSetup1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.control.attach(m_dialog);
        c.control.refresh(1);
        ASSERT_EQ(selectedData(c.item), c.selected);
        // The notification is sent without moving the selection, as when a user opens the list and
        // clicks the entry already chosen.
        const auto index = send(c.item, CB_GETCURSEL, 0, 0);
        m_model->beginChange(m_dialog);
        c.control.handleMessage(WM_COMMAND, MAKEWPARAM(c.item, CBN_SELCHANGE), 0);
        // Asked while the change is still open, so the answer concerns this one notification. The
        // colour-smart feature records a change even for an equal value; the choice list does not.
        EXPECT_EQ(m_model->documentSettings().wasChanged(c.key) != 0, c.recorded);
        m_model->endChange();
        EXPECT_EQ(selectedData(c.item), c.selected);
        // Both lists have two entries, so this moves to the other one, from 0 to 1 or from 1 to 0.
        // It shows that the control still takes a real choice after the repeated one.
        pick(c.control, c.item, index == 0 ? 1 : 0);
        EXPECT_NE(selectedData(c.item), c.selected);
    }
    // The setup list went from entry 1 back to entry 0, whose value is 1.
    EXPECT_EQ(read(eAttr_PostScriptSetup1), 1);
}

// The colour page as its builder makes it for a printer of each generator.
TEST_F(ColourPageTest, OnlyAPostScriptPrinterGetsTheSetupRows)
{
    GPostScript postScript;
    GPcl5e pcl;
    const struct {
        const char* name;
        const MPersistentObject* generator;
        bool postScriptRows;
    } cases[] = {{"PostScript", &postScript, true}, {"PCL", &pcl, false}, {"no generator", nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PROPSHEETPAGEW entry {};
        std::unique_ptr<GPluginPage> page = BuildPage13000(entry, m_model.get(), true, c.generator);
        ASSERT_NE(page, nullptr);
        // These point into the page's own controls and are valid only while the page lives, that
        // is, within this round of the loop.
        GDialogControl* box = nullptr;
        GDialogControl* list = nullptr;
        GDialogControl* hidden = nullptr;
        for (const auto& control : page->controls()) {
            // Both the first item id and the class must match, so another kind of control that
            // starts with the same item is not taken for the check box.
            if (control->itemId(0) == kSetupBox && dynamic_cast<GTwoValueButtonControl*>(control.get()))
                box = control.get();
            if (control->itemId(0) == kSetupChoices && dynamic_cast<GChoiceComboControl*>(control.get()))
                list = control.get();
            if (dynamic_cast<GHiddenItemsControl*>(control.get())) hidden = control.get();
        }
        EXPECT_EQ(box != nullptr, c.postScriptRows);
        EXPECT_EQ(list != nullptr, c.postScriptRows);
        // The page has either the setup rows or the control that hides them, never both; without a
        // generator it is treated like a PCL printer.
        EXPECT_EQ(hidden != nullptr, !c.postScriptRows);
        // The other printers have no check box to drive, so their case ends here.
        if (!box) continue;
        // The box stores 1 checked and 0 clear in the second setup line.
        put(eAttr_PostScriptSetup2, 0);
        box->attach(m_dialog);
        for (const auto& [check, value] :
            std::vector<std::pair<UINT, int16_t>> {{BST_CHECKED, 1}, {BST_UNCHECKED, 0}}) {
            CheckDlgButton(m_dialog, kSetupBox, check);
            m_model->beginChange(m_dialog);
            box->handleMessage(WM_COMMAND, MAKEWPARAM(kSetupBox, BN_CLICKED), 0);
            m_model->endChange();
            EXPECT_EQ(read(eAttr_PostScriptSetup2), value);
        }
        // Now the opposite direction: the stored 1 and the cleared box disagree, and the refresh
        // must make the box follow the stored value.
        put(eAttr_PostScriptSetup2, 1);
        CheckDlgButton(m_dialog, kSetupBox, BST_UNCHECKED);
        box->refresh(1);
        EXPECT_EQ(IsDlgButtonChecked(m_dialog, kSetupBox), static_cast<UINT>(BST_CHECKED));
    }
}

}  // namespace
}  // namespace kv::test
