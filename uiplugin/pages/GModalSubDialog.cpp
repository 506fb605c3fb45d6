/*
 * Runs a dialog of the resource library modally while the sheet model has no change left open.
 * run() closes the open changes, shows the dialog and opens as many again; subDialogProc ties the
 * window to the object and passes its messages to handleDialogMessage, which ends the dialog or
 * leaves the message to GPage.
 */
#include "uiplugin/pages/GModalSubDialog.h"

#include "platform/resources/Resources.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/GUIResources.h"

namespace {

constexpr int kSubDialogThirdButton = 8;

}  // namespace

GModalSubDialog::GModalSubDialog(uint16_t templateId, GSheetModel* model, bool hasHelp, uint16_t helpId)
    : GPage(model, templateId, helpId), m_hasHelp(hasHelp)
{ }

INT_PTR GModalSubDialog::run(HWND owner, int undo)
{
    GSheetModel* sheet = model();
    const HWND source = sheet->changeSource();
    sheet->runRules(0);
    int closed = 0;
    // endChange answers the depth still open: from depth 2 it gives 1, then 0, so the loop counts
    // one, the line after it the other, and two changes are reopened at the end.
    while (sheet->endChange() > 0)
        ++closed;
    // The call that reached depth 0 closed a change too.
    ++closed;
    if (undo == 1) sheet->pushUndoFrame();
    if (owner) EnableWindow(owner, FALSE);
    const INT_PTR result = DialogBoxParamW(GUIResources::resourceModule(), MAKEINTRESOURCEW(templateId()), owner,
        &GModalSubDialog::subDialogProc, reinterpret_cast<LPARAM>(this));
    if (owner) EnableWindow(owner, TRUE);
    if (undo == 1) sheet->popUndoFrame(result == IDCANCEL ? 1 : 0);
    for (int i = 0; i < closed; ++i)
        sheet->beginChange(source);
    // Makes the endEdit of the surrounding dispatch run the full rules and refresh, even when the
    // control that opened the dialog reports the command as unhandled.
    sheet->setFullPassPending(1);
    return result;
}

INT_PTR GModalSubDialog::handleDialogMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND) {
        const int id = LOWORD(wParam);
        if (id == IDOK || id == IDCANCEL || id == kSubDialogThirdButton) {
            if (GetDlgItem(window(), id)) dispatchToItem(id, message, wParam, lParam);
            EndDialog(window(), id);
            return 0;
        }
    }
    return dialogProc(message, wParam, lParam);
}

INT_PTR GModalSubDialog::subDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    GModalSubDialog* dialog = nullptr;
    if (message == WM_INITDIALOG) {
        dialog = reinterpret_cast<GModalSubDialog*>(lParam);
        if (!dialog) return 0;
        dialog->setWindow(window);
        SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(dialog));
    } else {
        dialog = reinterpret_cast<GModalSubDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    }
    if (!dialog) return 0;
    const INT_PTR answer = dialog->handleDialogMessage(message, wParam, lParam);
    if (message == WM_DESTROY) {
        SetWindowLongPtrW(window, DWLP_USER, 0);
        dialog->setWindow(nullptr);
    }
    return answer;
}
