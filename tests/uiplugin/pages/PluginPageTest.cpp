// A plug-in page in a headless property sheet: user actions bracketed as one
// change, the rules after them, the redisplay of what changed, the access
// lock, and help on the page's items.
#include "platform/shell/ShellApi.h"
#include "platform/shell/ShellControl.h"
#include "platform/text/TextConversion.h"
#include "platform/ui/Prsht.h"
#include "platform/ui/UiTest.h"
#include "tests/platform/ui/DialogBuilder.h"
#include "tests/uiplugin/ScriptedSheetHarness.h"
#include "uiplugin/controls/GCheckBoxControl.h"
#include "driverui/PlugInContext.h"
#include "uiplugin/pages/GPluginPage.h"
#include "uiplugin/rules/GRule.h"
#include "uiplugin/features/GValueFeature.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <memory>
#include <vector>

namespace {

// Runs one hand-built page in a headless sheet and watches it through check boxes that count
// displays and note messages, a rule that copies the first box's value to the third, and a page
// hook that logs. SetUp makes the model and stores the keys, build() makes the page, its controls
// and the rule, and show() runs the script queued before it. A different model or other starting
// values must therefore be in place before build(). Window checks sit in script steps, while
// counters and logs can also be read after show().
constexpr int kBoxFirst = 100, kBoxSecond = 101, kBoxThird = 102, kLabel = 103;
constexpr int32_t kPageFirst = 0x3F01, kPageSecond = 0x3F02, kPageThird = 0x3F03;
constexpr int32_t kThirdState = 0x40003F03;  // the UI-state key of the third box

// A feature whose state a UI-state key holds, as rules decide.
class GuardedFeature : public GValueFeature {
public:
    GuardedFeature(GSheetModel* model, int32_t key, int32_t stateKey) : GValueFeature(model, key), m_stateKey(stateKey)
    { }
    // Without a state key the state is 0 throughout. The third box has one, and the lock test
    // shows its effect: 2 hides the box and 0 shows it.
    int16_t state() override { return m_stateKey ? uiStateValue(m_stateKey) : 0; }

private:
    int32_t m_stateKey;
};

// A check box that notes each time it shows its value and every message
// that reaches it.
class NotingCheckBox : public GCheckBoxControl {
public:
    NotingCheckBox(GSheetModel* model, int32_t key, const Item* items, int32_t stateKey = 0)
        : GCheckBoxControl(std::make_unique<GuardedFeature>(model, key, stateKey), items)
    { }
    void display(int all) override
    {
        // Counts only calls with something to show: a full redisplay, or a value changed in the
        // edit. The cast holds because the constructor hands the base a GuardedFeature, which
        // derives from GValueFeature.
        if (all || static_cast<GValueFeature*>(feature())->changedInEdit()) ++shown;
        GCheckBoxControl::display(all);
    }
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Noted before the base class acts, so the message counts whatever the base makes of it.
        messages.push_back(message);
        return GCheckBoxControl::handleMessage(message, wParam, lParam);
    }
    int shown = 0;
    std::vector<UINT> messages;
};

// First checked sets third; counts its passes.
class LinkRule : public GRule {
public:
    using GRule::GRule;
    // Counted apart from apply(), so a test can tell a rerun of the rules from a pass after an
    // edit.
    void reset() override { ++resets; }
    void apply(const KeyList& changed, int force) override
    {
        ++applies;
        // A pass that is not forced acts only if the first key changed, so the write to the third
        // key gives the rule no cause to act again.
        if (!force && !contains(changed, kPageFirst)) return;
        // Starts at 0, which is what gets written if no value is filled in.
        int32_t first = 0;
        GSettingsAccess settings = model()->documentSettings();
        settings.getValue(kPageFirst, first);
        settings.setValue(kPageThird, static_cast<int16_t>(first));
    }
    int resets = 0, applies = 0;
};

// The messages the host's page hook saw, and with which context.
struct HookLog {
    std::vector<UINT> messages;
    UI_PLUGIN_CONTEXT* context = nullptr;
};
// Global because the hook is a plain function pointer with no object to write to; SetUp clears it
// for each test.
HookLog g_hookLog;

LRESULT pageHook(HWND, UINT message, WPARAM, LPARAM, UI_PLUGIN_CONTEXT* context)
{
    g_hookLog.messages.push_back(message);
    g_hookLog.context = context;
    return 0;
}

class PluginPageTest : public kv::test::ScriptedSheetHarness {
protected:
    void SetUp() override
    {
        ScriptedSheetHarness::SetUp();
        if (HasFatalFailure()) return;
        g_hookLog = {};
        // The base fixture's model goes first, and the new one is made only once the context is
        // filled in.
        m_model.reset();
        m_context.cbSize = sizeof m_context;
        m_context.pUIDriver = m_driver;
        m_context.pSettings = m_settings;
        m_context.dwSheetKind = UI_SHEET_DOCUMENT;
        m_context.pfnPageHook = &pageHook;
        m_model = std::make_unique<GSheetModel>(m_context);
        // The help test compares the number of requests, so it must start without any from an
        // earlier test.
        kv::shell::resetShell();
        // Stored as 0 rather than left absent, so the boxes start clear and a press has a value to
        // turn to 1.
        for (int32_t key : {kPageFirst, kPageSecond, kPageThird})
            put(key, 0);
        m_template = kv::test::DialogBuilder(u"Test", 200, 100, WS_CHILD)
                         .add(kBoxFirst, u"Button", u"First", BS_AUTOCHECKBOX | WS_TABSTOP, 8, 8, 100, 12)
                         .add(kBoxSecond, u"Button", u"Second", BS_AUTOCHECKBOX | WS_TABSTOP, 8, 24, 100, 12)
                         .add(kBoxThird, u"Button", u"Third", BS_AUTOCHECKBOX | WS_TABSTOP, 8, 40, 100, 12)
                         .add(kLabel, u"Static", u"Label", 0, 8, 56, 100, 12)
                         .bytes();
    }

    void TearDown() override
    {
        // The page goes before the model, since its controls and their features hold the model's
        // plain pointer.
        m_page.reset();
        m_model.reset();
        // The base class is to tear down whichever settings object the context points to by now.
        m_settings = m_context.pSettings;
        ScriptedSheetHarness::TearDown();
    }

    // The page with its three boxes; the third's state follows kThirdState
    // and the label carries no help.
    void build()
    {
        m_record.cbSize = sizeof m_record;
        m_record.pContext = &m_context;
        m_sheetPage.dwSize = sizeof m_sheetPage;
        // Carries the record along with the page; after a run its pPageObject is compared with
        // m_page.
        m_sheetPage.lParam = reinterpret_cast<LPARAM>(&m_record);
        m_page = std::make_unique<GPluginPage>(m_sheetPage, nullptr, 9100, m_model.get(), true, 77);
        // The template comes with the test, not from a module.
        m_sheetPage.dwFlags |= PSP_DLGINDIRECT;
        // Points into m_template, so that vector must stay unchanged while the sheet is up.
        m_sheetPage.pResource = m_template.data();
        const GDialogControl::Item first[] = {{kBoxFirst, 5001}, {0, 0}};
        const GDialogControl::Item second[] = {{kBoxSecond, 5002}, {0, 0}};
        const GDialogControl::Item third[] = {{kBoxThird, 5003}, {0, 0}};
        // 0xFFFFFFFF is -1 as an unsigned help id and marks the label as having no help.
        const GDialogControl::Item label[] = {{kLabel, 0xFFFFFFFF}, {0, 0}};
        auto one = std::make_unique<NotingCheckBox>(m_model.get(), kPageFirst, first);
        auto two = std::make_unique<NotingCheckBox>(m_model.get(), kPageSecond, second);
        auto three = std::make_unique<NotingCheckBox>(m_model.get(), kPageThird, third, kThirdState);
        // Shares the second box's key but stays out of m_boxes, so the display counts leave it
        // out.
        auto four = std::make_unique<NotingCheckBox>(m_model.get(), kPageSecond, label);
        // Plain pointers, taken before the moves empty the owners. The page keeps the controls
        // until TearDown drops it, so they can still be read after show().
        m_boxes = {one.get(), two.get(), three.get()};
        m_label = four.get();
        m_page->addControl(std::move(one));
        m_page->addControl(std::move(two));
        m_page->addControl(std::move(three));
        m_page->addControl(std::move(four));
        auto rule = std::make_unique<LinkRule>(m_model.get());
        m_rule = rule.get();
        m_model->addRule(std::move(rule));
    }

    INT_PTR show()
    {
        // The sheet works on a copy, so m_sheetPage stays as build() left it.
        PROPSHEETPAGEW page = m_sheetPage;
        PROPSHEETHEADERW header {};
        header.dwSize = sizeof header;
        header.dwFlags = PSH_PROPSHEETPAGE;
        header.pszCaption = u"Quill One";
        header.nPages = 1;
        header.ppsp = &page;
        // Blocks until the script closes the sheet, so each script needs a final OK or Cancel; the
        // test that presses OK expects 1 back.
        return PropertySheetW(&header);
    }

    void step(std::function<void()> body)
    {
        // The body is copied into the step and runs only inside show(), so locals it captures by
        // reference must outlive that call.
        kv::ui::scriptCall([body](HWND) { body(); });
    }

    std::vector<int> shownCounts() const { return {m_boxes[0]->shown, m_boxes[1]->shown, m_boxes[2]->shown}; }
    void clearCounts()
    {
        for (NotingCheckBox* box : m_boxes)
            box->shown = 0;
    }
    HWND item(int id) const { return GetDlgItem(m_page->window(), id); }

    std::vector<uint8_t> m_template;
    UI_PLUGIN_CONTEXT m_context {};
    UI_PLUGIN_PAGE m_record {};
    PROPSHEETPAGEW m_sheetPage {};
    std::unique_ptr<GPluginPage> m_page;
    std::vector<NotingCheckBox*> m_boxes;
    NotingCheckBox* m_label = nullptr;
    LinkRule* m_rule = nullptr;
};

TEST_F(PluginPageTest, PressingABoxWritesItsKeyRunsTheRulesAndRedisplaysWhatChanged)
{
    build();
    step([&] {
        EXPECT_EQ(IsDlgButtonChecked(m_page->window(), kBoxFirst), 0u);
        // Opening the page has already shown its controls, so counting starts afresh here.
        clearCounts();
    });
    kv::ui::scriptPress(kBoxFirst);
    step([&] {
        EXPECT_EQ(read(kPageFirst), 1);
        EXPECT_EQ(read(kPageThird), 1);
        // The first box changed by the press and the third through LinkRule; the second kept its
        // value and must not be shown again.
        EXPECT_EQ(shownCounts(), (std::vector<int> {1, 0, 1}));
        EXPECT_EQ(IsDlgButtonChecked(m_page->window(), kBoxThird), 1u);
        // A depth of 0 means that the press closed the change it had opened.
        EXPECT_EQ(m_model->changeDepth(), 0);
    });
    kv::ui::scriptPress(IDOK);
    EXPECT_EQ(show(), 1);
    EXPECT_EQ(m_record.pPageObject, m_page.get());
    ASSERT_FALSE(g_hookLog.messages.empty());
    EXPECT_EQ(g_hookLog.messages.front(), WM_INITDIALOG);
    // Compares addresses: the hook must get the host's own context object, not a copy.
    EXPECT_EQ(g_hookLog.context, &m_context);
}

TEST_F(PluginPageTest, AStoredTwoShowsUnchecked)
{
    // Stored before build() so that the page opens on these values. Non-zero is not enough for a
    // check mark: 2 must show clear where 1 shows checked.
    put(kPageSecond, 2);
    put(kPageFirst, 1);
    build();
    step([&] {
        EXPECT_EQ(IsDlgButtonChecked(m_page->window(), kBoxSecond), 0u);
        EXPECT_EQ(IsDlgButtonChecked(m_page->window(), kBoxFirst), 1u);
    });
    kv::ui::scriptPress(IDCANCEL);
    show();
}

TEST_F(PluginPageTest, SetActiveRerunsEveryRuleAndRedisplaysEveryControl)
{
    build();
    step([&] {
        // A property sheet sends PSN_SETACTIVE itself when a page comes up, so the counters are
        // cleared before one more is sent by hand.
        clearCounts();
        m_rule->resets = 0;
        PSHNOTIFY notify {};
        notify.hdr.hwndFrom = GetParent(m_page->window());
        notify.hdr.code = PSN_SETACTIVE;
        SendMessageW(m_page->window(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
        EXPECT_EQ(m_rule->resets, 1);
        // No value has changed, so one display for each box can come only from a full redisplay.
        EXPECT_EQ(shownCounts(), (std::vector<int> {1, 1, 1}));
    });
    kv::ui::scriptPress(IDCANCEL);
    show();
}

TEST_F(PluginPageTest, TheAccessLockKeepsEveryItemDisabledWhileShowingFollowsTheFeatures)
{
    // build() hands the model to the page, its controls and the rule, so the locked one must be in
    // place before it.
    m_model.reset();
    m_context.dwSheetFlags = UI_SHEETFLAG_NOPERMISSION;
    m_model = std::make_unique<GSheetModel>(m_context);
    build();
    step([&] {
        for (int id : {kBoxFirst, kBoxSecond, kBoxThird, kLabel}) {
            EXPECT_FALSE(IsWindowEnabled(item(id))) << id;
            EXPECT_TRUE(IsWindowVisible(item(id))) << id;
        }
        m_model->uiState().setValue(kThirdState, 2);
        // The state is written directly, outside an edit, so a full pass is asked for. The focus
        // message to the second box merely sets it off; the third box is the one that must change.
        m_model->setFullPassPending(1);
        m_page->dispatchToItem(kBoxSecond, WM_SETFOCUS, 0, 0);
        EXPECT_FALSE(IsWindowVisible(item(kBoxThird)));
        EXPECT_TRUE(IsWindowVisible(item(kBoxSecond)));
        m_model->uiState().setValue(kThirdState, 0);
        m_model->setFullPassPending(1);
        m_page->dispatchToItem(kBoxSecond, WM_SETFOCUS, 0, 0);
        EXPECT_TRUE(IsWindowVisible(item(kBoxThird)));
        // Visible again yet still disabled: the feature's state decides whether the box shows, the
        // lock whether it is enabled.
        EXPECT_FALSE(IsWindowEnabled(item(kBoxThird)));
    });
    kv::ui::scriptPress(IDCANCEL);
    show();
}

TEST_F(PluginPageTest, HelpGoesToWinHelpWithTheItemListAndARightClickWithoutHelpReachesTheControl)
{
    build();
    HWND second = nullptr, first = nullptr;
    // The handles are taken while the sheet is up, since the items cannot be looked up after it
    // has closed.
    step([&] {
        second = item(kBoxSecond);
        first = item(kBoxFirst);
    });
    kv::ui::scriptHelp(kBoxSecond);
    kv::ui::scriptContextMenu(kBoxFirst);
    // The label has no help, so three scripted actions must leave only two requests.
    kv::ui::scriptContextMenu(kLabel);
    kv::ui::scriptPress(IDCANCEL);
    show();
    const std::string helpFile = kv::platform::utf16ToUtf8(m_model->helpFilePath().str());
    const struct {
        UINT command;
        NotingCheckBox* control;
        HWND* window;
        uint32_t itemId, helpId;
    } wanted[] = {
        {HELP_WM_HELP, m_boxes[1], &second, kBoxSecond, 5002},
        {HELP_CONTEXTMENU, m_boxes[0], &first, kBoxFirst, 5001},
    };
    const auto requests = kv::shell::helpRequests();
    // Has to end the test on a mismatch, because the loop below indexes wanted by the number of
    // requests.
    ASSERT_EQ(requests.size(), std::size(wanted));
    for (size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i].command, wanted[i].command);
        EXPECT_EQ(requests[i].window, *wanted[i].window);
        EXPECT_EQ(requests[i].file, helpFile);
        // WinHelp gets the control's own list: item and help id pairs ended
        // by a zero item id.
        ASSERT_EQ(requests[i].data, reinterpret_cast<ULONG_PTR>(wanted[i].control->idList()));
        const auto* list = reinterpret_cast<const GDialogControl::Item*>(requests[i].data);
        EXPECT_EQ(list[0].id, wanted[i].itemId);
        EXPECT_EQ(list[0].helpId, wanted[i].helpId);
        EXPECT_EQ(list[1].id, 0u);
    }
    // A right click on an item with help is help only; on one whose help id
    // is -1 it reaches the control.
    EXPECT_TRUE(m_boxes[0]->messages.empty());
    EXPECT_EQ(m_label->messages, std::vector<UINT> {WM_CONTEXTMENU});
}

TEST_F(PluginPageTest, AClickOnAStaticItemReachesTheControlThatOwnsIt)
{
    build();
    // One scripted click gives a move, a button down and a button up, and the comparison below
    // also holds them to that order.
    kv::ui::scriptClick(kLabel);
    kv::ui::scriptPress(IDCANCEL);
    show();
    // The static lets the mouse through to the page, which finds the item
    // under the point.
    EXPECT_EQ(m_label->messages, (std::vector<UINT> {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}));
    // The first box lies at y 8 in the template and the label at y 56, so the click must not reach
    // it.
    EXPECT_TRUE(m_boxes[0]->messages.empty());
}

}  // namespace
