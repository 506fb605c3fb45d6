/*
 * Runs the toolbox's dialog boxes on top of the Win32 dialog manager, modal or modeless. The show
 * methods pass the object as the creation parameter; the dialog procedure stores it with the
 * window on WM_INITDIALOG and from then on turns messages into calls on it, so the object must
 * outlive its window. The handlers here centre the window, draw the logo, close on OK or Cancel
 * and look up context help by control id.
 */
#include "toolbox/app/CToolboxDialog.h"

#include "platform/kvcommon/CSDraw.h"
#include "platform/kvcommon/CSString.h"
#include "platform/resources/Resources.h"
#include "platform/shell/ShellApi.h"
#include "toolbox/app/CToolboxApp.h"
#include "toolbox/app/CToolboxResources.h"
#include "toolbox/app/ToolboxStrings.h"
#include "toolbox/app/TransparentBitmaps.h"

namespace {

constexpr int kLogoControl = 954;

}  // namespace

// Does nothing for a missing or hidden control, for an id whose topic is 0, or when the help
// file's path cannot be had.
void ShowControlHelp(const CHelpIdMap& map, HWND control, int controlId, UINT command)
{
    if (!control || !IsWindowVisible(control)) return;
    uint32_t topic = map.Lookup(static_cast<uint32_t>(controlId));
    if (!topic) return;
    char helpFile[MAX_PATH];
    if (GetHelpFilePath(helpFile, sizeof helpFile, false) <= 0) return;
    // A zero-terminated list of {control id, topic} pairs.
    DWORD pairs[4] = {static_cast<DWORD>(controlId), topic, 0, 0};
    WinHelpA(control, helpFile, command, reinterpret_cast<ULONG_PTR>(pairs));
}

// Without a parent the dialog belongs to the main window, and without a module its template comes
// from the toolbox's resources. Both stay null when there is no application object to ask.
CToolboxDialog::CToolboxDialog(HMODULE module, int templateId, HWND parent)
    : m_templateId(templateId), m_backgroundBrush(CreateSolidBrush(GetSysColor(COLOR_BTNFACE)))
{
    CToolboxApp* app = CToolboxApp::Instance();
    m_parent = parent ? parent : app ? app->MainWindow() : nullptr;
    m_module = module ? module : app && app->Resources() ? app->Resources()->ToolboxModule() : nullptr;
}

CToolboxDialog::~CToolboxDialog()
{
    if (m_normalFont) DeleteObject(m_normalFont);
    if (m_backgroundBrush) DeleteObject(m_backgroundBrush);
    m_helpMap.Free();
}

INT_PTR CToolboxDialog::ShowModal()
{
    // Set before the window exists, because OnCommand chooses the way to close by it.
    m_modal = 1;
    // The same value DialogBoxParamA gives on failure, so it cannot be mistaken for IDOK or
    // IDCANCEL.
    if (!CanCreate()) return -1;
    return DialogBoxParamA(m_module, MAKEINTRESOURCEA(static_cast<WORD>(m_templateId)), m_parent, ToolboxDialogProc,
        reinterpret_cast<LPARAM>(this));
}

int CToolboxDialog::ShowModeless()
{
    m_modal = 0;
    if (!CanCreate()) return 0;
    // Returns while the dialog is still open, so the caller has to keep the object until the
    // window is destroyed.
    return CreateDialogParamA(m_module, MAKEINTRESOURCEA(static_cast<WORD>(m_templateId)), m_parent, ToolboxDialogProc,
               reinterpret_cast<LPARAM>(this))
        ? 1
        : 0;
}

INT_PTR CToolboxDialog::OnInitDialog(HWND window, WPARAM, LPARAM) { return InitCommon(window); }

void CToolboxDialog::OnDrawItem(HWND, const DRAWITEMSTRUCT* item)
{
    CToolboxApp* app = CToolboxApp::Instance();
    if (!item || item->CtlID != kLogoControl || !app || !app->Logo()) return;
    HBITMAP logo = app->Logo();
    // Done before the logo is selected below, since a bitmap can be in only one device context at
    // a time.
    ReplaceBitmapColour(logo, item->hDC, kLogoKeyColour);
    BITMAP info {};
    GetObjectA(logo, sizeof info, &info);
    HDC source = CreateCompatibleDC(item->hDC);
    HGDIOBJ old = SelectObject(source, logo);
    BitBlt(item->hDC, item->rcItem.left, item->rcItem.top, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
    // Takes the logo out again before the context goes; the bitmap belongs to the application and
    // is not deleted here.
    SelectObject(source, old);
    DeleteDC(source);
}

void CToolboxDialog::OnCommand(HWND window, int commandId, HWND, int)
{
    if (commandId != IDOK && commandId != IDCANCEL) return;
    // EndDialog makes ShowModal return the command id. It would only hide a modeless dialog, which
    // needs DestroyWindow.
    if (m_modal)
        EndDialog(window, commandId);
    else
        DestroyWindow(window);
}

// A null brush makes the procedure answer 0, which leaves the default colours.
HBRUSH CToolboxDialog::OnCtlColor(HWND, HDC, HWND, UINT) { return nullptr; }

void CToolboxDialog::SetRealName(const char* text) { CSiStrncpy(m_realName, text ? text : "", sizeof m_realName); }

void CToolboxDialog::SetPortName(const char* text) { CSiStrncpy(m_portName, text ? text : "", sizeof m_portName); }

INT_PTR CToolboxDialog::OnHelp(HWND, const HELPINFO* info)
{
    if (!info || info->iContextType != HELPINFO_WINDOW) return 0;
    ShowControlHelp(m_helpMap, static_cast<HWND>(info->hItemHandle), info->iCtrlId, HELP_WM_HELP);
    return 1;
}

void CToolboxDialog::OnContextMenu(HWND window, HWND clicked, int x, int y)
{
    HWND target = clicked;
    int id = GetDlgCtrlID(clicked);
    // With no control id to go by, the child under the click is used; a click on bare dialog
    // background shows nothing.
    if (id == 0) {
        POINT at {x, y};
        ScreenToClient(window, &at);
        HWND child = ChildWindowFromPoint(window, at);
        if (!child || child == window) return;
        target = child;
        id = GetDlgCtrlID(child);
    }
    ShowControlHelp(m_helpMap, target, id, HELP_CONTEXTMENU);
}

void CToolboxDialog::OnPaint(HWND, HDC) { }
void CToolboxDialog::OnDestroy(HWND) { }
void CToolboxDialog::OnLButtonDown(WPARAM, int, int) { }
void CToolboxDialog::OnRButtonDown(WPARAM, int, int) { }
void CToolboxDialog::OnMouseMove(WPARAM, int, int) { }
INT_PTR CToolboxDialog::OnSetCursor(HWND, int, int) { return 0; }
int CToolboxDialog::CanCreate() { return 1; }

int CToolboxDialog::InitCommon(HWND window)
{
    m_window = window;
    // Made once and kept for later shows: the dialog's own font at normal weight. It stays null
    // when the dialog reports no font.
    if (!m_normalFont) {
        LOGFONTA font {};
        auto current = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
        if (current && GetObjectA(current, sizeof font, &font) == sizeof font) {
            font.lfWeight = FW_NORMAL;
            m_normalFont = CreateFontIndirectA(&font);
        }
    }
    CSCenterWindow(window, m_parent);
    return 1;
}

INT_PTR CToolboxDialog::ToolboxDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<CToolboxDialog*>(lParam);
        if (!dialog) return 0;
        SetWindowLongPtrA(window, GWLP_USERDATA, lParam);
        dialog->m_window = window;
        return dialog->OnInitDialog(window, wParam, lParam);
    }
    // Messages that arrive before WM_INITDIALOG, such as WM_SETFONT, find no object and get
    // default handling.
    auto* dialog = reinterpret_cast<CToolboxDialog*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!dialog) return 0;
    // Sign-extended because coordinates can be negative: a low word of 0xFFF6 gives -10, not
    // 65526.
    auto x = static_cast<int>(static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))));
    auto y = static_cast<int>(static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam))));
    switch (message) {
    case WM_DESTROY:
        dialog->OnDestroy(window);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint {};
        // BeginPaint and EndPaint validate the window even if OnPaint draws nothing; otherwise
        // WM_PAINT would keep coming.
        HDC dc = BeginPaint(window, &paint);
        dialog->OnPaint(window, dc);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_SETCURSOR:
        return dialog->OnSetCursor(reinterpret_cast<HWND>(wParam), LOWORD(static_cast<uintptr_t>(lParam)),
            HIWORD(static_cast<uintptr_t>(lParam)));
    case WM_DRAWITEM:
        dialog->OnDrawItem(window, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return 0;
    case WM_HELP:
        return dialog->OnHelp(window, reinterpret_cast<const HELPINFO*>(lParam));
    case WM_CONTEXTMENU:
        dialog->OnContextMenu(window, reinterpret_cast<HWND>(wParam), x, y);
        return 0;
    case WM_COMMAND:
        dialog->OnCommand(window, LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        return 0;
    case WM_MOUSEMOVE:
        dialog->OnMouseMove(wParam, x, y);
        return 0;
    case WM_LBUTTONDOWN:
        dialog->OnLButtonDown(wParam, x, y);
        return 0;
    case WM_RBUTTONDOWN:
        dialog->OnRButtonDown(wParam, x, y);
        return 0;
    default:
        // The colour messages have consecutive numbers, and their brush is returned directly as
        // the procedure's result.
        if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
            return reinterpret_cast<INT_PTR>(
                dialog->OnCtlColor(window, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), message));
        return 0;
    }
}
