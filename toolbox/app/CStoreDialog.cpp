#include "toolbox/app/CStoreDialog.h"

#include "platform/kvcommon/PerCIS.h"
#include "toolbox/app/InkOrdering.h"

#include <cstring>

namespace {

constexpr int kFirstLineGap = 20;
constexpr int kLineGap = 10;
constexpr int kIntroGap = 10;

RECT childRect(HWND dialog, HWND child)
{
    RECT r {};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

CStoreDialog::CStoreDialog(HWND parent, HMODULE module) : CToolboxDialog(module, kTemplate, parent) { }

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
    if (error) return 0;
    RECT client {};
    GetClientRect(m_window, &client);
    int top = anchorRect.bottom + kFirstLineGap;
    int lines = 0;
    for (const char* key : {"DisplayName", "DisplayNumber", "DisplayURL"}) {
        char value[kStoredTextSize] = {};
        if (!store.RetrieveStr(key, value, sizeof value) || !*value) continue;
        bool address = std::strcmp(key, "DisplayURL") == 0;
        HWND line = CreateWindowExA(0, "Static", value, WS_CHILD | WS_VISIBLE | SS_CENTER | (address ? SS_NOTIFY : 0),
            0, top, client.right, 16, m_window,
            reinterpret_cast<HMENU>(static_cast<intptr_t>(address ? kAddressLine : 0)), nullptr, nullptr);
        if (!line) continue;
        if (m_normalFont) SendMessageA(line, WM_SETFONT, reinterpret_cast<WPARAM>(m_normalFont), 0);
        top += 16 + kLineGap;
        ++lines;
    }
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
        if (m_modal)
            EndDialog(window, IDOK);
        else
            DestroyWindow(window);
    }
    return 1;
}

void CStoreDialog::OnCommand(HWND window, int commandId, HWND control, int notification)
{
    if (commandId == IDOK) OpenShop(window);
    CToolboxDialog::OnCommand(window, commandId, control, notification);
}

void CStoreDialog::OnLButtonDown(WPARAM, int x, int y)
{
    HWND address = GetDlgItem(m_window, kAddressLine);
    if (!address) return;
    RECT r = childRect(m_window, address);
    if (PtInRect(&r, POINT {x, y})) OpenShop(m_window);
}
