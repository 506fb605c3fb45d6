// The option controls that no page places, on a dialog of their own over
// small test features: the decimal spin field, the box offered under a
// condition, the main box with its dependent box, and the box with a
// sub-dialog; and the other pieces no sheet uses: page 10000, the item
// placer and the control it places, the three warnings and their media hook,
// the page-only value, colour matching, the three-choice selector, the
// sheet model's walk over the forms and the stubs.
#include "driverui/PlugInContext.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "platform/shell/ShellControl.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"
#include "platform/ui/UiTest.h"
#include "tests/platform/ui/DialogBuilder.h"
#include "tests/uiplugin/TemplateDialogHarness.h"
#include "uiplugin/controls/GCheckWithDialogControl.h"
#include "uiplugin/controls/GColorMatchingCombo.h"
#include "uiplugin/features/GColorMatchingFeature.h"
#include "uiplugin/controls/GConditionalCheckBox.h"
#include "uiplugin/features/GDecimalAmountFeature.h"
#include "uiplugin/controls/GDependentCheckPair.h"
#include "uiplugin/pages/GModalSubDialog.h"
#include "uiplugin/controls/GOffsetItemControl.h"
#include "uiplugin/controls/GOption297Control.h"
#include "uiplugin/pages/GPluginPage.h"
#include "uiplugin/controls/GThreeChoiceSelector.h"
#include "uiplugin/controls/GSpinDecimalControl.h"
#include "uiplugin/sheet/GUIResources.h"
#include "uiplugin/features/GUiState70Feature.h"
#include "uiplugin/features/GValueFeature.h"
#include "uiplugin/features/GValueRangeFeature.h"
#include "uiplugin/pages/PageBuilder10000.h"
#include "uiplugin/controls/PlaceDialogItem.h"
#include "uiplugin/entry/PlugInStubs.h"
#include "uiplugin/sheet/UiStateKeys.h"
#include "uiplugin/pages/UnplacedWarnings.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// The ids tie the template built in SetUp to the item tables below, so an id changed here moves in
// both at once.
constexpr int kEdit = 100, kSpin = 101, kShownLabel = 110, kMain = 111, kDependentBox = 112, kDetails = 113,
              kList = 114;
// The range and step are in hundredths, like the stored amounts: 100 shows as 1.00, 2000 as 20.00,
// and a step of 50 is 0.50.
constexpr int16_t kLowest = 100, kHighest = 2000, kStep = 50;

// Each table ends in a {0, 0} entry, so 0 cannot serve as the id of a real item.
const GDialogControl::Item kSpinItems[] = {{kEdit, 0}, {kSpin, 0}, {0, 0}};
const GDialogControl::Item kBoxItems[] = {{kMain, 0}, {0, 0}};
const GDialogControl::Item kPairItems[] = {{kMain, 0}, {kDependentBox, 0}, {0, 0}};
const GDialogControl::Item kDialogItems[] = {{kShownLabel, 0}, {kMain, 0}, {kDetails, 0}, {0, 0}};
const GDialogControl::Item kListItems[] = {{kList, 0}, {0, 0}};

// An amount in key 307 with its range under 202.
class TestAmount final : public GValueRangeFeature, public GSpinDecimalControl::Amount {
public:
    // The first key holds the amount and the second the range, which SetUp replaces with one of
    // known limits.
    explicit TestAmount(GSheetModel* model)
        : GValueRangeFeature(model, eAttr_InstalledMemory, eAttr_AvailableMemory) { }
    int16_t defaultAmount() override { return fallback; }
    // Answering 0 means this amount reports no change in another setting, unlike the one on key
    // 307 that watches the disk switch.
    int otherChanged() override { return 0; }
    // The default lies inside the range but off the 50-step grid that starts at 100, so a 414 read
    // back can hardly be mistaken for a stepped or clamped value.
    int16_t fallback = 414;
};

// A switch in key 239 with the extra operations of the three boxes; the
// dependent value is the feature's own.
class TestSwitch final : public GValueFeature,
                         public GConditionalCheckBox::Condition,
                         public GDependentCheckPair::Dependent,
                         public GCheckWithDialogControl::Condition {
public:
    // The main value goes through the document's key, while the answers below come from plain
    // members that a test sets before it binds a control.
    explicit TestSwitch(GSheetModel* model) : GValueFeature(model, eAttr_DiskInstalled) { }
    int isOffered() override { return offer; }
    int16_t dependentValue() override { return held; }
    int setDependentValue(int16_t value) override
    {
        // The value is kept in the object and not in the document, so a test reads `held` to see
        // whether a box wrote it.
        held = value;
        return 1;
    }
    int16_t supported() override { return support; }
    int16_t follows() override { return follow; }
    int16_t count() override { return counted; }
    int16_t extra() override { return extraFlag; }
    // The box with a sub-dialog asks condition() where the conditional box asks isOffered(); both
    // answer from `offer`, so one member drives either control.
    int16_t condition() override { return static_cast<int16_t>(offer); }
    int16_t available() override { return availability; }

    int offer = 1;
    // These defaults describe a supported, available option whose dependent value follows the main
    // one. A test changes just the members its row is about.
    int16_t held = 0, support = 1, follow = 1, counted = 0, extraFlag = 0, availability = 1;
};

// The fixture puts one dialog with all the needed items under each test. A test stores values
// first, then binds a control over a feature, then acts on the items and reads back the document
// and the dialog.
class UnplacedControlsTest : public kv::test::TemplateDialogHarness {
protected:
    void SetUp() override
    {
        TemplateDialogHarness::SetUp();
        // A fatal assertion inside a called function leaves only that function, so its failure has
        // to be looked for here before the model is used.
        if (HasFatalFailure()) return;
        useTestStrings();
        if (HasFatalFailure()) return;
        MPersistentObject* configuration = m_model->configurationAccess().node();
        ASSERT_NE(configuration, nullptr);
        // The range already under the key is taken out and deleted before the new one goes in, so
        // the limits the tests count on are not in competition with the old ones. Deleting a null
        // result would do nothing.
        delete configuration->removeByKey(eAttr_AvailableMemory);
        configuration->insert(new GRangeAttribute(kLowest, kHighest, kStep, 0, eAttr_AvailableMemory));
        // The up-down has no style that makes it write into a buddy window, so the text in the
        // edit field must come from the control under test. The check boxes are automatic ones,
        // which toggle themselves before their parent hears of the click.
        openDialog(kv::test::DialogBuilder(u"Options", 240, 120, WS_POPUP)
                       .add(kEdit, u"Edit", u"", WS_TABSTOP, 8, 8, 60, 12)
                       .add(kSpin, u"msctls_updown32", u"", 0, 70, 8, 10, 12)
                       .add(kShownLabel, u"Static", u"Fonts", SS_LEFT, 8, 30, 60, 10)
                       .add(kMain, u"Button", u"Main", BS_AUTOCHECKBOX | WS_TABSTOP, 8, 44, 100, 10)
                       .add(kDependentBox, u"Button", u"Second", BS_AUTOCHECKBOX | WS_TABSTOP, 8, 58, 100, 10)
                       .add(kDetails, u"Button", u"Details", BS_PUSHBUTTON | WS_TABSTOP, 120, 44, 60, 14)
                       .add(kList, u"ComboBox", u"", CBS_DROPDOWNLIST | WS_TABSTOP, 120, 8, 100, 80)
                       .bytes());
    }

    // Commands sent to the dialog are the messages let through here; the notification of the
    // up-down is handed to the control directly in spinBy.
    bool passes(UINT message) const override { return message == WM_COMMAND; }

    GSpinDecimalControl& spin(int16_t value)
    {
        // The value must be stored before the control is bound, because the tests look at the text
        // right after binding, with no further display.
        put(eAttr_InstalledMemory, value);
        auto amount = std::make_unique<TestAmount>(m_model.get());
        // The plain pointer is taken before the unique_ptr is moved away. The control owns the
        // amount from then on, so m_amount is good only as long as that control lives.
        m_amount = amount.get();
        return bind(std::make_unique<GSpinDecimalControl>(std::move(amount), kSpinItems));
    }
    TestSwitch* newSwitch(int16_t value)
    {
        put(eAttr_DiskInstalled, value);
        // The object has no owner yet. The caller must wrap the pointer in a unique_ptr exactly
        // once, which each test does while binding its control.
        m_switch = new TestSwitch(m_model.get());
        return m_switch;
    }

    std::string text(int id) const
    {
        // The buffer is zeroed and takes at most 63 characters and the terminator, so a missing
        // item gives an empty string and a longer text is cut.
        char16_t buffer[64] = {};
        GetDlgItemTextW(m_dialog, id, buffer, 64);
        return kv::platform::utf16ToUtf8(buffer);
    }
    void type(const char16_t* text)
    {
        SetDlgItemTextW(m_dialog, kEdit, text);
        // Setting the text does not count as finished typing. The loss of focus is what makes the
        // field read, check and store the amount, so it is sent by hand.
        SendMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(kEdit, EN_KILLFOCUS), reinterpret_cast<LPARAM>(item(kEdit)));
    }
    LRESULT spinBy(int delta)
    {
        // Only the sender, the code and the delta are filled in; the position stays 0, so the new
        // amount cannot come from the position of the up-down.
        NMUPDOWN change {};
        change.hdr.hwndFrom = item(kSpin);
        change.hdr.idFrom = kSpin;
        change.hdr.code = UDN_DELTAPOS;
        change.iDelta = delta;
        return m_control->handleMessage(WM_NOTIFY, kSpin, reinterpret_cast<LPARAM>(&change));
    }
    LRESULT send(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return SendMessageW(item(id), message, wParam, lParam);
    }
    LPARAM selectedData() const
    {
        // The result is the data stored with the entry, not its index. CB_GETCURSEL answers -1
        // without a selection, and that is passed on as -1.
        const auto index = send(kList, CB_GETCURSEL);
        return index < 0 ? -1 : send(kList, CB_GETITEMDATA, index);
    }
    // The user's choice of the list's entry at `index` (-1 for none) inside
    // one change of the sheet.
    void pick(int index)
    {
        // CB_SETCURSEL does not notify the parent, so the selection message is handed to the
        // control afterwards, between beginChange and endChange.
        send(kList, CB_SETCURSEL, static_cast<WPARAM>(index));
        m_model->beginChange(m_dialog);
        m_control->handleMessage(WM_COMMAND, MAKEWPARAM(kList, CBN_SELCHANGE), 0);
        m_model->endChange();
    }
    bool checked(int id) const { return IsDlgButtonChecked(m_dialog, id) == BST_CHECKED; }
    // BM_CLICK acts like a mouse click: an automatic check box toggles first, then the dialog gets
    // the command.
    void press(int id) { SendMessageW(item(id), BM_CLICK, 0, 0); }

    TestAmount* m_amount = nullptr;
    TestSwitch* m_switch = nullptr;
};

TEST_F(UnplacedControlsTest, TheSpinFieldShowsHundredthsWithTheLocaleSeparator)
{
    // The row with 105 guards the padding: its remainder is 5 and must show as 05, since "1.5"
    // would be read as 150.
    const struct {
        int16_t value;
        const char16_t* separator;
        const char* shown;
    } cases[] = {
        {150, u",", "1,50"},
        {150, u".", "1.50"},
        {105, u".", "1.05"},
        {2000, u",", "20,00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // The separator is set before the control is bound, so the first text already uses it.
        locale(1, c.separator);
        spin(c.value);
        EXPECT_EQ(text(kEdit), c.shown);
    }
    // UDM_GETRANGE answers with the upper limit in the low word and the lower limit in the high
    // word, hence the highest value comes first.
    EXPECT_EQ(SendMessageW(item(kSpin), UDM_GETRANGE, 0, 0), MAKELPARAM(kHighest, kLowest));
    EXPECT_EQ(SendMessageW(item(kEdit), EM_GETLIMITTEXT, 0, 0), 7);
    // Division leaves -1 and a remainder of -50 here, so the sign must be written once in front
    // and not again after the separator.
    EXPECT_EQ(GSpinDecimalControl::text(-150, u'.'), u"-1.50");
}

// A typed amount is read with the locale's separator, rounded to
// hundredths and compared with the range in a wide type; outside it, or
// without a number, the feature's default is stored.
TEST_F(UnplacedControlsTest, ATypedAmountOutsideTheRangeTakesTheDefault)
{
    locale(1, u",");
    // 1,505 is 150.5 hundredths and rounds up to 151. A point is read as well although the locale
    // uses a comma. 20,00 is the limit itself and stays, while 20,01 gives 2001 and 0,99 gives 99,
    // both just outside. The last text is longer than the field's limit of 7, which binds typing
    // but not text set by a program.
    const struct {
        const char16_t* typed;
        int32_t stored;
        const char* shown;
    } cases[] = {
        {u"2,5", 250, "2,50"},
        {u"1,505", 151, "1,51"},
        {u"1.5", 150, "1,50"},
        {u"20,00", 2000, "20,00"},
        {u"20,01", 414, "4,14"},
        {u"0,99", 414, "4,14"},
        {u"x", 414, "4,14"},
        {u"656,86", 414, "4,14"},  // 65686 hundredths would wrap to 150 in 16 bits
        {u"99999999", 414, "4,14"},
    };
    // One control serves all rows, so each row also shows that the field recovers from a refused
    // text before it.
    spin(600);
    for (const auto& c : cases) {
        SCOPED_TRACE(kv::platform::utf16ToUtf8(c.typed));
        // The stored amount goes back to 600 before each row. No row expects 600, so a field that
        // ignored the text would be noticed.
        put(eAttr_InstalledMemory, 600);
        type(c.typed);
        EXPECT_EQ(read(eAttr_InstalledMemory), c.stored);
        EXPECT_EQ(text(kEdit), c.shown);
    }
}

TEST_F(UnplacedControlsTest, TheSpinFieldStepsAndWrapsPastEitherEnd)
{
    locale(1, u".");
    // Only the sign of the delta counts: -3 from 600 gives 550, one step, not 450. A step that
    // would leave the range goes to the other end instead of stopping: 1990 + 50 is 2040, above
    // 2000, so 100 is stored; 120 - 50 is 70, below 100, so 2000 is stored.
    const struct {
        int16_t from;
        int delta;
        int32_t to;
        const char* shown;
    } cases[] = {
        {600, 1, 650, "6.50"},
        {600, -3, 550, "5.50"},
        {kHighest, 1, kLowest, "1.00"},
        {1990, 1, kLowest, "1.00"},
        {kLowest, -1, kHighest, "20.00"},
        {120, -1, kHighest, "20.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        spin(c.from);
        // A nonzero answer to UDN_DELTAPOS tells the up-down to leave its own position alone,
        // because the field does the stepping.
        EXPECT_EQ(spinBy(c.delta), 1);
        EXPECT_EQ(read(eAttr_InstalledMemory), c.to);
        EXPECT_EQ(text(kEdit), c.shown);
    }
    // A step takes what was typed first.
    spin(600);
    // No loss of focus is sent here, so the document still holds 600 when the step arrives. The
    // result 750 is 700 + 50; a step from the stored amount would have given 650.
    SetDlgItemTextW(m_dialog, kEdit, u"7.00");
    spinBy(1);
    EXPECT_EQ(read(eAttr_InstalledMemory), 750);
}

// The spin field over the plug-in's decimal amount on key 307: the amount's
// text, its wrap, the document's default for a typed amount outside the
// range, and a change of the disk switch that shows the amount again.
TEST_F(UnplacedControlsTest, TheSpinFieldOnKey307ShowsTheDecimalAmount)
{
    locale(1, u",");
    put(eAttr_InstalledMemory, 150);
    // Here the plug-in's own feature takes the place of TestAmount, while the limits are still the
    // ones put in by SetUp.
    auto& field =
        bind(std::make_unique<GSpinDecimalControl>(std::make_unique<GDecimalAmountFeature>(m_model.get()), kSpinItems));
    EXPECT_EQ(text(kEdit), "1,50");
    EXPECT_EQ(field.minimum(), kLowest);
    EXPECT_EQ(field.maximum(), kHighest);

    const struct {
        int16_t from;
        int delta;
        int32_t to;
        const char* shown;
    } steps[] = {
        {kHighest, 1, kLowest, "1,00"},
        {kLowest, -1, kHighest, "20,00"},
        {150, 1, 200, "2,00"},
    };
    for (const auto& c : steps) {
        SCOPED_TRACE(c.from);
        put(eAttr_InstalledMemory, c.from);
        // The amount was stored without the control knowing, so the display is asked for with 1,
        // which shows it even without a change. With 0 the old text could stay, as the end of this
        // test shows.
        field.display(1);
        EXPECT_EQ(spinBy(c.delta), 1);
        EXPECT_EQ(read(eAttr_InstalledMemory), c.to);
        EXPECT_EQ(text(kEdit), c.shown);
    }

    // Leading blanks, a plus sign and text after the number are accepted: "  +3,25 MB" gives 325.
    // An amount outside the range gives 414 while key 336 is absent, and the value of that key
    // once it is there.
    const struct {
        const char16_t* typed;
        std::optional<int16_t> key336;
        int32_t stored;
    } typed[] = {
        {u"2,5", std::nullopt, 250}, {u"  +3,25 MB", std::nullopt, 325}, {u"20,01", std::nullopt, 414},
        {u"20,01", 1200, 1200}, {u"656,86", 1200, 1200},  // 65686 hundredths would wrap to 150 in 16 bits
    };
    for (const auto& c : typed) {
        SCOPED_TRACE(kv::platform::utf16ToUtf8(c.typed));
        // Nothing takes the key out again, so the rows without it have to come before the rows
        // that set it.
        if (c.key336) put(eAttr_Key336, *c.key336);
        type(c.typed);
        EXPECT_EQ(read(eAttr_InstalledMemory), c.stored);
    }

    // An amount written behind the field's back shows at the next display
    // of a change only when the disk switch changed in it.
    put(eAttr_InstalledMemory, 700);
    // The switch is set to 0 before the change begins, so this does not count as a change made in
    // it, and the later 1 is a real difference.
    put(eAttr_DiskInstalled, 0);
    m_model->beginChange(nullptr);
    // The field still shows 12,00 from the last typed row, although 700 is stored by now: nothing
    // the field watches has changed since beginChange.
    field.display(0);
    EXPECT_EQ(text(kEdit), "12,00");
    // Going from 0 to 1 inside the open change is what makes the next display read the amount
    // again and show 7,00.
    m_model->documentSettings().setValue(eAttr_DiskInstalled, 1);
    field.display(0);
    EXPECT_EQ(text(kEdit), "7,00");
    m_model->endChange();
}

TEST_F(UnplacedControlsTest, TheConditionalBoxIsClearAndDisabledWhileNotOffered)
{
    // Exactly 1 means offered: an answer of 2 disables the box just as 0 does. While the option is
    // not offered, a stored 1 is not shown as a check mark.
    const struct {
        int offer;
        int16_t value;
        bool enabled, checked;
    } cases[] = {
        {1, 1, true, true},
        {1, 0, true, false},
        {0, 1, false, false},
        {2, 1, false, false},
    };
    for (const auto& c : cases) {
        // The number in the trace joins both inputs: 21 is an offer of 2 with a value of 1.
        SCOPED_TRACE(c.offer * 10 + c.value);
        TestSwitch* feature = newSwitch(c.value);
        feature->offer = c.offer;
        bind(std::make_unique<GConditionalCheckBox>(std::unique_ptr<GValueFeature>(feature), kBoxItems));
        EXPECT_EQ(IsWindowEnabled(item(kMain)) != FALSE, c.enabled);
        EXPECT_EQ(checked(kMain), c.checked);
    }
    // The last row left a feature that is not offered and a disabled box, so the clicks need a
    // fresh switch, whose offer is 1 by default.
    newSwitch(0);
    bind(std::make_unique<GConditionalCheckBox>(std::unique_ptr<GValueFeature>(m_switch), kBoxItems));
    press(kMain);
    EXPECT_EQ(read(eAttr_DiskInstalled), 1);
    press(kMain);
    EXPECT_EQ(read(eAttr_DiskInstalled), 0);
}

TEST_F(UnplacedControlsTest, TheDependentBoxFollowsSupportDependencyAndCount)
{
    // A following box is usable while the main box is on or the count reaches 32; 31 is still too
    // low. A box that does not follow is usable with the main box off. The extra flag changes what
    // is shown: with the main box off the check mark goes, yet the held 1 stays. Without support
    // the box is hidden and the held 1 is set to 0.
    const struct {
        const char* what;
        int16_t value, held, support, follow, counted, extraFlag;
        bool shown, enabled, secondChecked;
        int16_t heldAfter;
    } cases[] = {
        {"unsupported", 1, 1, 0, 1, 0, 0, false, false, false, 0},
        {"following a main off", 0, 1, 1, 1, 0, 0, true, false, true, 1},
        {"following a main on", 1, 1, 1, 1, 0, 0, true, true, true, 1},
        {"following, a count of 31", 0, 0, 1, 1, 31, 0, true, false, false, 0},
        {"following, a count of 32", 0, 0, 1, 1, 32, 0, true, true, false, 0},
        {"following with the extra flag, main off", 0, 1, 1, 1, 0, 1, true, false, false, 1},
        {"following with the extra flag, main on", 1, 1, 1, 1, 0, 1, true, true, true, 1},
        {"not following", 0, 1, 1, 0, 0, 0, true, true, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier row may have hidden, disabled or checked the box. It is brought back to one
        // known state before each binding, so the results belong to this row alone.
        ShowWindow(item(kDependentBox), SW_SHOW);
        EnableWindow(item(kDependentBox), TRUE);
        CheckDlgButton(m_dialog, kDependentBox, BST_UNCHECKED);
        TestSwitch* feature = newSwitch(c.value);
        feature->held = c.held;
        feature->support = c.support;
        feature->follow = c.follow;
        feature->counted = c.counted;
        feature->extraFlag = c.extraFlag;
        bind(std::make_unique<GDependentCheckPair>(std::unique_ptr<GValueFeature>(feature), kPairItems));
        EXPECT_EQ(checked(kMain), c.value == 1);
        EXPECT_EQ(IsWindowVisible(item(kDependentBox)) != FALSE, c.shown);
        // For a hidden box its being hidden is all that is claimed; its enabled state and its
        // check mark are left open.
        if (c.shown) {
            EXPECT_EQ(IsWindowEnabled(item(kDependentBox)) != FALSE, c.enabled);
            EXPECT_EQ(checked(kDependentBox), c.secondChecked);
        }
        EXPECT_EQ(feature->held, c.heldAfter);
    }
}

// Clicks: the main box carries the dependent value with it; the dependent
// box writes only while it is usable.
TEST_F(UnplacedControlsTest, ClicksOnThePairWriteTheMainAndTheDependentValue)
{
    // Turning the main box on sets the dependent value to 1 even though its box was clear. Turning
    // it off sets the value to 0 while it follows, and otherwise keeps the state of the second
    // box. With the main box off, a click on a following box writes nothing until the count
    // reaches 32.
    const struct {
        const char* what;
        int16_t value, follow, counted;
        bool secondChecked;
        int click;
        int16_t valueAfter, heldAfter;
    } cases[] = {
        {"main on", 0, 1, 0, false, kMain, 1, 1},
        {"main off, following", 1, 1, 0, true, kMain, 0, 0},
        {"main off, not following, second checked", 1, 0, 0, true, kMain, 0, 1},
        {"second while following a main on", 1, 1, 0, false, kDependentBox, 1, 1},
        {"second while following a main off", 0, 1, 0, false, kDependentBox, 0, 0},
        {"second while following a main off, a count of 32", 0, 1, 32, false, kDependentBox, 0, 1},
        {"second while not following", 0, 0, 0, false, kDependentBox, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestSwitch* feature = newSwitch(c.value);
        // The held value starts out equal to the check mark set below, so a difference afterwards
        // comes from the click.
        feature->held = c.secondChecked ? 1 : 0;
        feature->follow = c.follow;
        feature->counted = c.counted;
        bind(std::make_unique<GDependentCheckPair>(std::unique_ptr<GValueFeature>(feature), kPairItems));
        // Binding sets up the boxes itself, so this has to come after it. The box is enabled by
        // force to let the click arrive even where the control had disabled it; the row with a
        // following box and the main one off then shows that the feature's value is still not
        // written.
        EnableWindow(item(kDependentBox), TRUE);
        CheckDlgButton(m_dialog, kDependentBox, c.secondChecked ? BST_CHECKED : BST_UNCHECKED);
        press(c.click);
        EXPECT_EQ(read(eAttr_DiskInstalled), c.valueAfter);
        EXPECT_EQ(feature->held, c.heldAfter);
    }
}

TEST_F(UnplacedControlsTest, TheBoxWithADialogHidesWhileNotOfferedAndDisablesWhileUnavailable)
{
    // The label goes with the button: both vanish with the box when the condition is 0. An
    // unavailable option stays visible but is disabled and shown clear, even with a stored 1. With
    // the option merely off, the box remains usable and just the button is disabled.
    const struct {
        int offer;
        int16_t availability, value;
        bool boxShown, buttonShown, boxEnabled, buttonEnabled, boxChecked;
    } cases[] = {
        {1, 1, 1, true, true, true, true, true},
        {1, 1, 0, true, true, true, false, false},
        {1, 0, 1, true, true, false, false, false},
        {0, 1, 1, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offer * 100 + c.availability * 10 + c.value);
        // The three items are shown and enabled again before each row, so a hidden or disabled
        // state must come from the new control and not from the row before.
        for (int id : {kShownLabel, kMain, kDetails}) {
            ShowWindow(item(id), SW_SHOW);
            EnableWindow(item(id), TRUE);
        }
        CheckDlgButton(m_dialog, kMain, BST_UNCHECKED);
        TestSwitch* feature = newSwitch(c.value);
        feature->offer = c.offer;
        feature->availability = c.availability;
        // The control gets a sub-dialog of its own to keep. Binding does not open it, so no script
        // for a modal window is needed here.
        bind(std::make_unique<GCheckWithDialogControl>(std::unique_ptr<GValueFeature>(feature),
            std::make_unique<GModalSubDialog>(9200, m_model.get(), false, 0), kDialogItems));
        EXPECT_EQ(IsWindowVisible(item(kMain)) != FALSE, c.boxShown);
        EXPECT_EQ(IsWindowVisible(item(kDetails)) != FALSE, c.buttonShown);
        EXPECT_EQ(IsWindowVisible(item(kShownLabel)) != FALSE, c.buttonShown);
        if (c.boxShown) {
            EXPECT_EQ(IsWindowEnabled(item(kMain)) != FALSE, c.boxEnabled);
            EXPECT_EQ(IsWindowEnabled(item(kDetails)) != FALSE, c.buttonEnabled);
            EXPECT_EQ(checked(kMain), c.boxChecked);
        }
    }
}

// Checking the box of an option that was off opens the sub-dialog once; the
// button opens it every time, and the box enables the button.
TEST_F(UnplacedControlsTest, TheFirstCheckOpensTheSubDialogOnce)
{
    // The option must be off when the control is bound, since that is what makes the dialog due at
    // the first check.
    newSwitch(0);
    auto& control = bind(std::make_unique<GCheckWithDialogControl>(std::unique_ptr<GValueFeature>(m_switch),
        std::make_unique<GModalSubDialog>(9200, m_model.get(), false, 0), kDialogItems));
    EXPECT_EQ(control.dialogDue(), 1);
    int runs = 0;
    // The script must be ready before the click, because a modal dialog does not return from the
    // click until it is closed. The first scripted step counts the run and the second closes the
    // dialog with OK; a press that should open nothing gets no steps.
    const auto expectRun = [&](int id, bool opens) {
        kv::ui::resetScript(2000);
        if (opens) {
            kv::ui::scriptCall([&](HWND) { ++runs; });
            kv::ui::scriptPress(IDOK);
        }
        press(id);
        EXPECT_EQ(kv::ui::modalWindow(), nullptr);
    };
    // The first check stores 1, opens the dialog and uses up the due state. The next two clicks
    // turn the option off and on again without opening it, so the count stays at 1 until the
    // button raises it to 2.
    expectRun(kMain, true);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(read(eAttr_DiskInstalled), 1);
    EXPECT_TRUE(IsWindowEnabled(item(kDetails)));
    EXPECT_EQ(control.dialogDue(), 0);
    expectRun(kMain, false);
    EXPECT_EQ(read(eAttr_DiskInstalled), 0);
    EXPECT_FALSE(IsWindowEnabled(item(kDetails)));
    expectRun(kMain, false);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(read(eAttr_DiskInstalled), 1);
    expectRun(kDetails, true);
    EXPECT_EQ(runs, 2);

    // An option that was on opens nothing at its check.
    newSwitch(1);
    auto& on = bind(std::make_unique<GCheckWithDialogControl>(std::unique_ptr<GValueFeature>(m_switch),
        std::make_unique<GModalSubDialog>(9200, m_model.get(), false, 0), kDialogItems));
    // With the option already on at binding, the due state starts at 0, so turning it off and on
    // later counts as no first check.
    EXPECT_EQ(on.dialogDue(), 0);
}

TEST_F(UnplacedControlsTest, Page10000HasNoHelpContextAndTheRasterEncodingRadios)
{
    UI_PLUGIN_PAGE record {};
    record.cbSize = sizeof record;
    PROPSHEETPAGEW entry {};
    // The builder finds the plug-in's record through lParam and fills in both structures: the page
    // object goes into the record, and the module, template and flags into the property sheet
    // entry.
    entry.lParam = reinterpret_cast<LPARAM>(&record);
    std::unique_ptr<GPluginPage> page = BuildPage10000(entry, m_model.get(), true);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(record.pPageObject, page.get());
    EXPECT_EQ(entry.hInstance, GUIResources::resourceModule());
    // The template is a resource number carried in the pointer, not the address of a name, so the
    // pointer itself is compared.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(entry.pszTemplate), 10000u);
    EXPECT_EQ(entry.dwFlags, PSP_HASHELP);
    ASSERT_EQ(page->controls().size(), 1u);
    const GDialogControl& radios = *page->controls().front();
    // The ids alone would fit another pair of radio buttons; the cast makes sure of the control's
    // class.
    EXPECT_NE(dynamic_cast<const GOption297Control*>(&radios), nullptr);
    ASSERT_EQ(radios.itemCount(), 2u);
    EXPECT_EQ(radios.itemId(0), 10021u);
    EXPECT_EQ(radios.itemId(1), 10022u);

    // The page's help asks for the context 0xFFFF.
    const size_t asked = kv::shell::helpRequests().size();
    NMHDR help {nullptr, 0, PSN_HELP};
    // The page's procedure is called directly with the notification, so no sheet has to be on the
    // screen for it.
    EXPECT_EQ(page->dialogProc(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&help)), 1);
    const auto requests = kv::shell::helpRequests();
    ASSERT_EQ(requests.size(), asked + 1);
    EXPECT_EQ(requests.back().command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(requests.back().data, 0xFFFFu);
}

TEST_F(UnplacedControlsTest, TheItemPlacerMovesAnItemByDialogUnits)
{
    // A rectangle without width or height is still a valid place and answers 1. A missing item or
    // a missing dialog answers 0, and the details button must then stay where it was.
    const struct {
        const char* name;
        HWND dialog;
        int item;
        RECT units;
        int placed;
    } cases[] = {
        {"an item", m_dialog, kDetails, {10, 20, 70, 34}, 1},
        {"an empty rectangle", m_dialog, kDetails, {30, 40, 30, 40}, 1},
        {"a missing item", m_dialog, 999, {0, 0, 10, 10}, 0},
        {"no dialog", nullptr, kDetails, {0, 0, 10, 10}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RECT before {};
        GetWindowRect(item(kDetails), &before);
        EXPECT_EQ(PlaceDialogItem(c.dialog, c.item, c.units), c.placed);
        RECT now {};
        GetWindowRect(item(kDetails), &now);
        // GetWindowRect answers in screen coordinates. The rectangle is mapped as two points into
        // the dialog's client area, where the item is placed.
        MapWindowPoints(nullptr, m_dialog, reinterpret_cast<POINT*>(&now), 2);
        if (c.placed) {
            RECT expected = c.units;
            // The size of a dialog unit depends on the dialog's font, so the expected pixels are
            // worked out by the system and not written as numbers.
            ASSERT_TRUE(MapDialogRect(m_dialog, &expected));
            EXPECT_EQ(std::make_pair(now.left, now.top), std::make_pair(expected.left, expected.top));
            EXPECT_EQ(std::make_pair(now.right, now.bottom), std::make_pair(expected.right, expected.bottom));
        } else {
            MapWindowPoints(nullptr, m_dialog, reinterpret_cast<POINT*>(&before), 2);
            EXPECT_EQ(std::make_pair(now.left, now.top), std::make_pair(before.left, before.top));
            EXPECT_EQ(std::make_pair(now.right, now.bottom), std::make_pair(before.right, before.bottom));
        }
    }
}

TEST_F(UnplacedControlsTest, EachWarningShowsItsStringUnderTheSettingsCaption)
{
    // Type 48: the warning icon with OK alone.
    const struct {
        int (*warn)(const GSheetModel&);
        const char* told;
    } cases[] = {
        {&UnplacedWarnings::warn5112, "\"Printer Settings\" Warning 5112. [type 48, answer 1]"},
        {&UnplacedWarnings::warn5154, "\"Printer Settings\" Warning 5154. [type 48, answer 1]"},
        {&UnplacedWarnings::warn5141, "\"Printer Settings\" Warning 5141. [type 48, answer 1]"},
    };
    // Other journal entries are left out and the boxes keep their order, so comparing the whole
    // list also catches a box too many.
    const auto told = [] {
        std::vector<std::string> boxes;
        for (const auto& entry : kv::ui::journalEntries())
            if (entry.kind == "messagebox") boxes.push_back(entry.text);
        return boxes;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        // The journal gathers entries across calls; without clearing it the boxes of earlier rows
        // would be counted again.
        kv::ui::clearJournal();
        EXPECT_EQ(c.warn(*m_model), IDOK);
        EXPECT_EQ(told(), std::vector<std::string> {c.told});
    }

    // The media hook raises the warning its number names, and no other.
    const struct {
        UINT warning;
        int answer;
        std::vector<std::string> told;
    } hooked[] = {
        {5112, IDOK, {cases[0].told}},
        {5154, IDOK, {cases[1].told}},
        {5141, IDOK, {cases[2].told}},
        {5100, 0, {}},
        {0, 0, {}},
    };
    for (const auto& c : hooked) {
        SCOPED_TRACE(c.warning);
        kv::ui::clearJournal();
        EXPECT_EQ(UnplacedWarnings::mediaHook(*m_model, c.warning), c.answer);
        EXPECT_EQ(told(), c.told);
    }
}

TEST_F(UnplacedControlsTest, TheDriversLibraryGivesEachWarningItsOwnText)
{
    // The library in use is given up before another is loaded, so the texts below come from the
    // loaded resources and not from the test strings.
    GUIResources::freeResourceLibrary();
    LoadResourceLibrary(KV_TEST_RESOURCES_PATH);
    if (HasFatalFailure()) return;
    const std::string caption = "\"Printer Settings\" ", answer = " [type 48, answer 1]";
    std::set<std::string> texts;
    for (auto* warn : {&UnplacedWarnings::warn5112, &UnplacedWarnings::warn5154, &UnplacedWarnings::warn5141}) {
        kv::ui::clearJournal();
        EXPECT_EQ(warn(*m_model), IDOK);
        std::vector<std::string> told;
        for (const auto& entry : kv::ui::journalEntries())
            if (entry.kind == "messagebox") told.push_back(entry.text);
        ASSERT_EQ(told.size(), 1u);
        SCOPED_TRACE(told[0]);
        // This must hold before the cuts below: the sizes are unsigned, so a shorter text would
        // make the subtraction wrap. The two fixed parts take 19 and 20 characters, so at least 40
        // are needed to leave a text between them.
        ASSERT_GT(told[0].size(), caption.size() + answer.size());
        EXPECT_EQ(told[0].substr(0, caption.size()), caption);
        EXPECT_EQ(told[0].substr(told[0].size() - answer.size()), answer);
        const std::string text = told[0].substr(caption.size(), told[0].size() - caption.size() - answer.size());
        EXPECT_FALSE(text.empty());
        // The insertion reports false when the set already holds the text, which is how two
        // warnings sharing one string are found.
        EXPECT_TRUE(texts.insert(text).second) << "the same text as another warning";
    }
}

TEST_F(UnplacedControlsTest, ThePageOnlyValueLivesInTheUiState)
{
    GUiState70Feature value(m_model.get());
    EXPECT_EQ(value.value(), 0) << "absent";
    // Writing to an absent key answers 0 and makes no entry, so the item has to be inserted before
    // a write can succeed.
    EXPECT_EQ(value.setValue(4), 0) << "a key the UI state lacks is not made";

    m_model->insertUiItem(new GValueAttribute(3, eAttr_UiState70));
    EXPECT_EQ(value.value(), 3);
    m_model->beginChange(m_dialog);
    EXPECT_EQ(value.setValue(9), 1);
    // This is asked before endChange, because it speaks of the edit that is still open.
    EXPECT_EQ(value.changedInEdit(), 1);
    m_model->endChange();
    int32_t held = 0;
    // The value is read from the UI state itself, past the feature, to show where the write went.
    ASSERT_EQ(m_model->uiState().getValue(eAttr_UiState70, held), 1);
    EXPECT_EQ(held, 9);
}

TEST_F(UnplacedControlsTest, TheStubsAnswerZero)
{
    for (int32_t given : {0, 1, -1, 0x7FFF}) {
        SCOPED_TRACE(given);
        EXPECT_EQ(PlugInStubs::queryOption(given), 0);
        // The cast narrows to 16 bits, so the row with -1 asks for page state 65535.
        EXPECT_EQ(PlugInStubs::queryPageState(static_cast<uint16_t>(given)), 0);
    }
}

}  // namespace

// The sheet model hands the driver's walk over every form with a media code
// on: a user form of the printer comes last, and the visitor can stop it.
TEST_F(UnplacedControlsTest, TheSheetModelWalksEveryFormWithAMediaCode)
{
    // The string is not const because the form structure takes a pointer to writable characters.
    // It must outlive the call to AddFormW.
    std::u16string name = u"Quill Label";
    // Form sizes are in thousandths of a millimetre, so this one measures 100 by 150 mm, with a
    // printable area as large as the sheet.
    FORM_INFO_1W form {FORM_USER, name.data(), {100000, 150000}, {0, 0, 100000, 150000}};
    ASSERT_TRUE(AddFormW(m_printer, 1, reinterpret_cast<LPBYTE>(&form)));
    struct Seen {
        std::vector<uint16_t> codes;
        std::string last;
        uint32_t stopAt = 0;
    };
    // The visitor captures nothing and gets its record through `user`, so it can be passed as a
    // plain function pointer. The count includes the form being visited, so a stopAt of 2 answers
    // 0 at the second form; the default of 0 lets the walk run to its end.
    const auto visit = [](uint32_t count, uint16_t code, const char16_t* formName, void* user) {
        auto& seen = *static_cast<Seen*>(user);
        seen.codes.push_back(code);
        seen.last = kv::platform::utf16ToUtf8(formName);
        return count == seen.stopAt ? 0 : 1;
    };
    Seen fromModel, fromDriver;
    const uint32_t visits = m_model->enumerateForms(visit, &fromModel);
    // The model is expected to add nothing of its own: the same number of visits and the same
    // codes in the same order as the driver's walk.
    EXPECT_EQ(visits, m_driver->enumerateForms(visit, &fromDriver));
    EXPECT_EQ(fromModel.codes, fromDriver.codes);
    // There must be more than two forms, or stopping at the second one would look the same as a
    // complete walk.
    ASSERT_GT(visits, 2u);
    EXPECT_EQ(fromModel.codes.size(), visits);
    EXPECT_EQ(fromModel.last, "Quill Label");
    // The user form comes last, so its code is the last one, and it lies at 0x4000 or above.
    EXPECT_GE(fromModel.codes.back(), 0x4000);

    Seen stopped;
    stopped.stopAt = 2;
    // The form at which the visitor stops is still counted, so two codes are seen and 2 is
    // returned.
    EXPECT_EQ(m_model->enumerateForms(visit, &stopped), 2u);
    EXPECT_EQ(stopped.codes, std::vector<uint16_t>(fromModel.codes.begin(), fromModel.codes.begin() + 2));
    // Without a visitor the walk does nothing and answers 0.
    EXPECT_EQ(m_model->enumerateForms(nullptr, nullptr), 0u);
}

// Colour matching shows only while the settings enable it; off and the four
// intents are one list, and a choice writes the method with the intent.
TEST_F(UnplacedControlsTest, TheColourMatchingListWritesTheMethodAndTheIntent)
{
    // The data of an entry is 0 for off and the intent plus one otherwise, so intent 3 is found
    // under 4. Only an enabling value of exactly 1 shows the list; 2 hides it as 0 does.
    const struct {
        const char* what;
        int16_t enabled, method, intent;
        bool shown;
        LPARAM selected;
    } shown[] = {
        {"disabled", 0, 1, 2, false, -1},
        {"an unknown switch", 2, 1, 2, false, -1},
        {"off", 1, 0, 2, true, 0},
        {"intent 0", 1, 1, 0, true, 1},
        {"intent 3", 1, 1, 3, true, 4},
    };
    for (const auto& c : shown) {
        SCOPED_TRACE(c.what);
        ShowWindow(item(kList), SW_SHOW);
        // The selection is cleared first, so the selected entry must be the work of the new
        // control.
        send(kList, CB_SETCURSEL, static_cast<WPARAM>(-1));
        put(eAttr_IcmEnabled, c.enabled);
        put(eAttr_IcmMethod, c.method);
        put(eAttr_IcmIntent, c.intent);
        bind(std::make_unique<GColorMatchingCombo>(std::make_unique<GColorMatchingFeature>(m_model.get()), kListItems));
        // The list is filled with its five entries even while it is hidden.
        EXPECT_EQ(send(kList, CB_GETCOUNT), 5);
        EXPECT_EQ(IsWindowVisible(item(kList)) != FALSE, c.shown);
        if (c.shown) {
            EXPECT_EQ(selectedData(), c.selected);
        }
    }

    // The rows build on each other, starting from method 1 with intent 3. Index 2 stores intent 1,
    // index 4 intent 3, and index 0 turns the method off. No selection at all writes method 0,
    // like off, and leaves the 0 stored by the row before.
    const struct {
        int index;
        int32_t method, intent;
    } picks[] = {
        {2, 1, 1},
        {4, 1, 3},
        {0, 0, 3},  // off keeps the intent
        {1, 1, 0},
        {-1, 0, 0},
    };
    for (const auto& c : picks) {
        SCOPED_TRACE(c.index);
        pick(c.index);
        EXPECT_EQ(read(eAttr_IcmMethod), c.method);
        EXPECT_EQ(read(eAttr_IcmIntent), c.intent);
    }

    // This is a second feature over the same model, so its writes reach the list's own feature
    // through the model alone.
    GColorMatchingFeature feature(m_model.get());
    // Intents run from 0 to 3. The values just past either end are refused with 0 and the stored
    // intent stays as it was.
    EXPECT_EQ(feature.setIntent(4), 0);
    EXPECT_EQ(feature.setIntent(-1), 0);
    EXPECT_EQ(read(eAttr_IcmIntent), 0);

    // A change of the intent alone shows at the next display of a change.
    put(eAttr_IcmMethod, 1);
    m_model->beginChange(nullptr);
    EXPECT_EQ(feature.setIntent(2), 1);
    EXPECT_EQ(feature.changedInEdit(), 1);
    m_control->display(0);
    // The intent 2 appears as the entry with data 3, one higher because off takes 0.
    EXPECT_EQ(selectedData(), 3);
    m_model->endChange();
}

// The offset control places its item at its rectangle moved by the
// feature's offset, anew at each display; a feature without an offset
// leaves the rectangle as given.
TEST_F(UnplacedControlsTest, TheOffsetControlPlacesItsItemByItsFeaturesOffset)
{
    // This small feature exists for its offset alone, which the test changes between displays.
    class Shifted final : public GFeature, public GOffsetItemControl::Offset {
    public:
        explicit Shifted(GSheetModel* model) : GFeature(model) { }
        POINT offset() override { return by; }
        POINT by {0, 0};
    };
    const GDialogControl::Item detailsItems[] = {{kDetails, 0}, {0, 0}};
    const RECT place {20, 30, 80, 44};
    const auto placedAt = [&] {
        RECT now {};
        GetWindowRect(item(kDetails), &now);
        MapWindowPoints(nullptr, m_dialog, reinterpret_cast<POINT*>(&now), 2);
        return now;
    };
    // The rectangle is passed by value because MapDialogRect overwrites it, so the units in the
    // table stay untouched.
    const auto inPixels = [&](RECT units) {
        EXPECT_TRUE(MapDialogRect(m_dialog, &units));
        return units;
    };
    const auto same = [](const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };

    auto owned = std::make_unique<Shifted>(m_model.get());
    // The reference is taken before the object is handed to the control. Moving the unique_ptr
    // does not move the object, so the test can still change its offset.
    Shifted& feature = *owned;
    auto& control = bind(std::make_unique<GOffsetItemControl>(std::move(owned), detailsItems, place));
    // Each offset is added to the rectangle given at construction, not to the last position: the
    // third row starts at 20 - 12 = 8, whereas adding to the second row's 36 would give 24.
    const struct {
        POINT by;
        RECT expected;
    } cases[] = {
        {{0, 0}, {20, 30, 80, 44}},
        {{16, 8}, {36, 38, 96, 52}},
        {{-12, 0}, {8, 30, 68, 44}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.by.x * 100 + c.by.y);
        feature.by = c.by;
        // The display is asked for with 0 and outside a change, and the item must still move, so
        // the control places it without looking for a difference.
        control.display(0);
        EXPECT_EQ(control.placed(), 1);
        EXPECT_TRUE(same(placedAt(), inPixels(c.expected)));
    }

    // The switch has no Offset interface, so there is nothing to add. It also has to undo the -12
    // of the last row, which the button's position still shows.
    bind(std::make_unique<GOffsetItemControl>(std::make_unique<TestSwitch>(m_model.get()), detailsItems, place));
    EXPECT_TRUE(same(placedAt(), inPixels(place)));

    const GDialogControl::Item missingItems[] = {{999, 0}, {0, 0}};
    const RECT before = placedAt();
    auto& missing =
        bind(std::make_unique<GOffsetItemControl>(std::make_unique<Shifted>(m_model.get()), missingItems, place));
    // The control can be made for an item the dialog lacks; it then reports 0 and moves nothing
    // else.
    EXPECT_EQ(missing.placed(), 0);
    EXPECT_TRUE(same(placedAt(), before));
}

// The selector shows the choice's name on its item, whose own procedure
// still takes every message; the arrow keys step the choice and stop at
// either end; the item gets its procedure back when the selector goes.
TEST_F(UnplacedControlsTest, TheThreeChoiceSelectorStepsWithTheArrowKeys)
{
    const GDialogControl::Item selectorItems[] = {{kShownLabel, 0}, {0, 0}};
    // The procedure is noted before any selector is bound, so it can be compared while one is
    // active and after it has gone.
    const LONG_PTR ownProcedure = GetWindowLongPtrW(item(kShownLabel), GWLP_WNDPROC);
    const auto key = [&](WPARAM code) { SendMessageW(item(kShownLabel), WM_KEYDOWN, code, 0); };

    // Values outside 0 to 2 are shown as choice zero: both 3, just past the end, and -1.
    const struct {
        int16_t value;
        const char* shown;
    } shown[] = {{0, "Choice zero"}, {2, "Choice two"}, {3, "Choice zero"}, {-1, "Choice zero"}};
    for (const auto& c : shown) {
        SCOPED_TRACE(c.value);
        bind(std::make_unique<GThreeChoiceSelector>(std::unique_ptr<GValueFeature>(newSwitch(c.value)), selectorItems));
        EXPECT_EQ(text(kShownLabel), c.shown);
    }
    EXPECT_NE(GetWindowLongPtrW(item(kShownLabel), GWLP_WNDPROC), ownProcedure);
    // With this bit set the dialog leaves the arrow keys to the item instead of using them to move
    // the focus.
    EXPECT_NE(SendMessageW(item(kShownLabel), WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS, 0);

    // The rows run on from each other, starting at 0. Left at 0 and right at 2 change nothing, so
    // the ends do not wrap as those of the spin field do. The up key is not one of the stepping
    // keys and leaves choice one.
    const struct {
        WPARAM key;
        int32_t value;
        const char* shown;
    } steps[] = {
        {VK_LEFT, 0, "Choice zero"},
        {VK_RIGHT, 1, "Choice one"},
        {VK_RIGHT, 2, "Choice two"},
        {VK_RIGHT, 2, "Choice two"},
        {VK_LEFT, 1, "Choice one"},
        {VK_UP, 1, "Choice one"},
    };
    put(eAttr_DiskInstalled, 0);
    // The last selector was bound over a value of -1, and the new 0 was stored without its
    // knowledge, so it is told to refresh before the first key.
    m_control->refresh(1);
    for (const auto& c : steps) {
        SCOPED_TRACE(std::to_string(c.key) + " to " + c.shown);
        key(c.key);
        EXPECT_EQ(read(eAttr_DiskInstalled), c.value);
        EXPECT_EQ(text(kShownLabel), c.shown);
    }

    // The window outlives the selector, so its procedure has to be put back when the selector is
    // destroyed; otherwise the next message would reach an object that is gone.
    m_control.reset();
    EXPECT_EQ(GetWindowLongPtrW(item(kShownLabel), GWLP_WNDPROC), ownProcedure);
    key(VK_LEFT);
    // The steps ended at 1. A left key that still reached the selector would have stored 0.
    EXPECT_EQ(read(eAttr_DiskInstalled), 1);
}
