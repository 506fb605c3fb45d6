/*
 * Builds dialogs from templates, runs them modally and offers the dialog item functions on top of
 * the window model. The DialogBox functions parse a template, create the dialog and its controls,
 * and run a loop that serves messages first and test script steps when the queue is empty.
 * EndDialog only marks the dialog as ended; the loop notices the mark, and runModal then reads the
 * result and destroys the window. Message boxes take no loop: they answer at once from the script
 * or with a default.
 */
#include "platform/ui/UiTest.h"
#include "platform/ui/WindowModel.h"

#include "platform/resources/Resources.h"
#include "platform/resources/Templates.h"
#include "platform/text/TextConversion.h"

#include <algorithm>
#include <cstring>

namespace kv::ui {
namespace {

using kv::platform::ansiToUtf16;
using kv::platform::DialogTemplate;
using kv::platform::utf16ToAnsi;

// Dialog base units: one horizontal unit is a quarter of 6 pixels, one
// vertical unit an eighth of 13 pixels.
constexpr int kBaseX = 6;
constexpr int kBaseY = 13;
// An in-memory template is read up to this many bytes; it must be complete.
constexpr size_t kIndirectLimit = 1 << 20;

// MulDiv rounds to the nearest pixel: 50 units across are 75 pixels, and 14 units down are 22.75,
// so 23.
int unitsX(int du) { return MulDiv(du, kBaseX, 4); }
int unitsY(int du) { return MulDiv(du, kBaseY, 8); }

}  // namespace

int dialogUnitsX(int du) { return unitsX(du); }
int dialogUnitsY(int du) { return unitsY(du); }

namespace {

// The modal loops running on this thread, innermost last.
thread_local std::vector<HWND> t_modal;

}  // namespace

// Creates the dialog hidden, then sets its procedure, font and controls, and sends WM_INITDIALOG
// last, so that the procedure finds every control in place. Returns null if any window cannot be
// created.
HWND createDialog(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param)
{
    // Held back until WM_INITDIALOG has run; the template's own flag is looked at again at the
    // end.
    DWORD style = t.style & ~WS_VISIBLE;
    bool child = style & WS_CHILD;
    int cx = unitsX(t.cx), cy = unitsY(t.cy);
    // The template gives the client size, so a captioned dialog grows by its frame and caption.
    // WS_CAPTION consists of two bits, hence the comparison with the whole mask.
    if (!child && (style & WS_CAPTION) == WS_CAPTION) {
        cx += 2 * kFrame;
        cy += 2 * kFrame + kCaption;
    }
    HWND dialog = CreateWindowExW(t.exStyle, u"#32770", t.caption.c_str(), style, unitsX(t.x), unitsY(t.y), cx, cy,
        child ? parent : nullptr, nullptr, instance, nullptr);
    if (!dialog) return nullptr;
    {
        std::lock_guard guard(modelLock());
        Window* w = find(dialog);
        // Messages sent while the window was being created have already passed; the caller's
        // procedure gets those from here on.
        w->dialogProc = proc;
        // A dialog that is not a child has an owner and no parent, which keeps it out of the
        // owner's child list and of isDescendant's walk.
        if (!child) w->owner = parent;
    }
    LOGFONTW lf {};
    // A negative height asks for the character height. 8 points at 96 dots per inch give 10.67, so
    // -11; a missing size counts as 8.
    lf.lfHeight = -MulDiv(t.pointSize ? t.pointSize : 8, 96, 72);
    lf.lfWeight = FW_NORMAL;
    // One place stays free for the ending zero, which the cleared structure already holds.
    std::copy_n(t.fontFace.begin(), std::min<size_t>(t.fontFace.size(), LF_FACESIZE - 1), lf.lfFaceName);
    HFONT font = CreateFontIndirectW(&lf);
    SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    for (const auto& c : t.controls) {
        HWND control = CreateWindowExW(c.exStyle, c.className.c_str(), c.text.c_str(), c.style | WS_CHILD, unitsX(c.x),
            unitsY(c.y), unitsX(c.cx), unitsY(c.cy), dialog, reinterpret_cast<HMENU>(static_cast<uintptr_t>(c.id)),
            instance, nullptr);
        // A dialog with a missing control is not delivered; the half-built one is destroyed.
        if (!control) {
            DestroyWindow(dialog);
            return nullptr;
        }
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    }
    // The first child that is a tab stop and not disabled is offered to WM_INITDIALOG as the focus
    // window.
    HWND first = nullptr;
    {
        std::lock_guard guard(modelLock());
        for (HWND c : find(dialog)->children)
            if ((find(c)->style & (WS_TABSTOP | WS_DISABLED)) == WS_TABSTOP) {
                first = c;
                break;
            }
    }
    // A nonzero answer accepts that focus; 0 means the procedure chose its own, which must not be
    // overwritten.
    if (SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && first) SetFocus(first);
    if (t.style & WS_VISIBLE) ShowWindow(dialog, SW_SHOW);
    return dialog;
}

namespace {

std::optional<DialogTemplate> templateFromResource(HINSTANCE instance, HRSRC resource)
{
    if (!resource) return std::nullopt;
    HGLOBAL data = LoadResource(static_cast<HMODULE>(instance), resource);
    return kv::platform::parseDialogTemplate(
        LockResource(data), SizeofResource(static_cast<HMODULE>(instance), resource));
}

std::optional<DialogTemplate> templateInMemory(const void* data)
{
    if (!data) return std::nullopt;
    // The parser stops at the template's end; the limit only bounds a damaged one.
    return kv::platform::parseDialogTemplate(data, kIndirectLimit);
}

}  // namespace

// With inMemory, name is the template itself; otherwise it is a resource name, read as wide or
// narrow text.
std::optional<DialogTemplate> dialogTemplate(HINSTANCE instance, const void* name, bool wide, bool inMemory)
{
    if (inMemory) return templateInMemory(name);
    auto module = static_cast<HMODULE>(instance);
    return templateFromResource(instance,
        wide ? FindResourceW(module, static_cast<LPCWSTR>(name), RT_DIALOG)
             : FindResourceA(module, static_cast<LPCSTR>(name), RT_DIALOG));
}

namespace {

// Returns the value given to EndDialog, or -1 if the template is missing, creation fails, or the
// loop stops without the dialog having been ended.
INT_PTR runModal(HINSTANCE instance, const std::optional<DialogTemplate>& t, HWND owner, DLGPROC proc, LPARAM param)
{
    if (!t) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return -1;
    }
    HWND dialog = createDialog(instance, *t, owner, proc, param);
    if (!dialog) return -1;
    // Only an owner that was enabled is disabled and later enabled again, so a nested dialog does
    // not wake a window that something else had disabled.
    bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (ownerWasEnabled) EnableWindow(owner, FALSE);
    // The procedure may already have called EndDialog during WM_INITDIALOG; then no loop is run.
    if (!modalEnded(dialog)) {
        ShowWindow(dialog, SW_SHOW);
        recordShown(dialog);
        runModalLoop(dialog);
    }
    INT_PTR result = -1;
    {
        std::lock_guard guard(modelLock());
        // Read before the window is destroyed, since the result lives in it.
        if (Window* w = find(dialog)) result = w->ended ? w->result : -1;
    }
    // Enabled before the dialog goes away, so that the owner can take the activation back.
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    if (IsWindow(dialog)) DestroyWindow(dialog);
    return result;
}

// The first button of a message box answers it when the script gives none.
int defaultAnswer(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO:
        return IDYES;
    case MB_RETRYCANCEL:
        return IDRETRY;
    default:
        return IDOK;
    }
}

int messageBox(const std::u16string& text, const std::u16string& caption, UINT type)
{
    int answer = nextMessageBoxAnswer();
    // A negative value from the script means that it has no answer.
    if (answer < 0) answer = defaultAnswer(type);
    journal("messagebox",
        "\"" + kv::platform::utf16ToUtf8(caption) + "\" " + kv::platform::utf16ToUtf8(text) + " [type " +
            std::to_string(type) + ", answer " + std::to_string(answer) + "]");
    return answer;
}

bool isDescendant(HWND ancestor, HWND hwnd)
{
    std::lock_guard guard(modelLock());
    // The window itself counts as its own descendant. Only parents are followed, not owners.
    for (Window* w = find(hwnd); w; w = find(w->parent))
        if (handleOf(w->value) == ancestor) return true;
    return false;
}

}  // namespace

LRESULT dialogProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    DLGPROC proc = nullptr;
    {
        // The lock covers only the lookup; the procedure runs without it, because it may send
        // messages or open another dialog.
        std::lock_guard guard(modelLock());
        if (Window* w = find(hwnd)) proc = w->dialogProc;
    }
    if (proc) {
        INT_PTR handled = proc(hwnd, msg, wParam, lParam);
        // For these the return value is itself the answer, a focus decision or a brush. For
        // others, nonzero only says "handled" and the real answer is in DWLP_MSGRESULT.
        if (msg == WM_INITDIALOG || msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLORMSGBOX) return handled;
        if (handled) {
            std::lock_guard guard(modelLock());
            // Looked up again, as the procedure may have destroyed the window.
            Window* w = find(hwnd);
            return w ? w->dialogWords[DWLP_MSGRESULT] : 0;
        }
    }
    switch (msg) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_CLOSE:
        // Closing is turned into a press of the cancel button; whether the dialog ends is up to
        // its procedure.
        SendMessageA(
            hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDCANCEL)));
        return 0;
    case DM_SETDEFID: {
        std::lock_guard guard(modelLock());
        // Key -1 holds the default button's id; the DWLP offsets are not negative, so it cannot
        // clash with them.
        if (Window* w = find(hwnd)) w->dialogWords[-1] = static_cast<LONG_PTR>(wParam);
        return TRUE;
    }
    case DM_GETDEFID: {
        std::lock_guard guard(modelLock());
        Window* w = find(hwnd);
        // Until DM_SETDEFID has been sent the answer is IDOK.
        auto it = w ? w->dialogWords.find(-1) : decltype(w->dialogWords.end()) {};
        return w && it != w->dialogWords.end() ? MAKELPARAM(static_cast<WORD>(it->second), 0x534B)
                                               : MAKELPARAM(IDOK, 0x534B);
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORMSGBOX:
        return 0;
    default:
        return defWindowProc(hwnd, msg, wParam, lParam);
    }
}

// A destroyed window counts as ended, so that the loop cannot wait for it forever.
bool modalEnded(HWND modal)
{
    std::lock_guard guard(modelLock());
    Window* w = find(modal);
    return !w || w->ended;
}

// Serves the queue until it is empty before each script step, so a step meets a dialog that has
// dealt with its earlier messages.
void runModalLoop(HWND modal)
{
    t_modal.push_back(modal);
    while (!modalEnded(modal)) {
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // Posted again for the loop outside this one. The dialog is not marked as ended,
                // so runModal reports -1.
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            // TRUE means that the message was already dealt with; dispatching it again would
            // deliver it twice.
            if (!IsDialogMessageA(modal, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            continue;
        }
        if (runScriptStep(modal)) continue;
        DWORD limit = scriptIdleLimit();
        // Reached with no message and no script step. A finite limit that runs out ends the
        // dialog, so that a test cannot hang; with INFINITE it goes on waiting.
        if (!waitForMessage(limit) && limit != INFINITE) {
            char text[64];
            GetWindowTextA(modal, text, sizeof text);
            journal("script", std::string("no step left for \"") + text + "\"; ended with -1");
            std::lock_guard guard(modelLock());
            if (Window* w = find(modal)) {
                w->ended = true;
                w->result = -1;
            }
        }
    }
    t_modal.pop_back();
}

HWND currentModal() { return t_modal.empty() ? nullptr : t_modal.back(); }

}  // namespace kv::ui

using namespace kv::ui;

HWND kv::ui::modalWindow() { return currentModal(); }

HWND CreateDialogParamA(
    HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam)
{
    auto t = templateFromResource(hInstance, FindResourceA(static_cast<HMODULE>(hInstance), lpTemplateName, RT_DIALOG));
    return t ? createDialog(hInstance, *t, hWndParent, lpDialogFunc, dwInitParam) : nullptr;
}

HWND CreateDialogParamW(
    HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam)
{
    auto t = templateFromResource(hInstance, FindResourceW(static_cast<HMODULE>(hInstance), lpTemplateName, RT_DIALOG));
    return t ? createDialog(hInstance, *t, hWndParent, lpDialogFunc, dwInitParam) : nullptr;
}

HWND CreateDialogIndirectParamA(
    HINSTANCE hInstance, const void* lpTemplate, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParamTemplate)
{
    auto t = templateInMemory(lpTemplate);
    return t ? createDialog(hInstance, *t, hWndParent, lpDialogFunc, dwInitParamTemplate) : nullptr;
}

INT_PTR DialogBoxParamA(
    HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam)
{
    auto t = templateFromResource(hInstance, FindResourceA(static_cast<HMODULE>(hInstance), lpTemplateName, RT_DIALOG));
    return runModal(hInstance, t, hWndParent, lpDialogFunc, dwInitParam);
}

INT_PTR DialogBoxParamW(
    HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam)
{
    auto t = templateFromResource(hInstance, FindResourceW(static_cast<HMODULE>(hInstance), lpTemplateName, RT_DIALOG));
    return runModal(hInstance, t, hWndParent, lpDialogFunc, dwInitParam);
}

INT_PTR DialogBoxIndirectParamA(
    HINSTANCE hInstance, const void* hDialogTemplate, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam)
{
    return runModal(hInstance, templateInMemory(hDialogTemplate), hWndParent, lpDialogFunc, dwInitParam);
}

// Can be called from inside the dialog's own procedure, as the window is only marked and hidden
// here. Windows that are not dialogs are refused.
BOOL EndDialog(HWND hDlg, INT_PTR nResult)
{
    {
        std::lock_guard guard(modelLock());
        Window* w = find(hDlg);
        if (!w || !w->isDialog) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        w->ended = true;
        w->result = nResult;
    }
    journal("ended", std::to_string(nResult));
    ShowWindow(hDlg, SW_HIDE);
    return TRUE;
}

// Enter presses the default button, Escape the cancel button; every other
// message of the dialog's windows is dispatched here.
BOOL IsDialogMessageA(HWND hDlg, LPMSG lpMsg)
{
    // FALSE leaves the message to the caller's own dispatch; this covers windows outside the
    // dialog.
    if (!lpMsg || !hDlg || !isDescendant(hDlg, lpMsg->hwnd)) return FALSE;
    if (lpMsg->message == WM_KEYDOWN && (lpMsg->wParam == VK_RETURN || lpMsg->wParam == VK_ESCAPE)) {
        // The low word of the DM_GETDEFID answer is the id; the high word must be dropped.
        int id = lpMsg->wParam == VK_ESCAPE ? IDCANCEL
                                            : LOWORD(static_cast<uintptr_t>(SendMessageA(hDlg, DM_GETDEFID, 0, 0)));
        // Sent even if no control has this id; lParam is then null.
        SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
            reinterpret_cast<LPARAM>(GetDlgItem(hDlg, id)));
        return TRUE;
    }
    DispatchMessageA(lpMsg);
    return TRUE;
}

HWND GetDlgItem(HWND hDlg, int nIDDlgItem)
{
    std::lock_guard guard(modelLock());
    Window* w = find(hDlg);
    if (!w) return nullptr;
    // Looks at direct children only; with duplicate ids the first one wins.
    for (HWND c : w->children)
        if (find(c)->id == nIDDlgItem) return c;
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd)
{
    std::lock_guard guard(modelLock());
    Window* w = find(hWnd);
    return w ? static_cast<int>(w->id) : 0;
}

LRESULT SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? SendMessageA(item, Msg, wParam, lParam) : 0;
}

BOOL SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString)
{
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? SetWindowTextA(item, lpString) : FALSE;
}

BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString)
{
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? SetWindowTextW(item, lpString) : FALSE;
}

UINT GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax)
{
    return static_cast<UINT>(GetWindowTextA(GetDlgItem(hDlg, nIDDlgItem), lpString, cchMax));
}

UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax)
{
    return static_cast<UINT>(GetWindowTextW(GetDlgItem(hDlg, nIDDlgItem), lpString, cchMax));
}

BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned)
{
    // The same bits print differently: 0xFFFFFFFF is "-1" when signed and "4294967295" when not.
    std::string text = bSigned ? std::to_string(static_cast<int>(uValue)) : std::to_string(uValue);
    return SetDlgItemTextA(hDlg, nIDDlgItem, text.c_str());
}

// Accepts spaces on both sides and, if signed, one minus; anything else fails. Signed " -12 "
// gives 4294967284, the bits of -12.
UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned)
{
    char text[64];
    GetDlgItemTextA(hDlg, nIDDlgItem, text, sizeof text);
    const char* p = text;
    while (*p == ' ')
        ++p;
    bool negative = bSigned && *p == '-';
    if (negative) ++p;
    long long value = 0;
    bool digits = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        digits = true;
        // Stops before the 64-bit value can overflow, however many digits follow. p still points
        // at a digit, so the end test fails as well.
        if (value > 0xFFFFFFFFll) break;
    }
    while (*p == ' ')
        ++p;
    // The negative side reaches one further: -2147483648 is valid, 2147483648 only when unsigned.
    bool ok =
        digits && *p == 0 && (bSigned ? value <= (negative ? 0x80000000ll : 0x7FFFFFFFll) : value <= 0xFFFFFFFFll);
    if (lpTranslated) *lpTranslated = ok ? TRUE : FALSE;
    // A failure and a real 0 look alike; lpTranslated tells them apart.
    if (!ok) return 0;
    return static_cast<UINT>(negative ? -value : value);
}

BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck)
{
    HWND item = GetDlgItem(hDlg, nIDButton);
    if (!item) return FALSE;
    SendMessageA(item, BM_SETCHECK, uCheck, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int nIDButton)
{
    HWND item = GetDlgItem(hDlg, nIDButton);
    return item ? static_cast<UINT>(SendMessageA(item, BM_GETCHECK, 0, 0)) : 0;
}

// Both ends of the id range are included and missing ids are skipped. Unlike a click, this goes by
// ids and not by WS_GROUP.
BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton)
{
    if (!IsWindow(hDlg)) return FALSE;
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
        if (HWND item = GetDlgItem(hDlg, id))
            SendMessageA(item, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

// Each edge is rounded on its own, so a width can differ from unitsX of that width: edges 1 and 2
// become 2 and 3, one pixel apart, while unitsX(1) is 2.
BOOL MapDialogRect(HWND hDlg, LPRECT lpRect)
{
    if (!lpRect || !IsWindow(hDlg)) return FALSE;
    *lpRect = {unitsX(lpRect->left), unitsY(lpRect->top), unitsX(lpRect->right), unitsY(lpRect->bottom)};
    return TRUE;
}

// The owner is ignored, so it is not disabled. A null caption becomes "Error", an empty one stays
// empty.
int MessageBoxA(HWND, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    return messageBox(ansiToUtf16(lpText ? lpText : ""), ansiToUtf16(lpCaption ? lpCaption : "Error"), uType);
}

int MessageBoxW(HWND, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType)
{
    return messageBox(lpText ? lpText : u"", lpCaption ? lpCaption : u"Error", uType);
}
