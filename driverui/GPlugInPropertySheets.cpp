/*
 * Runs the plug-ins' pages of one property sheet, from a sheet request to the clean-up after it.
 * showPages fills a context from the request, has the inherited list build the page records, then
 * passes them to the host's callback or shows the sheet itself. While the sheet is open,
 * pageCallback follows each page's creation and release, and pageHook ties windows to page records
 * and answers Apply. Both carry a settings tree that a plug-in replaced back into the request. The
 * context hangs on the request until destroyPages, which must run after the host has released the
 * pages, because the callbacks still read them.
 */
#include "driverui/GPlugInPropertySheets.h"

#include "engine/driver/GUIDriver.h"

#include <cstring>

namespace {

// A zero-terminated copy owned by the context.
LPWSTR wideCopy(const RWWString& text)
{
    // The extra element holds the terminator, which the copy below takes from the source: a text
    // of 3 characters copies 4 elements, 8 bytes. freeContext releases the array.
    auto* copy = new char16_t[text.length() + 1];
    std::memcpy(copy, text.data(), (text.length() + 1) * sizeof(char16_t));
    return copy;
}

// Frees the three name copies and the context itself. The page records are not freed here, so the
// list's destroy has to run first; the settings, device model and driver are only borrowed.
void freeContext(UI_PLUGIN_CONTEXT* context)
{
    delete[] context->pDriverName;
    delete[] context->pPrinterName;
    delete[] context->pPortName;
    delete context;
}

// The page record of a plug-in page window: the one the page hook recorded
// for the window, or the one of the page record the dialog keeps as its user
// data, when that is one of this context's pages.
UI_PLUGIN_PAGE* pageOfWindow(HWND window, UI_PLUGIN_CONTEXT* context)
{
    if (context == nullptr || context->pPages == nullptr) return nullptr;
    // The user data must be null or point to a page record, because its lParam is read below.
    // Comparing lParam instead of record addresses lets a copied record match as well.
    const auto* stored = reinterpret_cast<const PROPSHEETPAGEW*>(GetWindowLongPtrW(window, DWLP_USER));
    for (uint16_t i = 0; i < context->cPages; ++i) {
        auto* page = reinterpret_cast<UI_PLUGIN_PAGE*>(context->pPages[i].lParam);
        if (page == nullptr) continue;
        if (page->hPageWnd == window) return page;
        if (stored != nullptr && stored->lParam == context->pPages[i].lParam) return page;
    }
    return nullptr;
}

// A settings tree a plug-in put in the context's place (a reset to the
// printer's defaults) becomes the request's, which the driver stores.
void takePlugInSettings(UI_PLUGIN_CONTEXT* context)
{
    // showPages starts both pointers equal, so a difference means the tree was swapped. A second
    // call after the swap changes nothing.
    if (context != nullptr && context->pRequest != nullptr && context->pSettings != context->pRequest->settings)
        context->pRequest->settings = context->pSettings;
}

}  // namespace

uint16_t GPlugInPropertySheets::showPages(PROPSHEET_REQUEST* request, uint32_t pageMode)
{
    // A second context would overwrite the pointer to the first, which could then no longer be
    // freed, so destroyPages must come between two calls.
    if (request == nullptr || request->size != sizeof(PROPSHEET_REQUEST) || request->pluginContext != nullptr) return 0;
    auto* context = new UI_PLUGIN_CONTEXT {};
    context->cbSize = sizeof(UI_PLUGIN_CONTEXT);
    context->pUIDriver = request->driver;
    context->pSettings = request->settings;
    context->pDeviceModel = request->deviceModel;
    context->hDriverModule = request->module;
    context->dwSheetKind = request->sheetKind;
    context->dwSheetFlags = request->flags;
    context->pfnPageHook = &GPlugInPropertySheets::pageHook;
    context->pRequest = request;
    const GDriver* driver = request->driver;
    // Without a driver the names are empty strings, not null, so plug-ins can read them without a
    // test.
    context->pDriverName = wideCopy(driver != nullptr ? driver->driverName() : RWWString());
    context->pPrinterName = wideCopy(driver != nullptr ? driver->printerName() : RWWString());
    context->pPortName = wideCopy(driver != nullptr ? driver->portName() : RWWString());
    // Stored before any page is built, so that destroyPages can also clean up after the early
    // returns below.
    request->pluginContext = context;

    const uint16_t built = (pageMode & 0xFFFF) == UI_SINGLE_PAGE_INDEX ? buildSinglePage(context, UI_SINGLE_PAGE_INDEX)
                                                                       : buildPages(context);
    // The count is read as signed 16 bits: 0 goes back unshown, and so does 40000, which reads as
    // -25536.
    if (static_cast<int16_t>(built) <= 0) return built;
    if (request->hostCallback != nullptr) return addPagesToHost(request, context);
    return showWithoutHost(request);
}

uint16_t GPlugInPropertySheets::destroyPages(PROPSHEET_REQUEST* request)
{
    if (request == nullptr) return 0;
    auto* context = static_cast<UI_PLUGIN_CONTEXT*>(request->pluginContext);
    if (context == nullptr) return 0;
    // The plug-ins are called with the context here, so it must outlive this step. Clearing the
    // request's pointer afterwards makes a repeated call do nothing and lets showPages run again.
    destroy(context);
    freeContext(context);
    request->pluginContext = nullptr;
    return 0;
}

uint16_t GPlugInPropertySheets::addPagesToHost(PROPSHEET_REQUEST* request, UI_PLUGIN_CONTEXT* context)
{
    int32_t accepted = 0;
    for (uint16_t i = 0; i < context->cPages; ++i) {
        PROPSHEETPAGEW& record = context->pPages[i];
        auto* page = reinterpret_cast<UI_PLUGIN_PAGE*>(record.lParam);
        // A record that a plug-in left empty has no dialog to show.
        if (record.pszTemplate == nullptr) continue;
        // Without this flag the system ignores pfnCallback, and the release step in pageCallback
        // would not run.
        record.dwFlags |= PSP_USECALLBACK;
        record.pfnCallback = &GPlugInPropertySheets::pageCallback;
        const LONG_PTR handle =
            request->hostCallback(request->hostSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&record), 0);
        page->hHostPage = reinterpret_cast<HANDLE>(handle);
        if (handle != 0) ++accepted;
    }
    // Three accepted pages give -3, returned as 65533; none gives 0.
    return static_cast<uint16_t>(-accepted);
}

uint16_t GPlugInPropertySheets::showWithoutHost(PROPSHEET_REQUEST* request)
{
    DWORD result = 0;
    const LONG answer =
        CommonPropertySheetUIW(request->ownerWindow, request->sheetFunction, request->sheetParameter, &result);
    // Only an answer above 0 means success, so the result is not used otherwise.
    return answer > 0 ? static_cast<uint16_t>(result & 0xFFFF) : 0;
}

UINT GPlugInPropertySheets::pageCallback(HWND, UINT message, PROPSHEETPAGEW* record)
{
    auto* page = record != nullptr ? reinterpret_cast<UI_PLUGIN_PAGE*>(record->lParam) : nullptr;
    // A record without a page structure of the expected size still gets 1 on creation, since 0
    // would keep the system from creating the page.
    if (page == nullptr || page->cbSize != sizeof(UI_PLUGIN_PAGE)) return message == PSPCB_CREATE ? 1 : 0;
    if (message == PSPCB_RELEASE) {
        takePlugInSettings(page->pContext);
        page->bReleased = 1;
        return 0;
    }
    if (message == PSPCB_CREATE) {
        page->bCreated = 1;
        return 1;
    }
    return 0;
}

LRESULT GPlugInPropertySheets::pageHook(HWND window, UINT message, WPARAM, LPARAM lParam, UI_PLUGIN_CONTEXT* context)
{
    if (context == nullptr) return 0;
    if (message == WM_INITDIALOG) {
        // The page's record is the lParam of the dialog initialisation.
        const auto* record = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
        // The window is recorded under the page with the same lParam, which lets pageOfWindow find
        // it directly for later messages.
        for (uint16_t i = 0; record != nullptr && context->pPages != nullptr && i < context->cPages; ++i) {
            if (context->pPages[i].lParam == record->lParam)
                reinterpret_cast<UI_PLUGIN_PAGE*>(record->lParam)->hPageWnd = window;
        }
        return 0;
    }
    if (message == WM_NOTIFY && lParam != 0 && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_APPLY) {
        UI_PLUGIN_PAGE* page = pageOfWindow(window, context);
        PROPSHEET_REQUEST* request = context->pRequest;
        if (page == nullptr || request == nullptr) return 0;
        // The driver stores the request's settings when the result is set.
        takePlugInSettings(context);
        // Set even when there is no host callback to receive the result.
        request->applyState = 1;
        if (request->hostCallback != nullptr)
            request->hostCallback(
                request->hostSheet, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(page->hHostPage), CPSUI_OK);
    }
    return 0;
}
