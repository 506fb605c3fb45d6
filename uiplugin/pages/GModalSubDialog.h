#pragma once
#include "uiplugin/pages/GPage.h"

#include <cstdint>

// A dialog that a page opens over itself (custom sizes, printing options,
// the watermark editor, colour options, notices): its own template of the
// resource library and its own controls, run modally as one step of the
// sheet. The sheet's open changes are closed for the run and opened again
// after it; with the undo flag, Cancel puts back everything changed inside.
class GModalSubDialog : public GPage {
public:
    GModalSubDialog(uint16_t templateId, GSheetModel* model, bool hasHelp, uint16_t helpId);

    // The rules first, the owner disabled while the dialog runs: its end
    // code (-1 when it could not be shown).
    INT_PTR run(HWND owner, int undo);
    // OK, Cancel and item 8 go to their item when the dialog has one, then
    // end the dialog with their id; everything else goes to the page.
    virtual INT_PTR handleDialogMessage(UINT message, WPARAM wParam, LPARAM lParam);

    bool hasHelp() const { return m_hasHelp; }

    // The sub-dialog is kept in DWLP_USER from WM_INITDIALOG until
    // WM_DESTROY; messages before it answer 0.
    static INT_PTR subDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    bool m_hasHelp;
};
