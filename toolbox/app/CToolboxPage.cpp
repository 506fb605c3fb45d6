/*
 * Turns the dialog messages of one property sheet page into calls of virtual operations.
 * MakePageRecord puts the object's address into the page record, PageDialogProc moves it to the
 * window's DWLP_USER slot at WM_INITDIALOG, and OnMessage dispatches what arrives from then on.
 * OnInitDialog keeps the window and fills the printer box, so the box methods and the web link
 * need it to have run; OnDestroy clears that state. Box and app are tied by the printer list index
 * in each item's data, through which OnSetActive shows the app's current printer.
 */
#include "toolbox/app/CToolboxPage.h"

#include "platform/kvcommon/CSDraw.h"
#include "platform/kvcommon/CSList.h"
#include "platform/resources/Resources.h"
#include "platform/shell/ShellApi.h"
#include "toolbox/app/CAlertSettingsDialog.h"
#include "toolbox/app/CPortSettingsDialog.h"
#include "toolbox/app/CPortWarningDialog.h"
#include "toolbox/app/CToolboxApp.h"
#include "toolbox/app/CToolboxDialog.h"
#include "toolbox/app/CToolboxResources.h"
#include "toolbox/app/Hyperlink.h"
#include "toolbox/app/ResourceLookups.h"
#include "toolbox/app/ToolboxStrings.h"
#include "toolbox/app/TransparentBitmaps.h"
#include "toolbox/bus/BusRecords.h"
#include "toolbox/services/CToolboxCap.h"
#include "toolbox/services/CapabilityFunctions.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint32_t kPageSettingsKey = 0xFFFFFFFFu;  // key -1: the pages' own settings
constexpr uint32_t kLogoDialogs = 0x1000;
constexpr uint32_t kMaxListed = 255;
// Compared for equality: the bits make 1 | 4 | 8 = 13, so a click with the right button also down
// (15) does not count.
constexpr WPARAM kLogoKeys = MK_LBUTTON | MK_SHIFT | MK_CONTROL;

// Ctrl+Shift and a click on the logo open the port settings: the warning,
// then the settings, then the notice, each only after OK on the one before.
LRESULT LogoClickProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The procedure the logo had before OnInitDialog replaced it; messages not used here must go
    // on to it, or the control would lose the behaviour of its class.
    auto old = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (message == WM_LBUTTONDOWN && wParam == kLogoKeys) {
        HWND page = GetParent(window);
        CPortWarningDialog warning(page);
        if (warning.ShowModal() != IDOK) return 0;
        CPortSettingsDialog settings(page);
        if (settings.ShowModal() != IDOK) return 0;
        CToolboxDialog notice(nullptr, CAlertSettingsDialog::kBidirectionalNotice, page);
        notice.ShowModal();
        return 0;
    }
    return old ? CallWindowProcA(old, window, message, wParam, lParam)
               : DefWindowProcA(window, message, wParam, lParam);
}

// The sheet reads its answer from DWLP_MSGRESULT, and only when the dialog procedure returns
// non-zero. That is why the apply and activation cases of OnMessage return 1 after setting it.
void answer(HWND window, LRESULT result) { SetWindowLongPtrA(window, DWLP_MSGRESULT, result); }

}  // namespace

CToolboxPage::CToolboxPage(int pageIndex, int templateId, int titleId, HMODULE module, uint32_t helpMapId)
    : m_pageIndex(pageIndex), m_templateId(templateId), m_titleId(titleId), m_module(module)
{
    m_helpMap.Load(module, helpMapId);
}

CToolboxPage::~CToolboxPage() = default;

// The results of OnCommand, OnMouseMove and OnLButtonDown are dropped and answered as 0. Those of
// OnSetCursor, OnDrawItem, OnSysCommand and OnTrainingCard go back to the dialog manager, so an
// override of these must return non-zero to stop the default handling.
INT_PTR CToolboxPage::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(window, wParam, lParam);
    case WM_SETCURSOR:
        return OnSetCursor(window, wParam, lParam);
    case WM_DRAWITEM:
        return OnDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_COMMAND:
        OnCommand(window, wParam, lParam);
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(window, wParam, lParam);
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(window, wParam, lParam);
        return 0;
    case WM_SYSCOMMAND:
        return OnSysCommand(window, wParam, lParam);
    case WM_TCARD:
        return OnTrainingCard(window, wParam, lParam);
    case WM_HELP: {
        auto* info = reinterpret_cast<const HELPINFO*>(lParam);
        if (info && info->iContextType == HELPINFO_WINDOW)
            ShowControlHelp(m_helpMap, static_cast<HWND>(info->hItemHandle), info->iCtrlId, HELP_WM_HELP);
        return 0;
    }
    case WM_CONTEXTMENU: {
        HWND clicked = reinterpret_cast<HWND>(wParam);
        int id = GetDlgCtrlID(clicked);
        // A right click on a disabled control arrives with its parent as the clicked window, so an
        // id of 0 leads to a second search by position; ChildWindowFromPoint also finds disabled
        // children.
        if (id == 0) {
            // The halves are signed screen coordinates: on a monitor left of the main one a low
            // word of 0xFFF6 means -10, not 65526.
            POINT at {static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))),
                static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)))};
            ScreenToClient(window, &at);
            clicked = ChildWindowFromPoint(window, at);
            id = clicked && clicked != window ? GetDlgCtrlID(clicked) : 0;
        }
        if (id) ShowControlHelp(m_helpMap, clicked, id, HELP_CONTEXTMENU);
        return 0;
    }
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header) return 1;
        switch (header->code) {
        case PSN_QUERYCANCEL:
            // Cancel or the sheet's close button ends the whole toolbox.
            if (CToolboxApp* app = CToolboxApp::Instance()) SendMessageA(app->MainWindow(), WM_CLOSE, 0, 0);
            answer(window, 0);
            return 0;
        case PSN_HELP:
            OnHelp();
            return 1;
        case PSN_APPLY:
            // OK only hides the sheet.
            answer(window, PSNRET_INVALID_NOCHANGEPAGE);
            ShowWindow(::GetParent(window), SW_HIDE);
            return 1;
        case PSN_KILLACTIVE:
            OnKillActive(window);
            return 1;
        case PSN_SETACTIVE:
            OnSetActive(window);
            return 1;
        default:
            return 1;
        }
    }
    default:
        return 0;
    }
}

// Stops at the app's count, at a null entry or after index 254; the limit is on printers looked
// at, not on items added. With printers 0, 1 and 2 and 1 not listed, an unsorted box gets two
// items carrying 0 and 2, so a selection of 2 selects the item at position 1. Items are added to
// what the box already holds, so a second filling must go through RefillPrinterList.
void CToolboxPage::FillPrinterList(int selection)
{
    CToolboxApp* app = CToolboxApp::Instance();
    if (!app || !m_window) return;
    HWND box = GetDlgItem(m_window, kPrinterList);
    for (uint32_t index = 0; index < app->PrinterCount() && index < kMaxListed; ++index) {
        PrinterPortInfo* entry = app->Printer(index);
        if (!entry) break;
        if (!app->IsPrinterListed(index)) continue;
        std::string text = std::string(entry->FriendlyName) + " on " + entry->PortName;
        LRESULT at = SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        // CB_ERR and CB_ERRSPACE are both negative and give no item to attach the index to.
        if (at < 0) continue;
        SendMessageA(box, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(index));
        // CToolboxResources::ShowSheet reads this mark when it decides whether the status page
        // stays.
        app->SetAnyPrinterListed();
    }
    if (!SelectPrinterItem(selection)) SendMessageA(box, CB_SETCURSEL, 0, 0);
}

void CToolboxPage::RefillPrinterList(int selection)
{
    // The choice must be read before CB_RESETCONTENT drops the items and their data. With printer
    // 4 selected, a call with 0 selects 4 again; with nothing selected, -1 becomes 0.
    if (selection == 0) selection = std::max(SelectedPrinter(), 0);
    SendDlgItemMessageA(m_window, kPrinterList, CB_RESETCONTENT, 0, 0);
    FillPrinterList(selection);
}

void CToolboxPage::OnHelp() { }

INT_PTR CToolboxPage::OnInitDialog(HWND window, WPARAM, LPARAM)
{
    HWND sheet = ::GetParent(window);
    char text[64];
    if (HWND ok = GetDlgItem(sheet, IDOK)) {
        LoadStringA(m_module, toolbox_strings::kHide, text, sizeof text);
        SetWindowTextA(ok, text);
    }
    if (HWND cancel = GetDlgItem(sheet, IDCANCEL)) {
        LoadStringA(m_module, toolbox_strings::kClose, text, sizeof text);
        SetWindowTextA(cancel, text);
    }
    // FillPrinterList returns at once while m_window is null, so the window is kept before the
    // call.
    m_window = window;
    m_initialised = 1;
    FillPrinterList(0);
    if (LookupResourcePair(m_module, kPairTable, kPageSettingsKey) & kLogoDialogs) {
        if (HWND logo = GetDlgItem(window, kLogo)) {
            // The old procedure goes into the control's user data, where LogoClickProc looks for
            // it on each message.
            LONG_PTR old = SetWindowLongPtrA(logo, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LogoClickProc));
            SetWindowLongPtrA(logo, GWLP_USERDATA, old);
        }
    }
    return 1;
}

// Gives 1 for the two pictures drawn here even when the app has no bitmap for them, and 0 for
// other controls, so an override can call this first and draw its own items on 0.
int CToolboxPage::OnDrawItem(const DRAWITEMSTRUCT* item)
{
    CToolboxApp* app = CToolboxApp::Instance();
    if (!item || !app) return 0;
    if (item->CtlID == kPrinterPicture) {
        if (HBITMAP picture = app->PrinterPicture()) {
            SetBkColor(item->hDC, GetSysColor(COLOR_BTNFACE));
            if (HBITMAP transparent = CSMakeTransparentBitmap(picture, item->hDC)) {
                CSDrawBitmap(transparent, item);
                // Only the copy made for this drawing is deleted; the app's picture is needed
                // again at the next one.
                DeleteObject(transparent);
            }
        }
        return 1;
    }
    if (item->CtlID == kLogo) {
        if (HBITMAP logo = app->Logo()) {
            ReplaceBitmapColour(logo, item->hDC, kLogoKeyColour);
            BITMAP info {};
            // The logo is copied at its own size, not scaled to the item's rectangle, so its width
            // and height are asked for.
            GetObjectA(logo, sizeof info, &info);
            HDC source = CreateCompatibleDC(item->hDC);
            HGDIOBJ old = SelectObject(source, logo);
            BitBlt(item->hDC, item->rcItem.left, item->rcItem.top, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
            // A bitmap can be selected into only one DC at a time, so the logo is taken out before
            // the DC is deleted.
            SelectObject(source, old);
            DeleteDC(source);
        }
        return 1;
    }
    return 0;
}

int CToolboxPage::OnCommand(HWND, WPARAM, LPARAM) { return 0; }
int CToolboxPage::OnLButtonDown(HWND, WPARAM, LPARAM) { return 0; }
int CToolboxPage::OnMouseMove(HWND, WPARAM, LPARAM) { return 0; }
int CToolboxPage::OnSetCursor(HWND, WPARAM, LPARAM) { return 0; }

int CToolboxPage::OnSysCommand(HWND window, WPARAM command, LPARAM)
{
    // The system uses the low four bits of the command itself: 0xF023 & 0xFFF0 = 0xF020, which is
    // SC_MINIMIZE.
    if ((command & 0xFFF0) != SC_MINIMIZE) return 0;
    ShowWindow(::GetParent(window), SW_HIDE);
    return 1;
}

int CToolboxPage::OnTrainingCard(HWND, WPARAM, LPARAM) { return 0; }

// Each page has a printer box of its own, so the box is brought to the app's current printer when
// the page comes to the front. CB_SETCURSEL sends no CBN_SELCHANGE; an override that shows more
// than the box must refresh that itself.
int CToolboxPage::OnSetActive(HWND window)
{
    m_active = 1;
    answer(window, 0);
    if (CToolboxApp* app = CToolboxApp::Instance()) SelectPrinterItem(app->CurrentPrinter());
    return 0;
}

// An answer of 0 lets the page lose the activation.
int CToolboxPage::OnKillActive(HWND window)
{
    m_active = 0;
    answer(window, 0);
    return 0;
}

// The object outlives its window, as CToolboxResources holds it. With a null window
// FillPrinterList does nothing and SelectedPrinter gives -1.
void CToolboxPage::OnDestroy()
{
    m_window = nullptr;
    m_initialised = 0;
    m_active = 0;
}

void CToolboxPage::MakeWebSiteLink()
{
    constexpr int kWebLink = 1690, kLinkCursor = 2645;
    // A COLORREF holds blue in its high byte and red in its low one, so the link is blue and its
    // highlight red.
    constexpr COLORREF kLinkColour = 0xFF0000, kLinkHighlight = 0x0000FF;
    CToolboxApp* app = CToolboxApp::Instance();
    PrinterPortInfo* first = app ? app->Printer(0) : nullptr;
    char address[50] = {};
    if (first) GetStrDataFromSPC(first->RealName, eCapItem_WebHost, address, sizeof address);
    // The link opens its own text, the maker's web site.
    MakeHyperlink(m_window, kWebLink, kLinkCursor, address, TRUE, kLinkColour, kLinkHighlight, nullptr);
}

// LoadCursorA gives a shared cursor, so repeated calls leave nothing to destroy.
void CToolboxPage::SetHandCursor() const
{
    constexpr int kHandCursor = 2645;
    SetCursor(LoadCursorA(m_module, MAKEINTRESOURCEA(kHandCursor)));
}

// The record carries the object's bare address, so the page must live as long as its window.
// PSP_HASHELP enables the sheet's Help button, whose press comes back as PSN_HELP.
void CToolboxPage::MakePageRecord(PROPSHEETPAGEA& record)
{
    record = PROPSHEETPAGEA {};
    record.dwSize = sizeof record;
    record.dwFlags = PSP_USETITLE | PSP_HASHELP;
    record.hInstance = m_module;
    record.pszTemplate = MAKEINTRESOURCEA(static_cast<WORD>(m_templateId));
    record.pszTitle = MAKEINTRESOURCEA(static_cast<WORD>(m_titleId));
    record.pfnDlgProc = PageDialogProc;
    record.lParam = reinterpret_cast<LPARAM>(this);
}

int CToolboxPage::SelectedPrinter() const
{
    HWND box = GetDlgItem(m_window, kPrinterList);
    LRESULT at = box ? SendMessageA(box, CB_GETCURSEL, 0, 0) : CB_ERR;
    if (at < 0) return -1;
    return static_cast<int>(SendMessageA(box, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
}

bool CToolboxPage::SelectPrinterItem(int printerIndex)
{
    HWND box = GetDlgItem(m_window, kPrinterList);
    // CB_GETITEMDATA answers -1 on failure, which a printer index of -1 would match.
    if (!box || printerIndex < 0) return false;
    LRESULT count = SendMessageA(box, CB_GETCOUNT, 0, 0);
    for (LRESULT at = 0; at < count; ++at) {
        if (SendMessageA(box, CB_GETITEMDATA, static_cast<WPARAM>(at), 0) == printerIndex) {
            SendMessageA(box, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
            return true;
        }
    }
    return false;
}

// Messages sent before WM_INITDIALOG, such as WM_SETFONT, find no page in DWLP_USER and get 0, the
// default handling.
INT_PTR PageDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* record = reinterpret_cast<const PROPSHEETPAGEA*>(lParam);
        auto* page = record ? reinterpret_cast<CToolboxPage*>(record->lParam) : nullptr;
        SetWindowLongPtrA(window, DWLP_USER, reinterpret_cast<LONG_PTR>(page));
        return page ? page->OnMessage(window, message, wParam, lParam) : 0;
    }
    auto* page = reinterpret_cast<CToolboxPage*>(GetWindowLongPtrA(window, DWLP_USER));
    return page ? page->OnMessage(window, message, wParam, lParam) : 0;
}

// Compares in screen coordinates, as GetWindowRect gives them. PtInRect leaves out the right and
// bottom edges: a control from x 100 to 150 is hit at 149 but not at 150.
int HitControl(int controlId, HWND dialog, WPARAM, LPARAM position)
{
    HWND control = GetDlgItem(dialog, controlId);
    if (!control || !IsWindowEnabled(control)) return 0;
    POINT at {static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(position))),
        static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(position)))};
    ClientToScreen(dialog, &at);
    RECT area {};
    GetWindowRect(control, &area);
    return PtInRect(&area, at) ? 1 : 0;
}
