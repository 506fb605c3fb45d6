/*
 * Shows the stored retailer of ink ordering and passes the user on to the shop. OnInitDialog has
 * BuildRetailerLines create a static control for each stored text it finds, then opens the shop at
 * once when no line was made or the show-store value is zero. Otherwise the shop opens from the OK
 * button or from a click inside the address line's rectangle, which OverAddress tests for the
 * click and for the hand cursor alike. The fonts belong to the dialog object: the controls and
 * OnDrawItem use them until the destructor deletes them.
 */
#include "toolbox/app/CStoreDialog.h"

#include "platform/kvcommon/PerCIS.h"
#include "platform/resources/Resources.h"
#include "toolbox/app/ToolboxStrings.h"

#include <cstring>

namespace {

constexpr int kFirstLineGap = 20;
constexpr int kLineGap = 10;
constexpr int kIntroGap = 10;
constexpr int kHeadingLeftGap = 10;
constexpr int kHeadingTopGap = 2;
constexpr int kHeadingRightGap = 20;

RECT childRect(HWND dialog, HWND child)
{
    RECT r {};
    GetWindowRect(child, &r);
    // A RECT is laid out as two POINTs, so both corners are converted in one call; the null source
    // stands for the screen coordinates that GetWindowRect returns.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

CStoreDialog::CStoreDialog(HWND parent, HMODULE module) : CToolboxDialog(module, kTemplate, parent) { }

CStoreDialog::~CStoreDialog()
{
    for (HFONT font : m_lineFonts)
        if (font) DeleteObject(font);
}

int CStoreDialog::BuildRetailerLines()
{
    HWND anchor = GetDlgItem(m_window, kAnchor);
    RECT anchorRect = anchor ? childRect(m_window, anchor) : RECT {};
    if (HWND intro = GetDlgItem(m_window, kIntro)) {
        RECT r = childRect(m_window, intro);
        MoveWindow(intro, r.left, anchorRect.bottom + kIntroGap, r.right - r.left, r.bottom - r.top, TRUE);
    }
    LONG error = 0;
    PerToolbox store(&error);
    // No store means no lines, and OnInitDialog answers a count of 0 by opening the shop.
    if (error) return 0;
    RECT client {};
    GetClientRect(m_window, &client);
    LONG weight = DialogFontWeight(m_window);
    HDC dc = GetDC(m_window);
    int top = anchorRect.bottom + kFirstLineGap;
    int lines = 0;
    const struct {
        const char* key;
        int points;
        bool address;
    } kinds[] = {
        {"DisplayName", kNamePoints, false}, {"DisplayNumber", kLinePoints, false}, {"DisplayURL", kLinePoints, true}};
    for (size_t i = 0; i < std::size(kinds); ++i) {
        char value[kStoredTextSize] = {};
        if (!store.RetrieveStr(kinds[i].key, value, sizeof value) || !*value) continue;
        // The font slot follows the kind of text, not the line's position, so a missing number
        // still leaves the address in slot 2.
        if (!m_lineFonts[i]) m_lineFonts[i] = DialogFontAt(m_window, dc, kinds[i].points, weight, kinds[i].address);
        HGDIOBJ old = SelectObject(dc, m_lineFonts[i]);
        SIZE size {};
        GetTextExtentPoint32A(dc, value, static_cast<int>(std::strlen(value)), &size);
        SelectObject(dc, old);
        DWORD style = WS_CHILD | WS_VISIBLE | (kinds[i].address ? SS_OWNERDRAW : SS_CENTER);
        // The text's measured width centres the control: 120 pixels in a client area 300 wide
        // start at x = 90.
        HWND line =
            CreateWindowExA(0, "Static", value, style, (client.right - size.cx) / 2, top, size.cx, size.cy, m_window,
                reinterpret_cast<HMENU>(static_cast<intptr_t>(kinds[i].address ? kAddressLine : 0)), nullptr, nullptr);
        if (!line) continue;
        SendMessageA(line, WM_SETFONT, reinterpret_cast<WPARAM>(m_lineFonts[i]), 0);
        // Only a line that was made moves the next one down, so a missing text leaves no gap. With
        // a name 24 pixels high, the next line starts 34 below it.
        top += size.cy + kLineGap;
        ++lines;
    }
    ReleaseDC(m_window, dc);
    return lines;
}

INT_PTR CStoreDialog::OnInitDialog(HWND window, WPARAM, LPARAM)
{
    InitCommon(window);
    int lines = BuildRetailerLines();
    LONG error = 0;
    PerToolbox store(&error);
    WORD showStore = 0;
    if (!error) store.RetrieveOrStoreWord(kShowStoreDialogKey, &showStore);
    if (lines == 0 || showStore == 0) {
        OpenShop(window);
        // EndDialog is meant for modal dialogs; a modeless one has to be destroyed instead.
        if (m_modal)
            EndDialog(window, IDOK);
        else
            DestroyWindow(window);
    }
    return 1;
}

void CStoreDialog::OnDrawItem(HWND window, const DRAWITEMSTRUCT* item)
{
    if (!item || item->CtlID != static_cast<UINT>(kAddressLine)) {
        CToolboxDialog::OnDrawItem(window, item);
        return;
    }
    char text[kStoredTextSize] = {};
    GetWindowTextA(item->hwndItem, text, sizeof text);
    auto font = reinterpret_cast<HFONT>(SendMessageA(item->hwndItem, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(item->hDC, font) : nullptr;
    SetTextColor(item->hDC, kAddressColour);
    SetBkMode(item->hDC, TRANSPARENT);
    RECT area = item->rcItem;
    DrawTextA(item->hDC, text, -1, &area, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (old) SelectObject(item->hDC, old);
}

void CStoreDialog::OnCommand(HWND window, int commandId, HWND control, int notification)
{
    if (commandId == IDOK) OpenShop(window);
    CToolboxDialog::OnCommand(window, commandId, control, notification);
}

void CStoreDialog::OnPaint(HWND window, HDC dc)
{
    HWND anchor = GetDlgItem(window, kAnchor);
    if (!dc || !anchor) return;
    RECT a = childRect(window, anchor), client {};
    GetClientRect(window, &client);
    RECT box {a.right + kHeadingLeftGap, a.top + kHeadingTopGap, client.right - kHeadingRightGap, a.bottom};
    if (box.right <= box.left) return;
    std::string text = LoadModuleString(m_module, kHeading, 256);
    m_headingFit = DrawFittedText(window, dc, text, box, kHeadingPoints, false);
}

bool CStoreDialog::OverAddress(POINT client) const
{
    HWND address = GetDlgItem(m_window, kAddressLine);
    if (!address) return false;
    RECT r = childRect(m_window, address);
    return PtInRect(&r, client);
}

void CStoreDialog::OnLButtonDown(WPARAM, int x, int y)
{
    // A static control without SS_NOTIFY lets mouse clicks through to its parent, so the dialog
    // itself has to test whether the address was hit.
    if (OverAddress({x, y})) OpenShop(m_window);
}

INT_PTR CStoreDialog::OnSetCursor(HWND, int, int)
{
    POINT at {};
    GetCursorPos(&at);
    ScreenToClient(m_window, &at);
    if (!OverAddress(at)) return 0;
    SetCursor(LoadCursorA(m_module, MAKEINTRESOURCEA(kHandCursor)));
    return 1;
}
