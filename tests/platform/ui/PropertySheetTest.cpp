// Property sheets: page notifications in order, apply and cancel, refusals,
// page callbacks and the modeless sheet.
#include "platform/ui/Prsht.h"
#include "platform/ui/UiTest.h"

#include "tests/platform/ui/DialogBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kv::test::DialogBuilder;

// Property sheets are run without a user: a test queues key presses, page changes and checks, then
// calls show(), which for a modal sheet returns only when the sheet has closed. Meanwhile pageProc
// writes each notification to the log behind g_log and pageCallback counts pages made and
// released. The tests compare that log and the sheet's return value with what is expected. A
// script therefore has to be complete before show(), while the modeless test runs its own message
// loop instead.
constexpr int IDC_NAME = 201;

struct PageLog {
    std::vector<std::string> events;
    int refuseApply = 0;  // PSN_APPLY answers invalid this many times
    // Refuses one cancel only: pageProc clears it when it is used.
    bool refuseCancel = false;
    int created = 0, released = 0;
};
// Points to the running test's log, since the page procedure and callback are plain functions. It
// must be set before any page is made.
PageLog* g_log = nullptr;

std::string codeName(UINT code)
{
    switch (code) {
    case PSN_SETACTIVE:
        return "setactive";
    case PSN_KILLACTIVE:
        return "killactive";
    case PSN_APPLY:
        return "apply";
    case PSN_RESET:
        return "reset";
    case PSN_QUERYCANCEL:
        return "querycancel";
    default:
        // A code not listed shows up in the events as a signed number, as notification codes are
        // negative, so an unexpected one fails the comparison instead of vanishing.
        return std::to_string(static_cast<int>(code));
    }
}

INT_PTR pageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG:
        // For a page, WM_INITDIALOG brings its PROPSHEETPAGE. The page's number is kept in the
        // window, because later notifications do not carry it.
        SetWindowLongPtrA(page, DWLP_USER, reinterpret_cast<const PROPSHEETPAGEA*>(lParam)->lParam);
        return TRUE;
    case WM_COMMAND:
        // Typing in the edit field marks the page as changed, which is what enables the Apply
        // button.
        if (LOWORD(wParam) == IDC_NAME && HIWORD(wParam) == EN_CHANGE)
            SendMessageA(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
        return TRUE;
    case WM_NOTIFY: {
        auto* n = reinterpret_cast<PSHNOTIFY*>(lParam);
        std::string entry = "page" + std::to_string(GetWindowLongPtrA(page, DWLP_USER)) + " " + codeName(n->hdr.code);
        // PSN_APPLY has a nonzero lParam when OK was pressed and zero for Apply.
        if (n->hdr.code == PSN_APPLY) entry += n->lParam ? " ok" : " now";
        g_log->events.push_back(entry);
        LRESULT answer = 0;
        // With refuseApply at 1, the first apply is answered as invalid and the second with 0,
        // which accepts it.
        if (n->hdr.code == PSN_APPLY && g_log->refuseApply > 0) {
            --g_log->refuseApply;
            answer = PSNRET_INVALID_NOCHANGEPAGE;
        }
        if (n->hdr.code == PSN_QUERYCANCEL && g_log->refuseCancel) {
            g_log->refuseCancel = false;
            answer = TRUE;
        }
        // The return value of a dialog procedure only says that the message was handled; the
        // answer itself goes here. It is written even when 0, so an earlier refusal does not
        // linger.
        SetWindowLongPtrA(page, DWLP_MSGRESULT, answer);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

UINT pageCallback(HWND, UINT msg, PROPSHEETPAGEA* page)
{
    if (msg == PSPCB_CREATE) ++g_log->created;
    if (msg == PSPCB_RELEASE) ++g_log->released;
    // The answer matters for PSPCB_CREATE, where 0 refuses the page. The counting comes first, so
    // a refused page is counted too.
    return page->lParam != 99;  // page 99 refuses to be made
}

class PropertySheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_log = &m_log;
        kv::ui::resetScript(2000);
        kv::ui::clearJournal();
        m_template =
            DialogBuilder(u"General", 150, 80, WS_CHILD).add(IDC_NAME, u"Edit", u"", WS_TABSTOP, 8, 8, 100, 12).bytes();
    }
    void TearDown() override
    {
        kv::ui::disarmScript();
        g_log = nullptr;
    }

    PROPSHEETPAGEA page(LPARAM number, const char* title)
    {
        PROPSHEETPAGEA p {};
        p.dwSize = sizeof p;
        p.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE | PSP_USECALLBACK;
        // All pages share the one template, which must stay in place while they are in use.
        p.pResource = m_template.data();
        p.pszTitle = title;
        p.pfnDlgProc = pageProc;
        p.lParam = number;
        p.pfnCallback = pageCallback;
        return p;
    }

    // Gives back PropertySheetA's answer: 1 after an apply, 0 after a plain cancel, -1 on failure,
    // and the sheet's handle with PSH_MODELESS.
    INT_PTR show(std::vector<PROPSHEETPAGEA> pages, DWORD flags = 0)
    {
        PROPSHEETHEADERA h {};
        h.dwSize = sizeof h;
        h.dwFlags = PSH_PROPSHEETPAGE | flags;
        h.pszCaption = "Printer";
        h.nPages = static_cast<UINT>(pages.size());
        h.ppsp = pages.data();
        return PropertySheetA(&h);
    }

    std::vector<uint8_t> m_template;
    PageLog m_log;
};

TEST_F(PropertySheetTest, ApplyThenCancelKeepsTheApplyAndResetsEveryMadePage)
{
    kv::ui::scriptType(IDC_NAME, "Office");
    kv::ui::scriptCall([](HWND sheet) { EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, IDC_PS_APPLY))); });
    kv::ui::scriptPress(IDC_PS_APPLY);
    kv::ui::scriptCall([](HWND sheet) { EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, IDC_PS_APPLY))); });
    // Pages are counted from 0, so this selects "Paper".
    kv::ui::scriptSelectPage(1);
    kv::ui::scriptPress(IDCANCEL);

    EXPECT_EQ(show({page(1, "General"), page(2, "Paper"), page(3, "Never shown")}), 1);
    // Apply first sends killactive and leaves page 1 in front without a new setactive; the second
    // killactive comes from changing pages. Page 3 was never opened, so it gets no reset, though
    // its callback is still counted below.
    EXPECT_EQ(m_log.events,
        (std::vector<std::string> {"page1 setactive", "page1 killactive", "page1 apply now", "page1 killactive",
            "page2 setactive", "page2 querycancel", "page1 reset", "page2 reset"}));
    EXPECT_EQ(m_log.created, 3);
    EXPECT_EQ(m_log.released, 3);
    auto journal = kv::ui::journalEntries();
    ASSERT_FALSE(journal.empty());
    EXPECT_NE(journal.front().text.find("#32770 \"Printer\" visible enabled"), std::string::npos)
        << journal.front().text;
    EXPECT_NE(
        journal.front().text.find("tabs [\"General\", \"Paper\", \"Never shown\"] selected 0"), std::string::npos);
}

TEST_F(PropertySheetTest, CancelWithoutApplyAnswersZeroAndCanBeRefused)
{
    m_log.refuseCancel = true;
    kv::ui::scriptPress(IDCANCEL);  // refused by the page
    kv::ui::scriptPress(IDCANCEL);
    EXPECT_EQ(show({page(1, "General")}), 0);
    // The refused cancel sends no reset; only the second one does.
    EXPECT_EQ(m_log.events,
        (std::vector<std::string> {"page1 setactive", "page1 querycancel", "page1 querycancel", "page1 reset"}));
}

TEST_F(PropertySheetTest, OkStaysOpenWhileAPageRefusesItsApply)
{
    m_log.refuseApply = 1;
    kv::ui::scriptPress(IDOK);
    kv::ui::scriptCall([](HWND sheet) { EXPECT_TRUE(IsWindowVisible(sheet)); });
    kv::ui::scriptPress(IDOK);
    EXPECT_EQ(show({page(1, "General")}, PSH_NOAPPLYNOW), 1);
    // After the refusal the page is not activated again, so the second OK starts directly with
    // killactive.
    EXPECT_EQ(m_log.events,
        (std::vector<std::string> {
            "page1 setactive", "page1 killactive", "page1 apply ok", "page1 killactive", "page1 apply ok"}));
}

TEST_F(PropertySheetTest, APageWhoseCallbackRefusesIsLeftOut)
{
    kv::ui::scriptCall([](HWND sheet) {
        HWND tab = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
        EXPECT_EQ(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0), 1);
        EXPECT_EQ(GetDlgItem(sheet, IDC_PS_APPLY), nullptr) << "no Apply button with PSH_NOAPPLYNOW";
    });
    kv::ui::scriptPress(IDOK);
    EXPECT_EQ(show({page(99, "Refused"), page(1, "General")}, PSH_NOAPPLYNOW), 1);
    // The refused page counts in both numbers, although the sheet has only one tab.
    EXPECT_EQ(m_log.created, 2);
    EXPECT_EQ(m_log.released, 2);

    PROPSHEETPAGEA tooSmall = page(1, "General");
    tooSmall.dwSize = 8;
    EXPECT_EQ(CreatePropertySheetPageA(&tooSmall), nullptr);
    EXPECT_EQ(show({}), -1);
}

TEST_F(PropertySheetTest, ModelessSheetRunsInTheCallersLoopUntilItIsDone)
{
    HWND sheet = reinterpret_cast<HWND>(show({page(1, "General"), page(2, "Paper")}, PSH_MODELESS));
    ASSERT_TRUE(IsWindow(sheet));
    HWND first = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    ASSERT_NE(first, nullptr);
    PostMessageA(sheet, WM_KEYDOWN, VK_RETURN, 0);  // Enter presses OK
    MSG msg;
    // The current page becomes null once the sheet is done. It is asked for before GetMessageA,
    // which would otherwise wait for a message that may never come.
    while (SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0) && GetMessageA(&msg, nullptr, 0, 0))
        if (!SendMessageA(sheet, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(&msg))) DispatchMessageA(&msg);
    EXPECT_EQ(m_log.events, (std::vector<std::string> {"page1 setactive", "page1 killactive", "page1 apply ok"}));
    // Being done does not free the pages; only destroying the sheet does, including the page that
    // was never opened.
    EXPECT_EQ(m_log.released, 0);
    DestroyWindow(sheet);
    EXPECT_EQ(m_log.released, 2);
    EXPECT_FALSE(IsWindow(first));
}

}  // namespace
