// The common property sheet UI asks the sheet function by reason and passes
// the pages' result on.
#include "platform/ui/ComPropSheet.h"
#include "platform/ui/UiTest.h"

#include "tests/platform/ui/DialogBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Tells sheetFunction and pageProc how to behave and records what they were asked. The bytes in
// page have to live as long as the sheet, since the page description points into them.
struct Driver {
    std::vector<uint8_t> page;
    std::vector<std::string> reasons;
    HANDLE host = nullptr;
    PFNCOMPROPSHEET callback = nullptr;
    LONG_PTR pageHandle = 0;
    bool addPages = true;
    bool applySetsResult = false;
};
// The way from the callbacks to the running test's Driver; set in SetUp and null between tests.
Driver* g_driver = nullptr;

// When the page is applied it reports CPSUI_OK through the callback that sheetFunction kept. It
// answers true for WM_INITDIALOG alone.
INT_PTR pageProc(HWND, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == PSN_APPLY && g_driver->applySetsResult)
        g_driver->callback(g_driver->host, CPSFUNC_SET_RESULT, g_driver->pageHandle, CPSUI_OK);
    return msg == WM_INITDIALOG;
}

// Notes each reason it handles except an unknown one, so a test can compare the whole order of
// calls. What lParam points to depends on the reason, and 0 reports failure.
LONG sheetFunction(PROPSHEETUI_INFO* info, LPARAM lParam)
{
    Driver& d = *g_driver;
    switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
        d.reasons.push_back("init");
        // Kept for pageProc, which needs both later to set the result.
        d.host = info->hComPropSheet;
        d.callback = info->pfnComPropSheet;
        // Reports success without having added a page, the case that
        // NoPagesIsAFailureThatStillCleansUp needs.
        if (!d.addPages) return 1;
        PROPSHEETPAGEW p {};
        p.dwSize = sizeof p;
        p.dwFlags = PSP_DLGINDIRECT;
        p.pResource = d.page.data();
        p.pfnDlgProc = pageProc;
        d.pageHandle =
            info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&p), 0);
        return d.pageHandle ? 1 : 0;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
        d.reasons.push_back("header");
        auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
        // The flags leave out the Apply button and turn the title "Office" into "Properties for
        // Office"; the OK test checks both.
        header->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
        header->pTitle = u"Office";
        return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: {
        auto* r = reinterpret_cast<SETRESULT_INFO*>(lParam);
        d.reasons.push_back("result " + std::to_string(r->Result));
        // Passes the pages' result on to the caller, who finds it in the DWORD given to
        // CommonPropertySheetUIW.
        info->Result = static_cast<ULONG_PTR>(r->Result);
        return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
        d.reasons.push_back("destroy");
        return 1;
    default:
        return 0;
    }
}

class ComPropSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_driver.page = kv::test::DialogBuilder(u"Paper", 120, 60, WS_CHILD).bytes();
        g_driver = &m_driver;
        kv::ui::resetScript(2000);
        kv::ui::clearJournal();
    }
    void TearDown() override
    {
        kv::ui::disarmScript();
        g_driver = nullptr;
    }
    Driver m_driver;
};

TEST_F(ComPropSheetTest, OkPassesThePagesResultOnce)
{
    m_driver.applySetsResult = true;
    // Script steps are queued before the sheet opens, because the call that shows it returns only
    // once it is closed.
    kv::ui::scriptCall([](HWND sheet) {
        char caption[64];
        GetWindowTextA(sheet, caption, sizeof caption);
        EXPECT_STREQ(caption, "Properties for Office");
        EXPECT_EQ(GetDlgItem(sheet, IDC_PS_APPLY), nullptr);
    });
    kv::ui::scriptPress(IDOK);
    // Neither outcome gives 99, so a result that was never written would show.
    DWORD result = 99;
    EXPECT_EQ(CommonPropertySheetUIW(nullptr, sheetFunction, 7, &result), CPSUI_OK);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(m_driver.reasons, (std::vector<std::string> {"init", "header", "result 1", "destroy"}));
}

TEST_F(ComPropSheetTest, CancelPassesTheCancelResult)
{
    // No page sets a result here; the 0 that sheetFunction is handed comes from the cancel itself.
    kv::ui::scriptPress(IDCANCEL);
    DWORD result = 99;
    EXPECT_EQ(CommonPropertySheetUIW(nullptr, sheetFunction, 7, &result), CPSUI_CANCEL);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(m_driver.reasons, (std::vector<std::string> {"init", "header", "result 0", "destroy"}));
}

TEST_F(ComPropSheetTest, NoPagesIsAFailureThatStillCleansUp)
{
    m_driver.addPages = false;
    DWORD result = 99;
    EXPECT_EQ(CommonPropertySheetUIW(nullptr, sheetFunction, 7, &result), ERR_CPSUI_GETLASTERROR);
    EXPECT_EQ(result, 0u);
    // Without a page the sheet never gets as far as its header or a result, but the function still
    // hears "destroy" and can free what "init" made.
    EXPECT_EQ(m_driver.reasons, (std::vector<std::string> {"init", "destroy"}));
    // A missing sheet function is refused in the same way.
    EXPECT_EQ(CommonPropertySheetUIW(nullptr, nullptr, 0, &result), ERR_CPSUI_GETLASTERROR);
}

}  // namespace
