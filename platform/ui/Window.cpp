/*
 * Keeps this process's windows and window classes in one in-memory model and implements Win32
 * window calls on top of it, from creation and text to focus, geometry, cursors and icons. A
 * window is stored under a 32-bit value that its HWND carries, and find turns the handle back into
 * a pointer, to be used under modelLock. Calls that send messages copy what they need under the
 * lock, release it and then send, because a window procedure may call back into the model or wait
 * for another thread. A per-thread flag, set by WideScope, tells message handlers whether text
 * behind an LPARAM is UTF-16 or ANSI.
 */
#include "platform/ui/WindowModel.h"

#include "platform/dc/DeviceContext.h"
#include "platform/modules/Modules.h"
#include "platform/resources/Resources.h"
#include "platform/text/TextConversion.h"
#include "platform/threads/Thread.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace kv::ui {
namespace {

using kv::platform::ansiToUtf16;
using kv::platform::foldCase;
using kv::platform::utf16ToAnsi;

// Window values are handed out in steps of 4 from kFirstValue; once the next one would pass
// kLastValue, counting starts again at kFirstValue.
constexpr uint32_t kFirstValue = 0x00010010;
constexpr uint32_t kLastValue = 0x7FFFFFF0;

// Shared by the threads of the process and guarded by modelLock. The windows map owns the Window
// objects, so a Window pointer stays good across inserts and dies when DestroyWindow erases the
// entry. Classes are shared pointers because windows hold on to their class too.
struct Model {
    std::map<uint32_t, std::unique_ptr<Window>> windows;
    std::map<std::u16string, std::shared_ptr<WindowClass>> classes;  // by folded name
    uint32_t next = kFirstValue;
    HWND foreground = nullptr;
    std::map<DWORD, HWND> focus;  // per thread
};

Model& model()
{
    static Model* m = new Model;  // reached from thread exits after static destruction
    return *m;
}

// Text mode of the message being handled on this thread: true means UTF-16 behind the LPARAM,
// false ANSI. Being per thread, it needs no lock.
thread_local bool t_wide = false;

// WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so the test compares with the whole mask: a
// window with WS_BORDER alone has no frame here.
bool framed(const Window& w) { return !(w.style & WS_CHILD) && (w.style & WS_CAPTION) == WS_CAPTION; }

// Offset of the client area inside the window.
POINT clientOffset(const Window& w)
{
    // Without a frame the client area starts at the window's own corner, and a menu adds nothing.
    if (!framed(w)) return {0, 0};
    return {kFrame, kFrame + kCaption + (w.menu ? kMenuBar : 0)};
}

// Adds up positions from the window to its topmost parent. A child's x and y count from its
// parent's client area, so the parent's clientOffset is added at each step. A child at (10, 20) in
// a framed parent at (100, 50) without a menu gives (110 + kFrame, 70 + kFrame + kCaption). The
// window's own client offset is not included. The caller holds modelLock.
POINT screenOrigin(HWND hwnd)
{
    POINT p {0, 0};
    for (Window* w = find(hwnd); w; w = find(w->parent)) {
        p.x += w->x;
        p.y += w->y;
        if (Window* parent = find(w->parent)) {
            POINT o = clientOffset(*parent);
            p.x += o.x;
            p.y += o.y;
        }
    }
    return p;
}

// Null becomes an empty string, so a caller that must tell the two apart tests the pointer itself,
// as FindWindowA does.
std::u16string textArg(LPCSTR text) { return text ? ansiToUtf16(text) : std::u16string(); }
std::u16string textArg(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }

// A class name may be an atom in a pointer.
std::u16string classArg(const void* name, bool wide)
{
    if (!name) return {};
    // The range test comes before the pointer is read as text, since an atom points to no memory.
    // Atom 32770 becomes "#32770", the same spelling createWindow compares with to recognise a
    // dialog.
    if (reinterpret_cast<uintptr_t>(name) < 0x10000)
        return u"#" + std::u16string(ansiToUtf16(std::to_string(reinterpret_cast<uintptr_t>(name))));
    return wide ? std::u16string(static_cast<LPCWSTR>(name)) : ansiToUtf16(static_cast<LPCSTR>(name));
}

ATOM registerClass(
    std::u16string name, UINT style, WNDPROC proc, HINSTANCE instance, HICON icon, HCURSOR cursor, HBRUSH background)
{
    if (name.empty() || !proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard guard(modelLock());
    // Built-in classes go in first, so that a program's class of the same name is refused as a
    // duplicate whatever the order of calls.
    registerBuiltinClasses();
    auto& classes = model().classes;
    // Classes are keyed by folded name, so two names that differ only in case count as one class;
    // the name as given stays in the WindowClass for GetClassNameW.
    std::u16string key = folded(name);
    if (classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto c = std::make_shared<WindowClass>();
    c->name = std::move(name);
    c->style = style;
    c->proc = proc;
    c->instance = instance;
    c->icon = icon;
    c->cursor = cursor;
    c->background = background;
    classes[key] = c;
    return static_cast<ATOM>(0xC000 + classes.size());
}

// Creates a window in two stages: the Window is built and entered into the model under the lock,
// then WM_CREATE runs without it. Null comes back, with the last error set, for an unknown class,
// an unknown parent or a child style without a parent; it also comes back when WM_CREATE answers
// -1.
HWND createWindow(DWORD exStyle, const std::u16string& className, const std::u16string& title, DWORD style, int x,
    int y, int cx, int cy, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param, bool wide)
{
    HWND hwnd = nullptr;
    // The thread's queue exists before the window can be found: a message
    // sent from another thread as soon as the window shows up waits in it.
    ensureQueue();
    {
        std::lock_guard guard(modelLock());
        registerBuiltinClasses();
        Model& m = model();
        auto it = m.classes.find(folded(className));
        if (it == m.classes.end()) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        Window* parentWindow = parent ? find(parent) : nullptr;
        if (parent && !parentWindow) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if ((style & WS_CHILD) && !parentWindow) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        auto w = std::make_unique<Window>();
        // The first window gets 0x00010010 and the second 0x00010014. After a wrap, the loop steps
        // over values that still belong to live windows, so two windows don't share a handle.
        uint32_t value = m.next;
        while (m.windows.count(value))
            value += 4;
        m.next = value + 4 > kLastValue ? kFirstValue : value + 4;
        w->value = value;
        w->cls = it->second;
        w->text = title;
        w->style = style;
        w->exStyle = exStyle;
        // CW_USEDEFAULT is resolved per field: position becomes 0, width 400 and height 300.
        // Negative sizes are raised to 0, so cx and cy start out non-negative.
        w->x = x == CW_USEDEFAULT ? 0 : x;
        w->y = y == CW_USEDEFAULT ? 0 : y;
        w->cx = cx == CW_USEDEFAULT ? 400 : std::max(cx, 0);
        w->cy = cy == CW_USEDEFAULT ? 300 : std::max(cy, 0);
        // The procedure is copied from the class, so replacing it later with GWLP_WNDPROC changes
        // this window alone.
        w->proc = it->second->proc;
        w->instance = instance;
        w->classIcon = it->second->icon;
        w->threadId = GetCurrentThreadId();
        // The parent and menu arguments have two meanings. For a child they are the parent window
        // and the control id; otherwise they are the owner and the menu. Code that walks parent
        // links therefore stops at a top-level window and does not reach its owner.
        if (style & WS_CHILD) {
            w->parent = parent;
            w->id = static_cast<LONG_PTR>(reinterpret_cast<uintptr_t>(menu));
            parentWindow->children.push_back(handleOf(value));
        } else {
            w->owner = parent;
            w->menu = menu;
        }
        w->isDialog = folded(it->second->name) == u"#32770";
        hwnd = handleOf(value);
        // The window enters the map last, when its fields are filled in, and w is empty after the
        // move. Parent list and map change under the same lock, so other threads don't see one
        // without the other.
        m.windows[value] = std::move(w);
    }
    CREATESTRUCTA create {
        param, instance, menu, parent, cy, cx, y, x, static_cast<LONG>(style), nullptr, nullptr, exStyle};
    // The text mode follows the A or W call that created the window while WM_CREATE runs, and the
    // previous mode returns when the scope ends.
    WideScope scope(wide);
    // The lock is released by now, so the procedure can create children or send messages. An
    // answer of -1 refuses the window, which then goes through the full DestroyWindow sequence.
    if (callProcedure(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!(style & WS_CHILD)) publishTopLevel(hwnd);
    return hwnd;
}

// Reads the stored text directly, without sending WM_GETTEXT, so a procedure that answers that
// message itself is not asked. The copy is cut to max - 1 characters and terminated: "Hello" with
// max 4 gives "Hel" and returns 3. For an unknown window the buffer is set to an empty string.
template <class Char>
int getText(HWND hWnd, Char* buffer, int max)
{
    std::u16string text;
    {
        std::lock_guard guard(modelLock());
        Window* w = find(hWnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            if (buffer && max > 0) buffer[0] = 0;
            return 0;
        }
        // Copied so that conversion and output happen after the lock is released.
        text = w->text;
    }
    if (!buffer || max <= 0) return 0;
    if constexpr (sizeof(Char) == 1) {
        std::string narrow = utf16ToAnsi(text);
        size_t n = std::min(narrow.size(), static_cast<size_t>(max - 1));
        std::memcpy(buffer, narrow.data(), n);
        buffer[n] = 0;
        return static_cast<int>(n);
    } else {
        size_t n = std::min(text.size(), static_cast<size_t>(max - 1));
        std::copy_n(text.begin(), n, buffer);
        buffer[n] = 0;
        return static_cast<int>(n);
    }
}

// Returns 0 both for a stored zero and for a failure; the failure paths set the last error, but
// success does not clear it.
LONG_PTR getLong(HWND hWnd, int index)
{
    std::lock_guard guard(modelLock());
    Window* w = find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_ID:
        return w->id;
    case GWL_STYLE:
        // The cast to LONG sign-extends the value, so a style with the top bit set, such as
        // WS_POPUP, comes back negative.
        return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(w->exStyle);
    case GWLP_USERDATA:
        return w->userData;
    default:
        // The window fields above use negative indexes, so indexes from 0 up are free for a
        // dialog's own words. They are kept by index in a map, and one that was not set reads as
        // 0.
        if (w->isDialog && index >= 0) {
            if (index == DWLP_DLGPROC) return reinterpret_cast<LONG_PTR>(w->dialogProc);
            auto it = w->dialogWords.find(index);
            return it == w->dialogWords.end() ? 0 : it->second;
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
}

// Mirrors getLong and returns the previous value, which is what a caller that replaces the window
// procedure needs in order to pass messages on through CallWindowProcA.
LONG_PTR setLong(HWND hWnd, int index, LONG_PTR value)
{
    std::lock_guard guard(modelLock());
    Window* w = find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    auto swap = [&](auto& field, auto v) {
        auto old = field;
        field = v;
        return old;
    };
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(swap(w->proc, reinterpret_cast<WNDPROC>(value)));
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(swap(w->instance, reinterpret_cast<HINSTANCE>(value)));
    case GWLP_ID:
        return swap(w->id, value);
    case GWL_STYLE:
        return static_cast<LONG>(swap(w->style, static_cast<DWORD>(value)));
    case GWL_EXSTYLE:
        return static_cast<LONG>(swap(w->exStyle, static_cast<DWORD>(value)));
    case GWLP_USERDATA:
        return swap(w->userData, value);
    default:
        if (w->isDialog && index >= 0) {
            if (index == DWLP_DLGPROC)
                return reinterpret_cast<LONG_PTR>(swap(w->dialogProc, reinterpret_cast<DLGPROC>(value)));
            // The subscript creates a missing word as 0, so the first write to an index returns 0,
            // just as a read would have.
            return swap(w->dialogWords[index], value);
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
}

// Null for cls or title means "don't care", while a pointer to an empty string must match an empty
// one. Comparison ignores case through folded. This process's windows are tried first, in order of
// handle value, leaving out children and windows being destroyed.
HWND findWindow(const std::u16string* cls, const std::u16string* title)
{
    {
        std::lock_guard guard(modelLock());
        std::u16string c = cls ? folded(*cls) : u"", t = title ? folded(*title) : u"";
        for (auto& [value, w] : model().windows) {
            if (w->destroying || (w->style & WS_CHILD)) continue;
            if (cls && folded(w->cls->name) != c) continue;
            if (title && folded(w->text) != t) continue;
            return handleOf(value);
        }
    }
    // The lock is already released here, so a search beyond this process does not hold up other
    // threads' window calls.
    return findRemote(cls, title);
}

}  // namespace

// Recursive, so a thread that already holds it may take it again. Release it before sending a
// message: the receiver may be another thread that needs this lock to answer. The mutex is
// allocated and not freed, like the model it guards, so it can still be taken late in process
// exit.
std::recursive_mutex& modelLock()
{
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

HWND handleOf(uint32_t value) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(value)); }

std::vector<HWND> topLevelWindows()
{
    std::lock_guard guard(modelLock());
    std::vector<HWND> windows;
    for (auto& [value, w] : model().windows)
        if (!w->destroying && !(w->style & WS_CHILD)) windows.push_back(handleOf(value));
    return windows;
}

// Call it with modelLock held and drop the pointer before the lock goes, because another thread
// may destroy the window. A null or unknown handle gives null, which lets callers follow parent
// links without testing them first.
Window* find(HWND hwnd)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(hwnd);
    // Values above 32 bits are turned away before the cast. Otherwise 0x100010010 would be cut to
    // 0x00010010 and match a different window.
    if (value == 0 || value > 0xFFFFFFFFu) return nullptr;
    auto& windows = model().windows;
    auto it = windows.find(static_cast<uint32_t>(value));
    return it == windows.end() ? nullptr : it->second.get();
}

std::u16string folded(std::u16string_view text) { return foldCase(text); }

// Lowers A to Z only and leaves other characters alone, unlike folded, which follows foldCase. The
// result is for comparing with plain ASCII class names; it is not a key into the class map.
std::u16string lowerClass(const Window& w)
{
    std::u16string name = w.cls->name;
    for (char16_t& c : name)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return name;
}

bool wideCall() { return t_wide; }

// Saves the old mode instead of resetting to false, so scopes can nest: an ANSI call made inside a
// wide one leaves the outer call wide again when it returns.
WideScope::WideScope(bool wide) : m_saved(t_wide) { t_wide = wide; }

WideScope::~WideScope() { t_wide = m_saved; }

// Reads the LPARAM by the current text mode, so it must run inside the WideScope that matches the
// sender. A null LPARAM gives empty text.
std::u16string messageText(LPARAM text)
{
    if (!text) return {};
    return t_wide ? std::u16string(reinterpret_cast<LPCWSTR>(text)) : ansiToUtf16(reinterpret_cast<LPCSTR>(text));
}

// Answers WM_GETTEXT in the current text mode. The size counts characters with the terminator, so
// size 1 stores just the terminator and returns 0; the size - 1 below relies on size 0 having been
// turned away.
LRESULT copyText(const std::u16string& text, WPARAM size, LPARAM buffer)
{
    if (!buffer || size == 0) return 0;
    if (t_wide) {
        auto out = reinterpret_cast<LPWSTR>(buffer);
        size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
        std::copy_n(text.begin(), n, out);
        out[n] = 0;
        return static_cast<LRESULT>(n);
    }
    std::string narrow = utf16ToAnsi(text);
    auto out = reinterpret_cast<LPSTR>(buffer);
    size_t n = std::min(narrow.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, narrow.data(), n);
    out[n] = 0;
    return static_cast<LRESULT>(n);
}

// Calls the procedure directly on the current thread, without a queue. The pointer is copied under
// the lock and called after its release. The window may be gone when this returns, so callers must
// look it up again.
LRESULT callProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc = nullptr;
    {
        std::lock_guard guard(modelLock());
        Window* w = find(hwnd);
        if (!w) return 0;
        proc = w->proc;
    }
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// Tells the parent about an event in a control. WM_COMMAND packs the id in the low word and the
// code in the high word: id 5 with code 1 gives 0x00010005. A window without a parent yields 0.
LRESULT notifyParent(HWND control, WORD code)
{
    HWND parent;
    LONG_PTR id;
    {
        std::lock_guard guard(modelLock());
        Window* w = find(control);
        if (!w) return 0;
        parent = w->parent;
        id = w->id;
    }
    // The id is cut to 16 bits to fit its half of the WPARAM; the control's handle in the LPARAM
    // still identifies the sender in full.
    return parent
        ? SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code), reinterpret_cast<LPARAM>(control))
        : 0;
}

// Fills in hwndFrom and idFrom itself; the caller sets the code and whatever follows the header.
// The header is passed by pointer, so it must stay alive until the send returns.
LRESULT sendNotify(HWND control, NMHDR* header)
{
    HWND parent;
    {
        std::lock_guard guard(modelLock());
        Window* w = find(control);
        if (!w) return 0;
        parent = w->parent;
        header->hwndFrom = control;
        header->idFrom = static_cast<UINT_PTR>(w->id);
    }
    return parent ? SendMessageA(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header)) : 0;
}

}  // namespace kv::ui

using namespace kv::ui;

ATOM RegisterClassA(const WNDCLASSA* c)
{
    if (!c || !c->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return registerClass(
        textArg(c->lpszClassName), c->style, c->lpfnWndProc, c->hInstance, c->hIcon, c->hCursor, c->hbrBackground);
}

ATOM RegisterClassW(const WNDCLASSW* c)
{
    if (!c || !c->lpszClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return registerClass(
        textArg(c->lpszClassName), c->style, c->lpfnWndProc, c->hInstance, c->hIcon, c->hCursor, c->hbrBackground);
}

// Refuses while a window of the class is still in the model, including one that is halfway through
// DestroyWindow. An unknown class also answers FALSE.
BOOL UnregisterClassA(LPCSTR lpClassName, HINSTANCE)
{
    std::lock_guard guard(modelLock());
    std::u16string key = folded(classArg(lpClassName, false));
    for (auto& [value, w] : model().windows)
        if (folded(w->cls->name) == key) return FALSE;
    return model().classes.erase(key) ? TRUE : FALSE;
}

HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y, int nWidth,
    int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam)
{
    return createWindow(dwExStyle, classArg(lpClassName, false), textArg(lpWindowName), dwStyle, X, Y, nWidth, nHeight,
        hWndParent, hMenu, hInstance, lpParam, false);
}

HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
    int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam)
{
    return createWindow(dwExStyle, classArg(lpClassName, true), textArg(lpWindowName), dwStyle, X, Y, nWidth, nHeight,
        hWndParent, hMenu, hInstance, lpParam, true);
}

// Children are destroyed after their parent has had WM_DESTROY and before its
// WM_NCDESTROY, as on the desktop; owned windows go first.
BOOL DestroyWindow(HWND hWnd)
{
    std::vector<HWND> children, owned;
    bool topLevel;
    {
        std::lock_guard guard(modelLock());
        Window* w = find(hWnd);
        if (!w || w->destroying) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // Set before any message goes out. If a handler for WM_DESTROY calls DestroyWindow on the
        // same window again, the test above ends that call instead of recursing.
        w->destroying = true;
        // A copy, because each child removes itself from the parent's list as it is destroyed,
        // which would upset a loop over the list itself.
        children = w->children;
        topLevel = !(w->style & WS_CHILD);
        // A window records its owner but not the windows it owns, so they are found by scanning
        // the model.
        for (auto& [value, other] : model().windows)
            if (other->owner == hWnd && !other->destroying) owned.push_back(handleOf(value));
    }
    for (HWND o : owned)
        DestroyWindow(o);
    if (topLevel) unpublishTopLevel(hWnd);
    // The window is still in the model during both messages, so its procedure can read text,
    // properties and user data up to the end of WM_NCDESTROY.
    callProcedure(hWnd, WM_DESTROY, 0, 0);
    for (HWND c : children)
        DestroyWindow(c);
    callProcedure(hWnd, WM_NCDESTROY, 0, 0);
    killWindowTimers(hWnd);
    forgetPainting(hWnd);
    std::lock_guard guard(modelLock());
    Model& m = model();
    // Looked up again because the lock was free while procedures ran, and an earlier pointer could
    // be stale.
    Window* w = find(hWnd);
    if (!w) return TRUE;
    if (Window* parent = find(w->parent)) std::erase(parent->children, hWnd);
    // Focus entries of every thread are checked, so that GetFocus on another thread doesn't return
    // a dead handle. No focus message is sent for this.
    for (auto& [thread, focus] : m.focus)
        if (focus == hWnd) focus = nullptr;
    if (m.foreground == hWnd) m.foreground = nullptr;
    m.windows.erase(w->value);
    return TRUE;
}

BOOL IsWindow(HWND hWnd)
{
    {
        std::lock_guard guard(modelLock());
        if (find(hWnd)) return TRUE;
    }
    // Asked after the lock is released, and only for handles that this process's model doesn't
    // know.
    return isRemote(hWnd) && remoteAlive(hWnd) ? TRUE : FALSE;
}

// Default handling shared by the A and W entry points. It assumes the text mode is already set,
// because WM_SETTEXT, WM_GETTEXT and WM_GETTEXTLENGTH depend on it.
LRESULT kv::ui::defWindowProc(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    switch (Msg) {
    case WM_SETTEXT: {
        std::u16string text = messageText(lParam);
        bool topLevel = false;
        {
            std::lock_guard guard(modelLock());
            if (Window* w = find(hWnd)) {
                w->text = text;
                topLevel = !(w->style & WS_CHILD);
            }
        }
        // A top-level window is published again because its title has changed. This waits until
        // the lock is free.
        if (topLevel) publishTopLevel(hWnd);
        return TRUE;
    }
    case WM_GETTEXT: {
        std::u16string text;
        {
            std::lock_guard guard(modelLock());
            if (Window* w = find(hWnd)) text = w->text;
        }
        return copyText(text, wParam, lParam);
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard guard(modelLock());
        Window* w = find(hWnd);
        // The length is counted in the units the caller will receive: UTF-16 units for a wide
        // call, bytes after conversion for an ANSI one. The two differ when a character takes more
        // than one byte.
        return w ? static_cast<LRESULT>(wideCall() ? w->text.size() : utf16ToAnsi(w->text).size()) : 0;
    }
    case WM_SETFONT: {
        std::lock_guard guard(modelLock());
        if (Window* w = find(hWnd)) w->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    }
    case WM_GETFONT: {
        std::lock_guard guard(modelLock());
        Window* w = find(hWnd);
        return w ? reinterpret_cast<LRESULT>(w->font) : 0;
    }
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of the command are masked off, as Win32 reserves them for the system:
        // 0xF063 still counts as SC_CLOSE, 0xF060.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            // Sent as a message instead of destroying at once, so the window's own procedure can
            // ask the user or refuse.
            SendMessageA(hWnd, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(hWnd, SW_MINIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(hWnd, SW_RESTORE);
            break;
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hWnd, &ps);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_SETCURSOR:
        return FALSE;
    default:
        return 0;
    }
}

LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    WideScope scope(false);
    return defWindowProc(hWnd, Msg, wParam, lParam);
}

LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    WideScope scope(true);
    return defWindowProc(hWnd, Msg, wParam, lParam);
}

// Leaves the text mode as it is, so a replaced procedure reads the text in the same form as the
// one that forwards to it.
LRESULT CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

// Falls back to the owner for a window without a parent, so a non-null answer doesn't prove that
// hWnd is a child.
HWND GetParent(HWND hWnd)
{
    std::lock_guard guard(modelLock());
    Window* w = find(hWnd);
    return w ? (w->parent ? w->parent : w->owner) : nullptr;
}

HWND GetWindow(HWND hWnd, UINT uCmd)
{
    std::lock_guard guard(modelLock());
    Window* w = find(hWnd);
    if (!w) return nullptr;
    switch (uCmd) {
    case GW_CHILD:
        // Children are appended on creation, so the front is the oldest one, and GW_HWNDNEXT moves
        // on towards newer ones.
        return w->children.empty() ? nullptr : w->children.front();
    case GW_OWNER:
        return w->owner;
    case GW_HWNDNEXT: {
        Window* parent = find(w->parent);
        // Siblings are known through the parent's list, so a top-level window has no next window
        // here.
        if (!parent) return nullptr;
        auto it = std::find(parent->children.begin(), parent->children.end(), hWnd);
        return it == parent->children.end() || it + 1 == parent->children.end() ? nullptr : *(it + 1);
    }
    default:
        return nullptr;
    }
}

HWND GetDesktopWindow() { return nullptr; }

// Windows in the model belong to this process, hence getpid. For an unknown handle the result is 0
// and the output is left untouched.
DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId)
{
    std::lock_guard guard(modelLock());
    Window* w = find(hWnd);
    if (!w) return 0;
    if (lpdwProcessId) *lpdwProcessId = static_cast<DWORD>(getpid());
    return w->threadId;
}

// Passes null on as null, since textArg and classArg turn it into an empty string, which
// findWindow would try to match.
HWND FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName)
{
    std::u16string c = classArg(lpClassName, false), t = textArg(lpWindowName);
    return findWindow(lpClassName ? &c : nullptr, lpWindowName ? &t : nullptr);
}

HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName)
{
    std::u16string c = classArg(lpClassName, true), t = textArg(lpWindowName);
    return findWindow(lpClassName ? &c : nullptr, lpWindowName ? &t : nullptr);
}

HWND ChildWindowFromPoint(HWND hWndParent, POINT pt)
{
    std::lock_guard guard(modelLock());
    Window* w = find(hWndParent);
    if (!w) return nullptr;
    RECT client {0, 0, w->cx, w->cy};
    if (!PtInRect(&client, pt)) return nullptr;
    // Direct children only, in creation order, and the first hit wins where two overlap. Hidden
    // and disabled children count too.
    for (HWND child : w->children) {
        Window* c = find(child);
        if (!c) continue;
        // PtInRect leaves out the right and bottom edges: a child at x 10 with width 20 covers 10
        // to 29, so neighbours that touch don't both claim a point.
        RECT r {c->x, c->y, c->x + c->cx, c->y + c->cy};
        if (PtInRect(&r, pt)) return child;
    }
    return hWndParent;
}

int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount)
{
    std::lock_guard guard(modelLock());
    Window* w = find(hWnd);
    if (!w || !lpClassName || nMaxCount <= 0) return 0;
    const std::u16string& name = w->cls->name;
    const size_t count = std::min(name.size(), static_cast<size_t>(nMaxCount - 1));
    std::copy_n(name.begin(), count, lpClassName);
    lpClassName[count] = 0;
    return static_cast<int>(count);
}

// Goes through the window procedure, so a control can react to its new text. The model changes
// when the procedure passes WM_SETTEXT on to defWindowProc.
BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString)
{
    return SendMessageA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : "")) ? TRUE : FALSE;
}

BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString)
{
    return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : u"")) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) { return getText(hWnd, lpString, nMaxCount); }
int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) { return getText(hWnd, lpString, nMaxCount); }

// Counts bytes after conversion and leaves out the terminator, so a buffer for GetWindowTextA
// needs one more.
int GetWindowTextLengthA(HWND hWnd)
{
    std::lock_guard guard(modelLock());
    Window* w = find(hWnd);
    return w ? static_cast<int>(utf16ToAnsi(w->text).size()) : 0;
}

// The LONG forms carry 32 bits. Pointers and procedures on a 64-bit build have to go through the
// Ptr forms below.
LONG GetWindowLongA(HWND hWnd, int nIndex) { return static_cast<LONG>(getLong(hWnd, nIndex)); }
LONG SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong)
{
    return static_cast<LONG>(setLong(hWnd, nIndex, dwNewLong));
}
LONG_PTR GetWindowLongPtrA(HWND hWnd, int nIndex) { return getLong(hWnd, nIndex); }
LONG_PTR SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) { return setLong(hWnd, nIndex, dwNewLong); }
LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex) { return getLong(hWnd, nIndex); }
LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) { return setLong(hWnd, nIndex, dwNewLong); }

// The class icon is kept per window (the toolbox changes it on its own
// sheet); the cursor belongs to the class, as every window of it shows it.
ULONG_PTR SetClassLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong)
{
    std::lock_guard guard(modelLock());
    Window* w = find(hWnd);
    if (!w) return 0;
    if (nIndex == GCL_HICON) {
        HICON old = w->classIcon;
        w->classIcon = reinterpret_cast<HICON>(dwNewLong);
        return reinterpret_cast<ULONG_PTR>(old);
    }
    if (nIndex == GCL_HCURSOR && w->cls) {
        HCURSOR old = w->cls->cursor;
        // The WindowClass is shared, so this changes the cursor for existing and later windows of
        // the class, while the icon above changes for this window alone.
        w->cls->cursor = reinterpret_cast<HCURSOR>(dwNewLong);
        return reinterpret_cast<ULONG_PTR>(old);
    }
    return 0;
}

ULONG_PTR SetClassLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong)
{
    return SetClassLongPtrA(hWnd, nIndex, dwNewLong);
}

DWORD SetClassLongA(HWND hWnd, int nIndex, LONG dwNewLong)
{
    // The value passes through DWORD so that it is zero-extended: 0x80000001 stays 0x80000001 in
    // 64 bits instead of gaining a run of set upper bits.
    return static_cast<DWORD>(SetClassLongPtrA(hWnd, nIndex, static_cast<LONG_PTR>(static_cast<DWORD>(dwNewLong))));
}

ULONG_PTR GetClassLongPtrA(HWND hWnd, int nIndex)
{
    std::lock_guard guard(modelLock());
    Window* w = find(hWnd);
    if (!w) return 0;
    if (nIndex == GCL_HICON) return reinterpret_cast<ULONG_PTR>(w->classIcon);
    if (nIndex == GCL_HCURSOR && w->cls) return reinterpret_cast<ULONG_PTR>(w->cls->cursor);
    return 0;
}

BOOL SetPropA(HWND hWnd, LPCSTR lpString, HANDLE hData)
{
    std::lock_guard guard(modelLock());
    Window* w = find(hWnd);
    if (!w || !lpString) return FALSE;
    // Property names are folded, so "Data" and "data" are the same entry; setting it again
    // replaces the old handle.
    w->props[folded(textArg(lpString))] = hData;
    return TRUE;
}

HANDLE GetPropA(HWND hWnd, LPCSTR lpString)
{
    std::lock_guard guard(modelLock());
    Window* w = find(hWnd);
    if (!w || !lpString) return nullptr;
    auto it = w->props.find(folded(textArg(lpString)));
    return it == w->props.end() ? nullptr : it->second;
}

// Hands the stored handle back to the caller and forgets it. Null means there was no such
// property, or that null was stored.
HANDLE RemovePropA(HWND hWnd, LPCSTR lpString)
{
    std::lock_guard guard(modelLock());
    Window* w = find(hWnd);
    if (!w || !lpString) return nullptr;
    auto it = w->props.find(folded(textArg(lpString)));
    if (it == w->props.end()) return nullptr;
    HANDLE value = it->second;
    w->props.erase(it);
    return value;
}

// Returns whether the window was visible before the call, not whether the call worked. Hiding
// leaves the minimized bit alone, so IsIconic still answers TRUE for a hidden minimized window.
BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
    bool wasVisible;
    {
        std::lock_guard guard(modelLock());
        Window* w = find(hWnd);
        if (!w) return FALSE;
        wasVisible = w->style & WS_VISIBLE;
        if (nCmdShow == SW_HIDE)
            w->style &= ~WS_VISIBLE;
        else
            w->style |= WS_VISIBLE;
        // WS_MINIMIZE (0x20000000) marks an iconic window.
        if (nCmdShow == SW_MINIMIZE || nCmdShow == SW_SHOWMINIMIZED)
            w->style |= 0x20000000;
        else if (nCmdShow != SW_HIDE)
            w->style &= ~0x20000000u;
    }
    // Sent only when visibility really changed: minimizing a visible window sends nothing, while
    // showing a hidden one sends WM_SHOWWINDOW with 1.
    if (wasVisible != (nCmdShow != SW_HIDE)) SendMessageA(hWnd, WM_SHOWWINDOW, nCmdShow != SW_HIDE, 0);
    return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hWnd)
{
    std::lock_guard guard(modelLock());
    // A window is visible only if its parents are too. Owners are not looked at.
    for (Window* w = find(hWnd); w; w = find(w->parent))
        if (!(w->style & WS_VISIBLE)) return FALSE;
    // For an unknown handle the loop body doesn't run at all, so this last lookup is what makes
    // the answer FALSE.
    return find(hWnd) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hWnd)
{
    std::lock_guard guard(modelLock());
    Window* w = find(hWnd);
    // The same bit that ShowWindow sets for a minimized window.
    return w && (w->style & 0x20000000) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable)
{
    bool wasDisabled;
    {
        std::lock_guard guard(modelLock());
        Window* w = find(hWnd);
        if (!w) return FALSE;
        wasDisabled = w->style & WS_DISABLED;
        if (bEnable)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
    }
    // Sent only on a change. Enabling an enabled window compares false with false and stays quiet;
    // disabling it compares false with true and sends WM_ENABLE. The return value tells whether
    // the window was disabled before.
    if (wasDisabled != !bEnable) SendMessageA(hWnd, WM_ENABLE, bEnable, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hWnd)
{
    std::lock_guard guard(modelLock());
    Window* w = find(hWnd);
    // Looks at the window's own style only; a disabled parent doesn't count.
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// Focus is kept per thread, and a null hWnd clears it. The result is the window that had it
// before; null can also mean that hWnd is unknown, in which case nothing changes.
HWND SetFocus(HWND hWnd)
{
    HWND old;
    {
        std::lock_guard guard(modelLock());
        if (hWnd && !find(hWnd)) return nullptr;
        HWND& focus = model().focus[GetCurrentThreadId()];
        old = focus;
        if (old == hWnd) return old;
        // Stored before the messages go out, so a handler for WM_KILLFOCUS that calls GetFocus
        // already sees the new window.
        focus = hWnd;
    }
    if (old) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    if (hWnd) SendMessageA(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus()
{
    std::lock_guard guard(modelLock());
    auto it = model().focus.find(GetCurrentThreadId());
    return it == model().focus.end() ? nullptr : it->second;
}

BOOL SetForegroundWindow(HWND hWnd)
{
    std::lock_guard guard(modelLock());
    if (!find(hWnd)) return FALSE;
    model().foreground = hWnd;
    return TRUE;
}

HWND GetForegroundWindow()
{
    std::lock_guard guard(modelLock());
    return model().foreground;
}

// Active and foreground window are one and the same field here. An unknown hWnd leaves it alone,
// and the previous window is returned either way.
HWND SetActiveWindow(HWND hWnd)
{
    std::lock_guard guard(modelLock());
    HWND old = model().foreground;
    if (find(hWnd)) model().foreground = hWnd;
    return old;
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL)
{
    {
        std::lock_guard guard(modelLock());
        Window* w = find(hWnd);
        if (!w) return FALSE;
        w->x = X;
        w->y = Y;
        w->cx = std::max(nWidth, 0);
        w->cy = std::max(nHeight, 0);
    }
    // Sent after the lock is released, since handlers often move their children from here. It goes
    // out on a pure move as well, so a handler may see the size it already has.
    SendMessageA(hWnd, WM_SIZE, 0, MAKELPARAM(static_cast<WORD>(nWidth), static_cast<WORD>(nHeight)));
    return TRUE;
}

BOOL SetWindowPos(HWND hWnd, HWND, int X, int Y, int cx, int cy, UINT uFlags)
{
    int x, y, width, height;
    {
        std::lock_guard guard(modelLock());
        Window* w = find(hWnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // A flag that says "leave this alone" is turned into the window's current value, so
        // MoveWindow can be given a full rectangle. With SWP_NOSIZE on a 400 by 300 window, cx and
        // cy are ignored and 400 and 300 are passed on.
        x = (uFlags & SWP_NOMOVE) ? w->x : X;
        y = (uFlags & SWP_NOMOVE) ? w->y : Y;
        width = (uFlags & SWP_NOSIZE) ? w->cx : cx;
        height = (uFlags & SWP_NOSIZE) ? w->cy : cy;
    }
    return MoveWindow(hWnd, x, y, width, height, !(uFlags & SWP_NOREDRAW));
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    std::lock_guard guard(modelLock());
    Window* w = find(hWnd);
    if (!w || !lpRect) return FALSE;
    POINT p = screenOrigin(hWnd);
    *lpRect = {p.x, p.y, p.x + w->cx, p.y + w->cy};
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect)
{
    std::lock_guard guard(modelLock());
    Window* w = find(hWnd);
    if (!w || !lpRect) return FALSE;
    // The offset covers the left and top edges; the right and bottom frame are taken off as well
    // when o.x shows that there is a frame. A framed 400 by 300 window without a menu has a client
    // width of 400 - 2 * kFrame and a height of 300 - 2 * kFrame - kCaption. Tiny windows stop at
    // 0.
    POINT o = clientOffset(*w);
    *lpRect = {0, 0, std::max(0, w->cx - 2 * o.x), std::max(0, w->cy - o.y - (o.x ? kFrame : 0))};
    return TRUE;
}

BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint)
{
    std::lock_guard guard(modelLock());
    Window* w = find(hWnd);
    if (!w || !lpPoint) return FALSE;
    // screenOrigin gives the window's outer corner, so its own client offset is added on top.
    // ScreenToClient subtracts the same sum and must stay its exact inverse.
    POINT p = screenOrigin(hWnd), o = clientOffset(*w);
    lpPoint->x += p.x + o.x;
    lpPoint->y += p.y + o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint)
{
    std::lock_guard guard(modelLock());
    Window* w = find(hWnd);
    if (!w || !lpPoint) return FALSE;
    POINT p = screenOrigin(hWnd), o = clientOffset(*w);
    lpPoint->x -= p.x + o.x;
    lpPoint->y -= p.y + o.y;
    return TRUE;
}

int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints)
{
    // A null window stands for the screen, whose origin is (0, 0). Points move by the difference
    // of the client origins: from (100, 50) to (30, 20), the point (5, 5) becomes (75, 35), and
    // the result packs 70 in the low word and 30 in the high word.
    POINT from {0, 0}, to {0, 0};
    if (hWndFrom) ClientToScreen(hWndFrom, &from);
    if (hWndTo) ClientToScreen(hWndTo, &to);
    for (UINT i = 0; lpPoints && i < cPoints; ++i) {
        lpPoints[i].x += from.x - to.x;
        lpPoints[i].y += from.y - to.y;
    }
    return MAKELPARAM(static_cast<WORD>(from.x - to.x), static_cast<WORD>(from.y - to.y));
}

namespace {

// Guarded by modelLock like the window model. The loaded map keeps its cursors for the life of the
// process, so a handle given out once can be given out again.
struct CursorState {
    POINT position {0, 0};
    HCURSOR current = nullptr;
    std::map<std::string, HCURSOR> loaded;  // by module file and name
    std::map<HCURSOR, std::string> names;   // what the journal calls each
};

CursorState& cursors()
{
    static auto* c = new CursorState;
    return *c;
}

std::string cursorResourceName(LPCSTR name)
{
    // An integer id is printed as a number and not read as a string, since it is not a valid
    // pointer.
    return IS_INTRESOURCE(name) ? std::to_string(reinterpret_cast<uintptr_t>(name)) : std::string(name);
}

}  // namespace

BOOL GetCursorPos(LPPOINT lpPoint)
{
    if (!lpPoint) return FALSE;
    std::lock_guard guard(modelLock());
    *lpPoint = cursors().position;
    return TRUE;
}

BOOL SetCursorPos(int X, int Y)
{
    std::lock_guard guard(modelLock());
    cursors().position = {X, Y};
    return TRUE;
}

// Nothing shows a cursor; the journal tells which one is shown.
HCURSOR SetCursor(HCURSOR hCursor)
{
    std::string name;
    {
        std::lock_guard guard(modelLock());
        CursorState& c = cursors();
        // Setting the cursor that is already shown writes nothing, so the journal holds changes
        // only.
        if (c.current == hCursor) return hCursor;
        // After the swap c.current is the new cursor and hCursor the previous one, which is what
        // the function returns at the end.
        std::swap(c.current, hCursor);
        auto it = c.names.find(c.current);
        // A handle that didn't come from LoadCursorA has no name and is logged as "unknown"; null
        // is logged as "none".
        name = !c.current ? "none" : it != c.names.end() ? it->second : "unknown";
    }
    journal("cursor", name);
    return hCursor;
}

HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName)
{
    if (!lpCursorName) return nullptr;
    auto module = static_cast<HMODULE>(hInstance);
    // The journal name uses just the module's file name: cursor 5 of /a/app.dll is "app.dll #5".
    // The key below adds the full path, so modules of the same name in different directories keep
    // separate entries.
    std::string name = module
        ? kv::platform::moduleFilePath(module).filename().string() + " #" + cursorResourceName(lpCursorName)
        : "system " + cursorResourceName(lpCursorName);
    std::string key = (module ? kv::platform::moduleFilePath(module).string() : std::string()) + "|" + name;
    {
        std::lock_guard guard(modelLock());
        auto it = cursors().loaded.find(key);
        if (it != cursors().loaded.end()) return it->second;
    }
    // Loading happens without the lock, so two threads may get this far with the same key; the
    // emplace further down settles which handle is kept. A failed load is not remembered and will
    // be tried again.
    HCURSOR cursor = nullptr;
    if (module) {
        HRSRC found = FindResourceA(module, lpCursorName, RT_GROUP_CURSOR);
        if (!found) return nullptr;
        cursor = kv::dc::bitmapFromIcon(LockResource(LoadResource(module, found)), SizeofResource(module, found));
    } else {
        // A one-pixel bitmap gives each system cursor its own handle, which is enough for
        // SetCursor to find its name.
        cursor = CreateBitmap(1, 1, 1, 32, nullptr);
    }
    if (!cursor) return nullptr;
    std::lock_guard guard(modelLock());
    auto [it, added] = cursors().loaded.emplace(key, cursor);
    if (!added) {
        // Another thread loaded it meanwhile.
        DeleteObject(cursor);
        return it->second;
    }
    cursors().names[cursor] = name;
    return cursor;
}

HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName)
{
    // An integer id has no text to convert and is passed on unchanged; converting it would read
    // from an invalid address.
    if (!lpCursorName || IS_INTRESOURCE(lpCursorName))
        return LoadCursorA(hInstance, reinterpret_cast<LPCSTR>(lpCursorName));
    return LoadCursorA(hInstance, kv::platform::utf16ToUtf8(lpCursorName).c_str());
}

// An icon of a module is shared, as the desktop's are: every load of the same
// module file and name answers the same handle, and DestroyIcon leaves it.
// The system's icons (no module) are markers.
HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName)
{
    if (!hInstance) return GetStockObject(NULL_BRUSH);
    if (!lpIconName) return nullptr;
    auto module = static_cast<HMODULE>(hInstance);
    HRSRC found = FindResourceA(module, lpIconName, RT_GROUP_ICON);
    if (!found) return nullptr;
    std::string key = kv::platform::moduleFilePath(module).string() + "|" +
        (IS_INTRESOURCE(lpIconName) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(lpIconName)) : lpIconName);
    static std::map<std::string, HICON>* shared = new std::map<std::string, HICON>;
    std::lock_guard guard(modelLock());
    auto it = shared->find(key);
    if (it != shared->end()) return it->second;
    // Made under the lock, unlike a cursor, so two threads asking for the same icon can't both
    // create one. A failed load is not stored.
    HICON icon = kv::dc::bitmapFromIcon(LockResource(LoadResource(module, found)), SizeofResource(module, found));
    if (icon) (*shared)[key] = icon;
    return icon;
}
BOOL DestroyIcon(HICON) { return TRUE; }

BOOL MessageBeep(UINT uType)
{
    journal("beep", std::to_string(uType));
    return TRUE;
}
