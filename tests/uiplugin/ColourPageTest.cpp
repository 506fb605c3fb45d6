// The colour page's controls on a dialog of their items: the choice between
// the printer's colour-smart defaults and custom settings, and the
// PostScript rows that other printers never show.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GColorSmartAttribute.h"
#include "platform/ui/UiTest.h"
#include "tests/platform/ui/DialogBuilder.h"
#include "tests/uiplugin/SheetHarness.h"
#include "uiplugin/GColorSmartControl.h"
#include "uiplugin/GColorSmartFeature.h"
#include "uiplugin/GHiddenItemsControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kv::test {
namespace {

// The two radios have neighbouring ids because choose() passes them to CheckRadioButton as a
// range, which clears every button from the first to the last; another item numbered between them
// would be cleared too.
constexpr int kAutomatic = 13002, kCustom = 13003, kPicture = 13001, kOptions = 13004;
const GDialogControl::Item kColorSmartItems[] = {
    {kAutomatic, 1205}, {kCustom, 1206}, {kPicture, 0xFFFFFFFF}, {kOptions, 0xFFFFFFFF}, {0, 0}};

// Each test starts from a document that matches the printer's defaults: SetUp puts the same six
// values into the configuration and into the document settings. A test then alters one byte or the
// mode and watches how the control reacts on a real dialog.
class ColourPageTest : public SheetHarness {
protected:
    void SetUp() override
    {
        SheetHarness::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so this one has to
        // stop by itself before it uses the model.
        if (HasFatalFailure()) return;
        MPersistentObject* configuration = m_model->configurationAccess().node();
        ASSERT_NE(configuration, nullptr);
        // The old entry is taken out and freed first, so the new one is the only entry under its
        // key.
        delete configuration->removeByKey(eAttr_ColorSmartSettings);
        configuration->insert(new GColorSmartAttribute(eAttr_ColorSmartSettings, 10, 11, 20, 21, 30, 31));
        delete m_settings->removeByKey(eAttr_ColorSmart);
        m_settings->insert(new GColorSmartAttribute(eAttr_ColorSmart, 10, 11, 20, 21, 30, 31));
        put(eAttr_ColorSmartMode, 6);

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
                         .bytes();
        m_dialog = CreateDialogIndirectParamA(nullptr, m_template.data(), nullptr, &procedure, 0);
        ASSERT_NE(m_dialog, nullptr);
        m_control = std::make_unique<GColorSmartControl>(
            std::make_unique<GColorSmartFeature>(m_model.get()), nullptr, kColorSmartItems);
        m_control->attach(m_dialog);
    }
    void TearDown() override
    {
        // The control goes while its dialog still exists, and before the harness is torn down,
        // because its feature was given a raw pointer to the model. The dialog may be null when
        // SetUp stopped early.
        m_control.reset();
        if (m_dialog) DestroyWindow(m_dialog);
        SheetHarness::TearDown();
    }
    // Commands are not passed on to the control from here, so choose() hands them over itself.
    static INT_PTR procedure(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

    GColorSmartAttribute& document()
    {
        // The unchecked cast relies on SetUp having inserted this type under the key.
        return *static_cast<GColorSmartAttribute*>(m_settings->findByKey(eAttr_ColorSmart));
    }
    bool checked(int item) const { return IsDlgButtonChecked(m_dialog, item) == BST_CHECKED; }
    bool enabled(int item) const { return IsWindowEnabled(GetDlgItem(m_dialog, item)) != FALSE; }
    // The user's click on a radio: checked, then the page's command.
    void choose(int item)
    {
        // CheckRadioButton sets the marks without sending BN_CLICKED, so the command has to follow
        // by hand.
        CheckRadioButton(m_dialog, kAutomatic, kCustom, item);
        m_model->beginChange(m_dialog);
        m_control->handleMessage(WM_COMMAND, MAKEWPARAM(item, BN_CLICKED), 0);
        m_model->endChange();
    }

    std::vector<uint8_t> m_template;
    HWND m_dialog = nullptr;
    std::unique_ptr<GColorSmartControl> m_control;
};

TEST_F(ColourPageTest, TheDefaultsShowAutomaticAndAChangedByteShowsCustom)
{
    // Writing 10 leaves the first setting at its default, so automatic and mode 7 are expected.
    // Neither 99 nor 0 is among the six defaults, so either one makes the document differ and
    // calls for custom and mode 6.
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
        // Without this reset the byte written by the previous case would still be there.
        document().copySettings(GColorSmartAttribute(0, 10, 11, 20, 21, 30, 31));
        // Starting at 6 means the 7 of the first case can only come from the refresh.
        put(eAttr_ColorSmartMode, 6);
        ASSERT_EQ(document().setSetting(c.kind, c.index, c.setting), 1);
        m_control->refresh(1);
        EXPECT_EQ(checked(kAutomatic), c.automatic);
        EXPECT_EQ(checked(kCustom), !c.automatic);
        EXPECT_EQ(enabled(kOptions), !c.automatic) << "the options button";
        EXPECT_EQ(read(eAttr_ColorSmartMode), c.mode);
    }
}

TEST_F(ColourPageTest, AutomaticCopiesTheDefaultsBackAndCustomOnlySetsTheMode)
{
    ASSERT_EQ(document().setSetting(1, 0, 77), 1);
    // 3 is neither of the modes the radios set, so the 6 below must come from the click.
    put(eAttr_ColorSmartMode, 3);
    choose(kCustom);
    EXPECT_EQ(read(eAttr_ColorSmartMode), 6);
    uint8_t setting = 0;
    ASSERT_EQ(document().getSetting(1, 0, setting), 1);
    EXPECT_EQ(setting, 77) << "custom keeps the settings";

    choose(kAutomatic);
    EXPECT_EQ(read(eAttr_ColorSmartMode), 7);
    // The 77 is gone again. The expected object is built with 0 in place of the key, so the
    // comparison must depend on the settings alone.
    EXPECT_TRUE(document() == GColorSmartAttribute(0, 10, 11, 20, 21, 30, 31)) << "the defaults are back";
    EXPECT_TRUE(m_model->documentSettings().wasChanged(eAttr_ColorSmart)) << "the copy is a recorded change";
    // The refresh works out the choice again from the document, which now equals the defaults.
    m_control->refresh(0);
    EXPECT_TRUE(checked(kAutomatic));
    EXPECT_FALSE(enabled(kOptions));
}

TEST_F(ColourPageTest, ThePostScriptRowsStayHiddenWhateverTheRulesWrite)
{
    const GDialogControl::Item items[] = {{13526, 0xFFFFFFFF}, {13528, 0xFFFFFFFF}, {13530, 0xFFFFFFFF},
        {13525, 0xFFFFFFFF}, {13527, 0xFFFFFFFF}, {0, 0}};
    // This second control shares the dialog with m_control, but their item tables have no id in
    // common.
    GHiddenItemsControl hidden(std::make_unique<GFeature>(m_model.get()), items);
    hidden.attach(m_dialog);
    for (int pass = 0; pass < 2; ++pass) {
        hidden.setState(0);  // as a rule showing the items would
        hidden.refresh(1);
        for (int item : {13525, 13526, 13527, 13528, 13530})
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(m_dialog, item))) << item;
    }
}

}  // namespace
}  // namespace kv::test
