#pragma once
#include "driverui/GUIPlugInList.h"
#include "driverui/PropSheetRequest.h"

#include <cstdint>

// The plug-ins' pages of one property sheet of the driver object: the
// context made from the sheet request, the pages handed to the common
// property sheet UI (through the request's host callback, or shown with
// CommonPropertySheetUIW without one), and the two hooks through which the
// host follows the pages.
class GPlugInPropertySheets final : public GUIPlugInList {
public:
    // Makes the context (stored in the request), builds the pages (one page
    // for `pageMode` UI_SINGLE_PAGE_INDEX) and hands them on. 0 for a request
    // of another size than its sizeof, one that already has a context, or
    // when no page was built; else the host's answer.
    uint16_t showPages(PROPSHEET_REQUEST* request, uint32_t pageMode);
    // Destroys the plug-ins' data, the pages and the context: 0.
    uint16_t destroyPages(PROPSHEET_REQUEST* request);

    // Adds each page through the host callback: the number accepted,
    // negated, as a 16-bit value (non-zero when any page was accepted).
    static uint16_t addPagesToHost(PROPSHEET_REQUEST* request, UI_PLUGIN_CONTEXT* context);
    // The low 16 bits of CommonPropertySheetUIW's result when it succeeded,
    // else 0.
    static uint16_t showWithoutHost(PROPSHEET_REQUEST* request);
    // The page callback of every plug-in page.
    static UINT pageCallback(HWND window, UINT message, PROPSHEETPAGEW* page);
    // The hook the plug-ins' page procedures call with every message.
    static LRESULT pageHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UI_PLUGIN_CONTEXT* context);
};
