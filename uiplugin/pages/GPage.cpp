/*
 * Turns the messages of a dialog window into edits of the sheet model. dialogProc sorts the
 * messages and sends them to one control or to all; the dispatch methods open a change, let the
 * control act, and leave endEdit to run the rules, refresh the controls and close the change.
 * Controls have to be added before WM_INITDIALOG, since that is where they take the window.
 */
#include "uiplugin/pages/GPage.h"

#include "platform/shell/ShellApi.h"
#include "platform/text/TextConversion.h"
#include "platform/ui/Prsht.h"
#include "uiplugin/controls/GDialogControl.h"
#include "uiplugin/sheet/GSheetModel.h"

#include <string>

namespace {

std::string helpFile(const RWWString& path) { return kv::platform::utf16ToUtf8(path.str()); }

}  // namespace

GPage::GPage(GSheetModel* model, uint16_t templateId, uint16_t helpId)
    : m_model(model), m_templateId(templateId), m_helpId(helpId), m_helpPath(model->helpFilePath())
{ }

GPage::~GPage() = default;

void GPage::addControl(std::unique_ptr<GDialogControl> control)
{
    if (control) m_controls.push_back(std::move(control));
}

void GPage::attachControls()
{
    for (auto& control : m_controls) {
        control->attach(m_window);
        control->refresh(0);
    }
}

void GPage::refreshControls(int all)
{
    for (auto& control : m_controls)
        control->refresh(all);
}

int GPage::dispatchToAll(UINT message, WPARAM wParam, LPARAM lParam)
{
    m_model->beginChange(m_window);
    int handled = 0;
    // The |= calls each control even after one has answered nonzero; a || would stop at the first
    // and leave the rest without the message.
    for (auto& control : m_controls)
        handled |= control->handleMessage(message, wParam, lParam);
    endEdit(handled);
    return handled;
}

int GPage::dispatchToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    m_model->beginChange(m_window);
    GDialogControl* control = controlForWindow(window);
    // With no owner the bracket still opens and closes, so endEdit can serve a full pass that was
    // requested meanwhile.
    const int handled = control ? control->handleMessage(message, wParam, lParam) : 0;
    endEdit(handled);
    return handled;
}

int GPage::dispatchToItem(int itemId, UINT message, WPARAM wParam, LPARAM lParam)
{
    return dispatchToWindow(GetDlgItem(m_window, itemId), message, wParam, lParam);
}

void GPage::showPageHelp() { WinHelpA(m_window, helpFile(m_helpPath).c_str(), HELP_CONTEXT, m_helpId); }

INT_PTR GPage::dialogProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        attachControls();
        // attachControls has refreshed each control once before the rules ran; the second refresh
        // shows what the rules may have changed.
        m_model->runRules(1);
        refreshControls(1);
        return 1;
    case WM_COMMAND:
    case WM_DRAWITEM:
        if (LOWORD(wParam) == IDHELP)
            showPageHelp();
        else
            dispatchToItem(LOWORD(wParam), message, wParam, lParam);
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header) return 0;
        if (header->code == UDN_DELTAPOS) {
            dispatchToItem(LOWORD(wParam), message, wParam, lParam);
        } else if (header->code == PSN_HELP) {
            showPageHelp();
            return 1;
        } else if (header->code == PSN_KILLACTIVE) {
            // Every control hears that the page is being left; the 0 returned below lets the sheet
            // go on.
            dispatchToAll(message, wParam, lParam);
        } else if (header->code == PSN_SETACTIVE) {
            m_model->runRules(1);
            refreshControls(1);
        }
        return 0;
    }
    case WM_HELP: {
        const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
        if (info) showHelp(static_cast<HWND>(info->hItemHandle), HELP_WM_HELP);
        return 0;
    }
    case WM_CONTEXTMENU: {
        HWND target = reinterpret_cast<HWND>(wParam);
        if (!showHelp(target, HELP_CONTEXTMENU)) dispatchToWindow(target, message, wParam, lParam);
        return 0;
    }
    case WM_SETCURSOR:
        // Sent straight to the control, without a change or a rules pass: the cursor message comes
        // with nearly every mouse move.
        if (GDialogControl* control = controlForWindow(reinterpret_cast<HWND>(wParam)))
            control->handleMessage(message, wParam, lParam);
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        dispatchToWindow(reinterpret_cast<HWND>(lParam), message, wParam, lParam);
        return 0;
    default:
        break;
    }
    if (message >= WM_MOUSEMOVE && message <= WM_RBUTTONDBLCLK) {
        // Coordinates are signed 16-bit values: 0xFFFF has to become -1, not 65535, when the mouse
        // is captured and left of or above the window.
        const POINT point {static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))),
            static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)))};
        HWND child = ChildWindowFromPoint(m_window, point);
        if (child) dispatchToWindow(child, message, wParam, lParam);
    }
    return 0;
}

int GPage::showHelp(HWND window, UINT command)
{
    GDialogControl* control = helpControlForWindow(window);
    if (!control) return 0;
    WinHelpA(window, helpFile(m_helpPath).c_str(), command, reinterpret_cast<ULONG_PTR>(control->idList()));
    return 1;
}

GDialogControl* GPage::controlForWindow(HWND window)
{
    for (auto& control : m_controls)
        if (control->ownsWindow(window)) return control.get();
    return nullptr;
}

GDialogControl* GPage::helpControlForWindow(HWND window)
{
    for (auto& control : m_controls)
        if (control->hasHelp() && control->ownsWindow(window)) return control.get();
    return nullptr;
}

void GPage::endEdit(int handled)
{
    // A handled message runs the rules in the mode of the pending flag; an unhandled one runs them
    // only when a full pass was requested. Both happen before endChange, so what the rules set
    // belongs to the same change, and the flag is cleared last because it is read up to then.
    if (handled) {
        m_model->runRules(m_model->fullPassPending());
        refreshControls(m_model->fullPassPending());
    } else if (m_model->fullPassPending() == 1) {
        m_model->runRules(1);
        refreshControls(1);
    }
    m_model->endChange();
    m_model->setFullPassPending(0);
}

INT_PTR GPage::pageProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    GPage* page = nullptr;
    if (message == WM_INITDIALOG) {
        page = reinterpret_cast<GPage*>(lParam);
        if (!page) return 0;
        page->setWindow(window);
        SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(page));
    } else {
        page = reinterpret_cast<GPage*>(GetWindowLongPtrW(window, DWLP_USER));
    }
    // Messages sent before WM_INITDIALOG, such as WM_SETFONT, find no pointer and end here.
    if (!page) return 0;
    const INT_PTR answer = page->dialogProc(message, wParam, lParam);
    if (message == WM_DESTROY) SetWindowLongPtrW(window, DWLP_USER, 0);
    return answer;
}
