#pragma once
#include "uiplugin/pages/GPage.h"

#include <cstdint>

struct PROPSHEETPAGEW;

// A page of the plug-in in the host's property sheet. It fills the sheet
// page record the host gave (whose lParam is the host's page record) and
// lets the host's page hook see every message.
class GPluginPage : public GPage {
public:
    // Fills the record: the template from the resource module, help when
    // asked for, the plug-in's page procedure; the host's page record then
    // names this page.
    GPluginPage(PROPSHEETPAGEW& page, HMODULE resources, uint16_t templateId, GSheetModel* model, bool hasHelp,
        uint16_t helpId);

    // The page's procedure, then the sheet model's page message.
    INT_PTR dialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The dialog procedure of every plug-in page: the page is found through
    // the host's page record, kept in the window's DWLP_USER from
    // WM_INITDIALOG to WM_DESTROY; messages before it answer 0.
    static INT_PTR pageDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};
