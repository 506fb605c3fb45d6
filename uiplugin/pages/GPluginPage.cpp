/*
 * Connects a page to the host's property sheet. The constructor fills the host's record and puts
 * the page's address into it; pageDialogProc later finds the page again through that record and
 * calls dialogProc, which lets GPage act first and then informs the model.
 */
#include "uiplugin/pages/GPluginPage.h"

#include "driverui/PlugInContext.h"
#include "uiplugin/sheet/GSheetModel.h"

namespace {

GPluginPage* pageOf(const PROPSHEETPAGEW* sheetPage)
{
    const auto* record = sheetPage ? reinterpret_cast<const UI_PLUGIN_PAGE*>(sheetPage->lParam) : nullptr;
    return record ? static_cast<GPluginPage*>(record->pPageObject) : nullptr;
}

}  // namespace

GPluginPage::GPluginPage(
    PROPSHEETPAGEW& page, HMODULE resources, uint16_t templateId, GSheetModel* model, bool hasHelp, uint16_t helpId)
    : GPage(model, templateId, helpId)
{
    page.dwFlags = hasHelp ? PSP_HASHELP : 0;
    page.hInstance = resources;
    page.pszTemplate = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(templateId));
    page.pfnDlgProc = &GPluginPage::pageDialogProc;
    // Stored as GPluginPage*, the type pageOf casts back to; without a host record the page cannot
    // be found and its messages answer 0.
    if (auto* record = reinterpret_cast<UI_PLUGIN_PAGE*>(page.lParam)) record->pPageObject = this;
}

INT_PTR GPluginPage::dialogProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const INT_PTR answer = GPage::dialogProc(message, wParam, lParam);
    model()->pageMessage(window(), message, wParam, lParam);
    return answer;
}

INT_PTR GPluginPage::pageDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    GPluginPage* page = nullptr;
    if (message == WM_INITDIALOG) {
        const auto* sheetPage = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
        page = pageOf(sheetPage);
        if (!page) return 0;
        page->setWindow(window);
        // Keeps the sheet page, not the GPluginPage, so that record has to outlive the window.
        SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(sheetPage));
    } else {
        page = pageOf(reinterpret_cast<const PROPSHEETPAGEW*>(GetWindowLongPtrW(window, DWLP_USER)));
    }
    if (!page) return 0;
    const INT_PTR answer = page->dialogProc(message, wParam, lParam);
    if (message == WM_DESTROY) SetWindowLongPtrW(window, DWLP_USER, 0);
    return answer;
}
