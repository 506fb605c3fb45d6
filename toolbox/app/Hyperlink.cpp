/*
 * Turns controls of a dialog into clickable links and opens web addresses in a browser.
 * MakeHyperlink puts HyperlinkWndProc in front of the window procedures of both the dialog and the
 * control, and keeps the state of a link in window properties, which WM_DESTROY removes and frees.
 * The dialog's side finds the link under the mouse for colour and clicks, and a click leads to
 * OpenUrl. OpenUrl filters the address and then tries up to three ways of starting a browser, each
 * after the one before has failed.
 */
#include "toolbox/app/Hyperlink.h"

#include "platform/files/ExclusiveFile.h"
#include "platform/files/TempFiles.h"
#include "platform/registry/Registry.h"
#include "platform/resources/Resources.h"
#include "platform/shell/ShellApi.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kLinkMark = "HLINK";
constexpr const char* kOldProcedure = "OLDCALLBACK";
constexpr const char* kNormalColour = "NormalColor";
constexpr const char* kHighlightColour = "HiliteColor";
constexpr const char* kJumpAddress = "JUMPURL";
constexpr const char* kLinkFont = "LINKFONT";
constexpr const char* kHandCursor = "HANDCURSOR";
constexpr int kLinkTextSize = 256;  // 255 characters and the terminator
constexpr DWORD kRegistryTextSize = 260;
// The empty page the browser lookup asks about, in the private temporary folder.
constexpr const char* kLookupPage = "KVW.htm";

// The mark alone tells a link from other windows. Null is accepted, so results of window lookups
// can be passed in unchecked.
bool isLinkWindow(HWND window) { return window && GetPropA(window, kLinkMark); }

COLORREF linkColour(HWND link, const char* which)
{
    // The property's handle value is the colour itself, not a pointer to it. A missing property
    // reads as 0, which is black.
    return static_cast<COLORREF>(reinterpret_cast<uintptr_t>(GetPropA(link, which)));
}

HANDLE linkColourValue(COLORREF colour) { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(colour)); }

std::string linkText(HWND link)
{
    char text[kLinkTextSize] = {};
    GetWindowTextA(link, text, sizeof text);
    return text;
}

// The text in the colour and the link's font, on one line, into the rectangle.
void drawLinkTextInto(HDC dc, HWND link, COLORREF colour, RECT area, UINT format)
{
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    auto font = reinterpret_cast<HFONT>(SendMessageA(link, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    std::string text = linkText(link);
    DrawTextA(dc, text.c_str(), -1, &area, format);
    // The link's font is taken out of the context again, since the context belongs to the caller
    // and the font may be deleted later.
    if (old) SelectObject(dc, old);
}

// Draws the link's text in the colour over the link, in a device context of
// its parent.
void drawLinkOnParent(HWND link, COLORREF colour)
{
    HWND parent = GetParent(link);
    HDC dc = parent ? GetDC(parent) : nullptr;
    if (!dc) return;
    RECT area {};
    GetClientRect(link, &area);
    POINT corners[2] = {{area.left, area.top}, {area.right, area.bottom}};
    // The link's client corners become coordinates of the parent, whose context is drawn in. A
    // link at (40, 60) in its parent has its own (0, 0) mapped to that point.
    MapWindowPoints(link, parent, corners, 2);
    drawLinkTextInto(dc, link, colour, RECT {corners[0].x, corners[0].y, corners[1].x, corners[1].y}, DT_SINGLELINE);
    ReleaseDC(parent, dc);
}

void followLinkOf(HWND window, HWND link)
{
    auto* address = static_cast<const char*>(GetPropA(link, kJumpAddress));
    // An address given to MakeHyperlink wins over the visible text. Both temporary strings live
    // until the call has returned, so the pointers stay valid during it.
    OpenUrl(window, address ? std::string(address).c_str() : linkText(link).c_str());
}

POINT linkMousePoint(LPARAM lParam)
{
    // Each half is read as a signed 16-bit number, because a point left of or above the client
    // area is negative: 0xFFFF means -1, not 65535.
    return POINT {static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))),
        static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)))};
}

// The child of the window at a point of its client area; the window itself
// when no child lies there.
HWND linkChildAt(HWND window, POINT client) { return ChildWindowFromPoint(window, client); }

bool linkStartsWithNoCase(const char* text, const char* prefix)
{
    // The prefix must be in lower case, since only the text is converted. A text shorter than the
    // prefix fails at its terminator, so nothing is read beyond it.
    for (; *prefix; ++text, ++prefix)
        if (std::tolower(static_cast<unsigned char>(*text)) != *prefix) return false;
    return true;
}

// An address the browser may get: an http or https address, or one that
// begins with "www.", with no blank or control character that could make it
// more than one argument.
bool isLinkableAddress(const char* address)
{
    if (!linkStartsWithNoCase(address, "http://") && !linkStartsWithNoCase(address, "https://") &&
        !linkStartsWithNoCase(address, "www."))
        return false;
    // The cast keeps bytes from 0x80 up from counting as negative, so they are not taken for
    // control characters.
    for (const char* c = address; *c; ++c)
        if (static_cast<unsigned char>(*c) <= 0x20 || *c == 0x7F) return false;
    return true;
}

// The shell returns a number in the shape of a handle; values up to 32 are error codes.
bool browserStarted(HINSTANCE result) { return reinterpret_cast<intptr_t>(result) > 32; }

HINSTANCE handToBrowser(HWND window, const char* address)
{
    return ShellExecuteA(window, "open", address, nullptr, nullptr, SW_SHOWNORMAL);
}

// Runs a program that was found for web pages with the address as its
// parameters.
HINSTANCE runWithAddress(HWND window, const char* program, const char* address)
{
    return ShellExecuteA(window, "open", program, address, nullptr, SW_SHOWNORMAL);
}

// The default value of a key of HKEY_CLASSES_ROOT; empty when missing.
std::string linkClassesDefault(const std::string& keyName)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    char value[kRegistryTextSize] = {};
    // One byte is held back from the query, so the zeroed buffer stays terminated even if the
    // stored string has no terminator of its own.
    DWORD type = 0, size = sizeof value - 1;
    LONG result = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    // Just plain strings are accepted; a value with environment variables to expand has another
    // type and counts as missing.
    if (result != ERROR_SUCCESS || type != REG_SZ) return {};
    return std::string(value, strnlen(value, size));
}

// The program the shell finds for a ".htm" page, asked about an empty page
// made once, exclusively, in the private temporary folder; the page stays
// when the browser then starts.
bool openThroughLookupPage(HWND window, const char* address)
{
    char folder[MAX_PATH] = {};
    DWORD length = GetTempPathA(sizeof folder, folder);
    // When the buffer is too small the call returns the length it would need, so a result at or
    // above the size is a failure too.
    if (length == 0 || length >= sizeof folder) return false;
    std::filesystem::path page = std::filesystem::path(folder) / kLookupPage;
    // One attempt is enough, as the callback gives the same path each time.
    auto made = kv::platform::createExclusiveFile([&](int) -> std::optional<std::filesystem::path> { return page; }, 1);
    // A page an earlier lookup left is used as it is.
    if (!made && errno != EEXIST) return false;
    char program[MAX_PATH] = {};
    bool started = false;
    // The lookup goes by an existing file, which is why the page has to be made first.
    if (browserStarted(FindExecutableA(page.string().c_str(), nullptr, program)))
        started = browserStarted(runWithAddress(window, program, address));
    made.reset();
    if (!started) {
        std::error_code ignored;
        // This also takes away a page left by an earlier lookup. A failed removal is ignored,
        // because the next lookup can use the page.
        std::filesystem::remove(page, ignored);
    }
    return started;
}

// The program registered for ".htm" pages: its open command names a
// program file, from the command's second character (after its opening
// quotation mark) up to and including ".exe".
bool openThroughRegisteredProgram(HWND window, const char* address)
{
    std::string type = linkClassesDefault(".htm");
    if (type.empty()) return false;
    std::string command = linkClassesDefault(type + "\\shell\\open\\command");
    size_t exe = command.find(".exe");
    if (exe == std::string::npos || exe < 1) return false;
    // In "C:\web\view.exe" with its quotation marks, ".exe" is found at 12, so 15 characters from
    // position 1 give the path without the marks.
    std::string program = command.substr(1, exe + 3);
    return browserStarted(runWithAddress(window, program.c_str(), address));
}

// The control's text measured only: a context like the parent's, with the
// control's font.
RECT measuredText(HWND control)
{
    HDC dc = CreateCompatibleDC(nullptr);
    auto font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    std::string text = linkText(control);
    RECT measure {0, 0, 0, 0};
    // The rectangle starts empty and is enlarged to the text; with this flag nothing is drawn.
    DrawTextA(dc, text.c_str(), -1, &measure, DT_CALCRECT);
    if (old) SelectObject(dc, old);
    DeleteDC(dc);
    return measure;
}

}  // namespace

// Sets font and text first, then hooks the dialog and the control. A further call for the same
// control renews its font, text and size and returns at the mark, so its colours and address stay
// those of the first call.
BOOL MakeHyperlink(HWND dialog, int controlId, int cursorId, const char* text, BOOL underline, COLORREF normal,
    COLORREF highlight, const char* address)
{
    HWND control = GetDlgItem(dialog, controlId);
    if (!control) return FALSE;
    LOGFONTA font {};
    auto dialogFont = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    // The font is derived from the dialog's, and just when its whole description was copied;
    // otherwise the control keeps the font it has.
    if (dialogFont && GetObjectA(dialogFont, sizeof font, &font) == sizeof font) {
        font.lfUnderline = underline ? 1 : 0;
        if (HFONT made = CreateFontIndirectA(&font)) {
            // The new font goes in before the previous one is deleted, so the control is not left
            // with a deleted font.
            SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
            // The link's font is its own: the one it had before goes.
            if (HANDLE previous = RemovePropA(control, kLinkFont)) DeleteObject(static_cast<HFONT>(previous));
            SetPropA(control, kLinkFont, made);
        }
    }
    SetWindowTextA(control, text ? text : "");
    // Comes after the font, which decides the measured size, and before the style change below,
    // which overwrites the alignment that FitToText reads.
    FitToText(control);
    // The cursor is kept on the dialog and shared by its links, so the first link's cursorId
    // decides for all of them.
    if (!GetPropA(dialog, kHandCursor)) {
        auto module = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
        SetPropA(dialog, kHandCursor, LoadCursorA(module, MAKEINTRESOURCEA(static_cast<WORD>(cursorId))));
    }
    // The dialog is hooked once, however many links it has. Hooking it again would store
    // HyperlinkWndProc as its own predecessor, and passing on a message would then call itself
    // without end.
    if (!GetPropA(dialog, kOldProcedure)) {
        LONG_PTR old = SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HyperlinkWndProc));
        SetPropA(dialog, kOldProcedure, reinterpret_cast<HANDLE>(old));
    }
    if (HANDLE existing = GetPropA(control, kLinkMark)) return static_cast<BOOL>(reinterpret_cast<uintptr_t>(existing));
    LONG style = GetWindowLongA(control, GWL_STYLE);
    // The low four bits give way to the owner-drawn type, so the control asks its parent to draw
    // it through WM_DRAWITEM.
    SetWindowLongA(control, GWL_STYLE, static_cast<LONG>((static_cast<DWORD>(style) & ~0xFu) | SS_OWNERDRAW));
    SetPropA(control, kLinkMark, reinterpret_cast<HANDLE>(uintptr_t {1}));
    LONG_PTR old = SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HyperlinkWndProc));
    SetPropA(control, kOldProcedure, reinterpret_cast<HANDLE>(old));
    SetPropA(control, kNormalColour, linkColourValue(normal));
    BOOL result = SetPropA(control, kHighlightColour, linkColourValue(highlight));
    if (address) {
        // The property owns this copy, so the caller's string may go away; WM_DESTROY releases it
        // with delete[].
        auto* copy = new char[std::strlen(address) + 1];
        std::strcpy(copy, address);
        result = SetPropA(control, kJumpAddress, copy);
    }
    return result;
}

// Resizes the control to its measured text and keeps its top edge and the edge it is aligned to,
// so the visible text does not jump.
void FitToText(HWND control)
{
    HWND parent = GetParent(control);
    if (!control || !parent) return;
    RECT measure = measuredText(control);
    RECT area {};
    GetWindowRect(control, &area);
    POINT corners[2] = {{area.left, area.top}, {area.right, area.bottom}};
    // The window rectangle is in screen coordinates, while a child is moved in its parent's client
    // coordinates.
    ScreenToClient(parent, &corners[0]);
    ScreenToClient(parent, &corners[1]);
    int width = measure.right - measure.left, height = measure.bottom - measure.top;
    auto style = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE));
    auto exStyle = static_cast<DWORD>(GetWindowLongA(control, GWL_EXSTYLE));
    bool rightAligned = (style & SS_TYPEMASK) == SS_RIGHT || (exStyle & WS_EX_RIGHT);
    // For a control from 100 to 300 and a text 80 wide, right alignment gives a left edge of 220;
    // otherwise it stays at 100.
    int left = rightAligned ? corners[1].x - width : corners[0].x;
    MoveWindow(control, left, corners[0].y, width, height, TRUE);
}

void GrowToText(HWND control)
{
    HWND parent = GetParent(control);
    if (!control || !parent) return;
    RECT measure = measuredText(control);
    RECT area {};
    GetWindowRect(control, &area);
    POINT topLeft {area.left, area.top};
    ScreenToClient(parent, &topLeft);
    // The multiplication comes before the division, so a fraction is dropped once, at the end: a
    // width of 90 becomes 110, and a height of 13 becomes 26.
    MoveWindow(control, topLeft.x, topLeft.y, (measure.right - measure.left) * 11 / 9,
        (measure.bottom - measure.top) * 2, TRUE);
}

// Works in screen coordinates, so the two windows need not share a parent. The flags are applied
// in order and a later one wins on its axis: left together with right ends at the right edge. An
// axis without a flag keeps its position.
void AlignWindow(HWND reference, HWND window, UINT flags)
{
    RECT to {}, from {};
    if (!GetWindowRect(reference, &to) || !GetWindowRect(window, &from)) return;
    int width = from.right - from.left, height = from.bottom - from.top;
    POINT at {from.left, from.top};
    // A reference from 100 to 140 and a window 20 high give 100 + (40 - 20) / 2 = 110.
    if (flags & kAlignCentreVertically) at.y = to.top + (to.bottom - to.top - height) / 2;
    if (flags & kAlignCentreHorizontally) at.x = to.left + (to.right - to.left - width) / 2;
    if (flags & kAlignLeft) at.x = to.left;
    if (flags & kAlignRight) at.x = to.right - width;
    if (flags & kAlignTop) at.y = to.top;
    if (flags & kAlignBottom) at.y = to.bottom - height;
    // A child is placed relative to its parent's client area, a top-level window on the screen, so
    // the conversion is for children alone.
    if (static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)) & WS_CHILD) ScreenToClient(GetParent(window), &at);
    MoveWindow(window, at.x, at.y, width, height, TRUE);
}

// Serves the dialog and its links alike; the mark tells which kind of window a message reached.
// What is not answered here goes on to the procedure that was in place before.
LRESULT HyperlinkWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Read on entry, because WM_DESTROY removes the property and still needs the value for its
    // last call.
    auto old = reinterpret_cast<WNDPROC>(GetPropA(window, kOldProcedure));
    auto passOn = [&] {
        return old ? CallWindowProcA(old, window, message, wParam, lParam)
                   : DefWindowProcA(window, message, wParam, lParam);
    };
    switch (message) {
    case WM_DESTROY:
        // The former procedure is put back before the properties go, so messages after this one
        // reach it directly.
        if (old) SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        for (const char* name : {kHandCursor, kOldProcedure, kLinkMark, kNormalColour, kHighlightColour})
            RemovePropA(window, name);
        // A window without an address gives null here, which delete[] accepts, so the dialog can
        // take the same path as a link.
        delete[] static_cast<char*>(RemovePropA(window, kJumpAddress));
        if (HANDLE font = RemovePropA(window, kLinkFont)) DeleteObject(static_cast<HFONT>(font));
        return old ? CallWindowProcA(old, window, message, wParam, lParam) : 0;
    case WM_PAINT:
        if (isLinkWindow(window)) drawLinkOnParent(window, linkColour(window, kNormalColour));
        // The message still goes on after the drawing, so that the control's own painting
        // validates its area; otherwise WM_PAINT would keep coming.
        return passOn();
    case WM_SETCURSOR: {
        POINT at {};
        GetCursorPos(&at);
        ScreenToClient(window, &at);
        // The lookup returns the window itself where it has no child, so this test also holds when
        // the message reached the link and not the dialog.
        if (!isLinkWindow(linkChildAt(window, at))) return passOn();
        HWND dialog = isLinkWindow(window) ? GetParent(window) : window;
        SetCursor(static_cast<HCURSOR>(GetPropA(dialog, kHandCursor)));
        // A nonzero answer ends the handling, so the cursor just set is not replaced by the
        // default one.
        return 1;
    }
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (!item || !isLinkWindow(item->hwndItem)) return passOn();
        // The context and rectangle that come with the message already belong to the control, so
        // no mapping to the parent is needed.
        drawLinkTextInto(item->hDC, item->hwndItem, linkColour(item->hwndItem, kNormalColour), item->rcItem, 0);
        return 1;
    }
    case WM_MOUSEMOVE: {
        POINT at = linkMousePoint(lParam);
        // No record is kept of which link is highlighted. Each move over the dialog redraws its
        // links in the colour for the current point, so a link the mouse has left gets its normal
        // colour back with the next move.
        for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            if (!isLinkWindow(child)) continue;
            POINT inChild = at;
            MapWindowPoints(window, child, &inChild, 1);
            RECT client {};
            GetClientRect(child, &client);
            drawLinkOnParent(child, linkColour(child, PtInRect(&client, inChild) ? kHighlightColour : kNormalColour));
        }
        return passOn();
    }
    case WM_LBUTTONDOWN: {
        // Over an empty part of the dialog this is the dialog itself, which has no mark, so
        // nothing is opened.
        HWND under = linkChildAt(window, linkMousePoint(lParam));
        if (isLinkWindow(under)) followLinkOf(window, under);
        return passOn();
    }
    default:
        return passOn();
    }
}

void OpenUrl(HWND window, const char* address)
{
    // The filter comes first because the shell's "open" would also start a program or a document
    // if it were given a path. Other addresses are dropped without a message.
    if (!address || !*address || !isLinkableAddress(address)) return;
    if (browserStarted(handToBrowser(window, address))) return;
    // The fallbacks look for the program behind ".htm" pages, first by asking the shell and then
    // by reading the registry, for systems where the address itself could not be opened.
    if (openThroughLookupPage(window, address)) return;
    openThroughRegisteredProgram(window, address);
}
