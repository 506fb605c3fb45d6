/*
 * Draws windows of the model into bitmaps and hands out the device contexts that programs paint
 * with. renderWindow makes a bitmap and paintTree fills it from the outside in: frame, standard
 * control look, the window's own WM_PAINT, then the children. While a window is being rendered it
 * is listed in targets, so dcFor leads BeginPaint and GetDC into that bitmap; at other times they
 * draw on an image kept for the window in ownImages. Both maps are shared state under modelLock,
 * which is released before messages are sent, because handlers may call back into this code.
 */
#include "platform/ui/UiTest.h"
#include "platform/ui/WindowModel.h"

#include "platform/dc/DeviceContext.h"

#include <algorithm>

namespace kv::ui {
namespace {

constexpr int kItemHeight = 15;  // list and combo items, pixels

// Where a window's client area lies in the bitmap of the rendering under way.
struct Target {
    HBITMAP bitmap;
    POINT origin;  // the window's client origin in the bitmap
    RECT clip;     // in bitmap coordinates
};

// Read and changed under modelLock. The bitmaps in ownImages belong to this map and are deleted
// when their entry is dropped; those in targets belong to whoever asked for the rendering.
struct Painting {
    std::map<HWND, Target> targets;  // windows being rendered
    // What a window shows on the screen once it drew outside a rendering: its
    // last rendering with that drawing on it, the whole window with its frame.
    std::map<HWND, HBITMAP> ownImages;
};

Painting& painting()
{
    // Made on first use and not destroyed, so it stays usable while other statics are torn down at
    // exit.
    static Painting* p = new Painting;
    return *p;
}

// WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so both must be present; a plain
// border would pass a simple non-zero test.
bool framedWindow(const Window& w) { return !(w.style & WS_CHILD) && (w.style & WS_CAPTION) == WS_CAPTION; }

// The window and every window above it.
std::vector<HWND> windowAndAncestors(HWND hwnd)
{
    std::vector<HWND> line;
    // Starts with the window itself and ends at the first parent that find does not know.
    for (Window* w = find(hwnd); w; w = find(w->parent))
        line.push_back(handleOf(w->value));
    return line;
}

// Drops what the windows showed on the screen; the caller holds the lock.
void forgetScreens(const std::vector<HWND>& windows)
{
    for (HWND hwnd : windows) {
        auto it = painting().ownImages.find(hwnd);
        if (it == painting().ownImages.end()) continue;
        DeleteObject(it->second);
        painting().ownImages.erase(it);
    }
}

// A device context on the window's client area: into the rendering under
// way, else onto what the window shows on the screen, which starts as a
// rendering of the window when it is visible.
HDC dcFor(HWND hwnd)
{
    int cx, cy;
    POINT client {0, 0};
    bool visible;
    {
        // The lock covers the lookups and ends before renderWindow, which sends messages to window
        // procedures.
        std::lock_guard guard(modelLock());
        auto it = painting().targets.find(hwnd);
        if (it != painting().targets.end())
            return kv::dc::createTargetDC(it->second.bitmap, it->second.origin.x, it->second.origin.y, it->second.clip);
        Window* w = find(hwnd);
        // An unknown window still gets a context to draw on, one pixel large, instead of null.
        if (!w) return kv::dc::createImageDC(1, 1);
        cx = std::max(w->cx, 1);
        cy = std::max(w->cy, 1);
        if (framedWindow(*w)) client = {kFrame, kFrame + kCaption};
        // The index operator adds an empty entry for a window seen for the first time; the test
        // for own below sorts that case out.
        HBITMAP own = painting().ownImages[hwnd];
        SIZE size = kv::dc::bitmapSize(own);
        if (own && size.cx == cx && size.cy == cy)
            return kv::dc::createTargetDC(own, client.x, client.y, RECT {client.x, client.y, cx, cy});
        // The kept image is missing or has the size from before a resize, so it is dropped and
        // made anew.
        forgetScreens({hwnd});
    }
    visible = IsWindowVisible(hwnd);
    HBITMAP shown = nullptr;
    if (visible) {
        shown = renderWindow(hwnd);
    } else {
        // A hidden window starts from a fresh image without a rendering, so no WM_PAINT is sent on
        // its account.
        HDC image = kv::dc::createImageDC(cx, cy);
        shown = kv::dc::targetBitmap(image);
        DeleteDC(image);
    }
    std::lock_guard guard(modelLock());
    // The lock was free while the image was made, so another one may have been stored meanwhile;
    // overwriting the entry without deleting it would leak that bitmap.
    forgetScreens({hwnd});
    painting().ownImages[hwnd] = shown;
    return kv::dc::createTargetDC(shown, client.x, client.y, RECT {client.x, client.y, cx, cy});
}

// A copy of what drawing needs from a window, taken under the lock. Drawing then works from the
// copy, since owner-drawn items send messages that may change or destroy the window.
struct Look {
    std::u16string cls;
    std::u16string text;
    DWORD style;
    RECT rect;  // client rectangle
    HFONT font;
    ControlState state;
    HWND parent;
    LONG_PTR id;
};

void fill(HDC dc, RECT r, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void frame(HDC dc, RECT r, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    FrameRect(dc, &r, brush);
    DeleteObject(brush);
}

// A classic 3-D edge: light top-left and dark bottom-right, or the reverse.
void edge(HDC dc, RECT r, bool raised)
{
    // The bottom and right strips are drawn last, so the top-right and bottom-left corners take
    // their colour.
    COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_BTNSHADOW);
    fill(dc, RECT {r.left, r.top, r.right, r.top + 1}, raised ? light : dark);
    fill(dc, RECT {r.left, r.top, r.left + 1, r.bottom}, raised ? light : dark);
    fill(dc, RECT {r.left, r.bottom - 1, r.right, r.bottom}, raised ? RGB(0, 0, 0) : light);
    fill(dc, RECT {r.right - 1, r.top, r.right, r.bottom}, raised ? RGB(0, 0, 0) : light);
}

void text(HDC dc, const std::u16string& t, RECT r, UINT format, COLORREF color)
{
    // "&" marks a mnemonic; it is not drawn.
    std::u16string shown;
    // The ++i inside the condition steps onto the second of two ampersands: "A&&B" keeps one of
    // them, "&Apply" becomes "Apply", and a single one at the end of the text is dropped.
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i] != u'&' || (i + 1 < t.size() && t[i + 1] == u'&' && ++i)) shown += t[i];
    SetTextColor(dc, color);
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, shown.c_str(), -1, &r, format);
}

// The text's lines: its own line breaks, and breaks at blanks so that each
// line fits the width (a word wider than the width stands alone).
std::vector<std::u16string> wrappedLines(HDC dc, const std::u16string& t, LONG width)
{
    // DT_CALCRECT measures without drawing.
    auto widthOf = [&](const std::u16string& part) {
        RECT measure {0, 0, 0, 0};
        DrawTextW(dc, part.c_str(), -1, &measure, DT_CALCRECT);
        return measure.right - measure.left;
    };
    std::vector<std::u16string> lines;
    // The condition is <= so that an empty text still yields one empty line, and a text ending in
    // a line break yields an empty last line. For "a\nb" start goes 0, 2, 4 and the loop ends, as
    // 4 is past the size of 3.
    for (size_t start = 0; start <= t.size();) {
        size_t end = std::min(t.find(u'\n', start), t.size());
        std::u16string rest = t.substr(start, end - start);
        // Lines may end in CR LF; the CR must not be measured or drawn.
        if (!rest.empty() && rest.back() == u'\r') rest.pop_back();
        while (widthOf(rest) > width) {
            // Looks for the last blank whose preceding text fits, moving left from the end. With
            // room for 8 equal characters, "one two three" is cut at the blank at index 7, giving
            // "one two" and "three"; the blank itself is dropped.
            size_t cut = rest.rfind(u' ');
            while (cut != std::u16string::npos && cut > 0 && widthOf(rest.substr(0, cut)) > width)
                cut = rest.rfind(u' ', cut - 1);
            // No usable blank: the rest stays in one piece, and leaving here keeps the loop from
            // running for ever.
            if (cut == std::u16string::npos || cut == 0) break;
            lines.push_back(rest.substr(0, cut));
            rest = rest.substr(cut + 1);
        }
        lines.push_back(rest);
        start = end + 1;
    }
    return lines;
}

void arrow(HDC dc, int cx, int cy, bool down)
{
    HBRUSH brush = CreateSolidBrush(0);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    // Without a pen the brush fill alone shows, with no outline around the small triangle.
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    int tip = down ? 3 : -2, base = down ? -1 : 2;
    POINT points[3] = {{cx - 3, cy + base}, {cx + 4, cy + base}, {cx, cy + tip}};
    Polygon(dc, points, 3);
    // The brush has to be out of the context before it is deleted.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
}

// A multi-line edit's lines, as they stand: tabs move to the next stop (the
// text is taken as fixed-pitch for it), and with ES_AUTOVSCROLL the last
// lines that fit are shown, as after the caret went to the end.
void editLines(HDC dc, const Look& l, RECT r, COLORREF ink)
{
    RECT measure {0, 0, 0, 0};
    DrawTextW(dc, u"X", -1, &measure, DT_CALCRECT);
    // At least 1, because both measures are used as divisors or loop steps below.
    const LONG lineHeight = std::max<LONG>(1, measure.bottom - measure.top);
    const LONG charWidth = std::max<LONG>(1, measure.right - measure.left);
    std::vector<LONG> stops;
    // The stops are kept in dialog units and compared in pixels.
    for (int du : l.state.tabStops)
        stops.push_back(std::max(1, dialogUnitsX(du)));
    // One stop is an interval that repeats over the whole line. Several stops are positions, and
    // past the last of them, or with none set, tabs fall on multiples of 32 dialog units.
    const LONG every = stops.size() == 1 ? stops[0] : std::max(1, dialogUnitsX(32));
    if (stops.size() == 1) stops.clear();
    auto nextStop = [&](LONG x) {
        for (LONG stop : stops)
            if (stop > x) return stop;
        // The next multiple strictly above x, so a tab always advances: with every at 64, x 64
        // gives 128 and x 70 gives 128 too.
        return (x / every + 1) * every;
    };
    std::vector<std::u16string> lines(1);
    for (char16_t c : l.text) {
        if (c == u'\r') continue;
        if (c == u'\n') {
            lines.emplace_back();
        } else if (c == u'\t') {
            LONG x = static_cast<LONG>(lines.back().size()) * charWidth;
            const LONG stop = nextStop(x);
            // Tabs become blanks up to or just past the stop: with 7-pixel characters and a stop
            // at 64, a tab at the line's start adds 10 blanks and ends at 70.
            while (x < stop) {
                lines.back() += u' ';
                x += charWidth;
            }
        } else {
            lines.back() += c;
        }
    }
    // A closing line break opens no further line, so it does not push a line of text out of view.
    if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    // Whole lines only: a height of 100 with 13-pixel lines fits 7, so of 10 lines an
    // auto-scrolling edit shows those from index 3 on.
    const size_t fit = static_cast<size_t>(std::max<LONG>(1, (r.bottom - r.top) / lineHeight));
    const size_t first = (l.style & ES_AUTOVSCROLL) && lines.size() > fit ? lines.size() - fit : 0;
    SetTextColor(dc, ink);
    SetBkMode(dc, TRANSPARENT);
    RECT line {r.left, r.top, r.right, r.top + lineHeight};
    for (size_t i = first; i < lines.size() && line.top < r.bottom; ++i) {
        DrawTextW(dc, lines[i].c_str(), -1, &line, DT_LEFT | DT_SINGLELINE);
        line.top += lineHeight;
        line.bottom += lineHeight;
    }
}

// Leaves an item's drawing to the control's parent through WM_DRAWITEM. The message is sent, not
// posted, so the record on the stack and the context are still alive while the handler uses them.
// An item without stored data passes 0.
void drawItem(HWND control, const Look& look, UINT type, UINT item, RECT rect, HDC dc, bool selected)
{
    DRAWITEMSTRUCT di {type, static_cast<UINT>(look.id), item, ODA_DRAWENTIRE,
        (selected ? ODS_SELECTED : 0u) | ((look.style & WS_DISABLED) ? ODS_DISABLED : 0u), control, dc, rect,
        item < look.state.itemData.size() ? static_cast<ULONG_PTR>(look.state.itemData[item]) : 0};
    SendMessageA(look.parent, WM_DRAWITEM, static_cast<WPARAM>(look.id), reinterpret_cast<LPARAM>(&di));
}

// Draws the standard look for the window's class, in client coordinates. The names compared are
// lower case, as paintTree fills cls through lowerClass. A class not listed gets nothing here and
// relies on its own WM_PAINT.
void drawLook(HWND hwnd, const Look& l, HDC dc)
{
    const RECT& r = l.rect;
    COLORREF ink = (l.style & WS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_WINDOWTEXT);
    COLORREF face = GetSysColor(COLOR_BTNFACE), white = GetSysColor(COLOR_WINDOW);
    if (l.cls == u"#32770") {
        fill(dc, r, face);
    } else if (l.cls == u"button") {
        DWORD type = l.style & BS_TYPEMASK;
        int mid = (r.top + r.bottom) / 2;
        switch (type) {
        case BS_OWNERDRAW:
            drawItem(hwnd, l, ODT_BUTTON, 0, r, dc, false);
            break;
        case BS_GROUPBOX:
            // The frame starts 6 pixels down so that its top line runs behind the middle of the
            // caption; the fill below then clears the line where the text stands.
            frame(dc, RECT {r.left, r.top + 6, r.right, r.bottom}, GetSysColor(COLOR_BTNSHADOW));
            if (!l.text.empty()) {
                RECT t {r.left + 8, r.top, r.right - 8, r.top + 14};
                RECT measure = t;
                DrawTextW(dc, l.text.c_str(), -1, &measure, DT_CALCRECT);
                fill(dc, RECT {t.left - 2, t.top, measure.right + 2, t.top + 13}, face);
                text(dc, l.text, t, DT_LEFT, ink);
            }
            break;
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: {
            // A 13-pixel square around the middle: a control 20 high has mid 10 and a box from 4
            // to 17.
            RECT box {r.left, mid - 6, r.left + 13, mid + 7};
            fill(dc, box, l.state.check == BST_INDETERMINATE ? face : white);
            edge(dc, box, false);
            // The indeterminate state gets the mark too, and differs by its grey field.
            if (l.state.check != BST_UNCHECKED) {
                HPEN pen = CreatePen(PS_SOLID, 2, ink);
                HGDIOBJ old = SelectObject(dc, pen);
                MoveToEx(dc, box.left + 3, mid, nullptr);
                LineTo(dc, box.left + 5, mid + 3);
                LineTo(dc, box.left + 10, mid - 3);
                SelectObject(dc, old);
                DeleteObject(pen);
            }
            text(dc, l.text, RECT {r.left + 17, r.top, r.right, r.bottom}, DT_LEFT | DT_VCENTER | DT_SINGLELINE, ink);
            break;
        }
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: {
            // Stock brushes need no deleting; the pen made here does, once the old one is back in
            // the context.
            HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
            HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
            HGDIOBJ oldPen = SelectObject(dc, pen);
            Ellipse(dc, r.left, mid - 6, r.left + 13, mid + 7);
            if (l.state.check == BST_CHECKED) {
                SelectObject(dc, GetStockObject(BLACK_BRUSH));
                Ellipse(dc, r.left + 4, mid - 2, r.left + 9, mid + 3);
            }
            SelectObject(dc, oldPen);
            SelectObject(dc, oldBrush);
            DeleteObject(pen);
            text(dc, l.text, RECT {r.left + 17, r.top, r.right, r.bottom}, DT_LEFT | DT_VCENTER | DT_SINGLELINE, ink);
            break;
        }
        default:
            fill(dc, r, face);
            edge(dc, r, true);
            // The default button's black frame goes over the outer pixels of the raised edge.
            if (type == BS_DEFPUSHBUTTON) frame(dc, r, RGB(0, 0, 0));
            text(dc, l.text, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE, ink);
        }
    } else if (l.cls == u"static") {
        // SS_LEFT, SS_CENTER and SS_RIGHT are 0, 1 and 2, so the comparison with SS_RIGHT below
        // picks the plain text kinds. Other kinds, and a bitmap control without an image, draw
        // nothing.
        DWORD type = l.style & SS_TYPEMASK;
        if (type == SS_OWNERDRAW) {
            drawItem(hwnd, l, ODT_STATIC, 0, r, dc, false);
        } else if (type == SS_BITMAP && l.state.image) {
            // BitBlt reads from a context, so the image is selected into a temporary one and taken
            // out again before that context is deleted.
            HDC source = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(source, l.state.image);
            SIZE size = kv::dc::bitmapSize(l.state.image);
            BitBlt(dc, 0, 0, size.cx, size.cy, source, 0, 0, SRCCOPY);
            SelectObject(source, old);
            DeleteDC(source);
        } else if (type <= SS_RIGHT) {
            // A static text keeps its line breaks and wraps at blanks, one
            // line under the other.
            UINT format = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
            RECT line = r;
            for (const std::u16string& part : wrappedLines(dc, l.text, r.right - r.left)) {
                if (line.top >= r.bottom) break;
                // The height comes from a fixed letter, not from the part, so that an empty line
                // takes up as much room as the others.
                RECT measure = line;
                DrawTextW(dc, u"X", -1, &measure, DT_CALCRECT);
                text(dc, part, line, format, ink);
                line.top += std::max<LONG>(measure.bottom - measure.top, 1);
            }
        }
    } else if (l.cls == u"edit") {
        fill(dc, r, (l.style & (WS_DISABLED | ES_READONLY)) ? face : white);
        edge(dc, r, false);
        if (l.style & ES_MULTILINE)
            editLines(dc, l, RECT {r.left + 3, r.top + 2, r.right - 2, r.bottom - 2}, ink);
        else
            text(
                dc, l.text, RECT {r.left + 3, r.top, r.right - 2, r.bottom}, DT_LEFT | DT_VCENTER | DT_SINGLELINE, ink);
    } else if (l.cls == u"combobox") {
        // A combo box's rectangle may include the room for its dropped list; the closed box takes
        // at most the top 21 pixels.
        RECT box {r.left, r.top, r.right, std::min<LONG>(r.bottom, r.top + 21)};
        fill(dc, box, white);
        edge(dc, box, false);
        RECT button {box.right - 17, box.top + 2, box.right - 2, box.bottom - 2};
        fill(dc, button, face);
        edge(dc, button, true);
        arrow(dc, (button.left + button.right) / 2, (button.top + button.bottom) / 2, true);
        RECT item {box.left + 3, box.top + 2, button.left - 1, box.bottom - 2};
        // Without a current item there is nothing for the parent to draw, so the text is drawn
        // instead.
        if ((l.style & CBS_OWNERDRAWFIXED) && l.state.current >= 0)
            drawItem(hwnd, l, ODT_COMBOBOX, static_cast<UINT>(l.state.current), item, dc, false);
        else
            text(dc, l.text, item, DT_LEFT | DT_VCENTER | DT_SINGLELINE, ink);
    } else if (l.cls == u"listbox") {
        fill(dc, r, white);
        edge(dc, r, false);
        // Multiple-selection lists keep a flag per item in selected, which must be as long as
        // items; single-selection lists compare with current.
        bool multi = l.style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
        for (size_t i = 0; i < l.state.items.size(); ++i) {
            RECT item {r.left + 2, r.top + 2 + static_cast<LONG>(i) * kItemHeight, r.right - 2,
                r.top + 2 + static_cast<LONG>(i + 1) * kItemHeight};
            // An item that starts inside the box is drawn even if it does not fit: in a box 50
            // high, items start at 2, 17, 32 and 47, and the context's clip cuts the last one.
            if (item.top >= r.bottom - 2) break;
            bool selected = multi ? l.state.selected[i] : static_cast<int>(i) == l.state.current;
            if (l.style & LBS_OWNERDRAWFIXED) {
                drawItem(hwnd, l, ODT_LISTBOX, static_cast<UINT>(i), item, dc, selected);
                continue;
            }
            if (selected) fill(dc, item, GetSysColor(COLOR_HIGHLIGHT));
            text(dc, l.state.items[i], RECT {item.left + 2, item.top, item.right, item.bottom},
                DT_LEFT | DT_VCENTER | DT_SINGLELINE, selected ? white : ink);
        }
    } else if (l.cls == u"msctls_updown32") {
        int mid = (r.top + r.bottom) / 2;
        for (RECT half : {RECT {r.left, r.top, r.right, mid}, RECT {r.left, mid, r.right, r.bottom}}) {
            fill(dc, half, face);
            edge(dc, half, true);
            // The lower half starts at mid, which is how the loop knows to point its arrow down.
            arrow(dc, (half.left + half.right) / 2, (half.top + half.bottom) / 2, half.top == mid);
        }
    } else if (l.cls == u"msctls_trackbar32") {
        int mid = (r.top + r.bottom) / 2;
        RECT channel {r.left + 6, mid - 2, r.right - 6, mid + 2};
        edge(dc, channel, false);
        // A range of zero width would make MulDiv divide by zero.
        int span = std::max(1, l.state.high - l.state.low);
        // In a control 200 wide the channel runs from 6 to 194; position 25 of 0 to 100 gives 6 +
        // 47 = 53 as the thumb's centre.
        int x = channel.left + MulDiv(l.state.pos - l.state.low, channel.right - channel.left, span);
        RECT thumb {x - 5, mid - 9, x + 6, mid + 9};
        fill(dc, thumb, face);
        edge(dc, thumb, true);
    } else if (l.cls == u"scrollbar") {
        fill(dc, r, face);
        edge(dc, r, false);
        const bool vertical = (l.style & SBS_VERT) != 0;
        const int length = vertical ? r.bottom - r.top : r.right - r.left;
        // The range includes both ends, and the last position is high - page + 1. With range 0 to
        // 99, page 10 and length 200, the thumb is 20 long, and position 90 puts it at 180, flush
        // with the end.
        const int span = std::max(1, l.state.high - l.state.low + 1);
        const int size =
            std::min(length, std::max(8, MulDiv(std::max<int>(static_cast<int>(l.state.page), 1), length, span)));
        const int at =
            MulDiv(l.state.pos - l.state.low, length - size, std::max(1, span - static_cast<int>(l.state.page)));
        RECT thumb = vertical ? RECT {r.left, r.top + at, r.right, r.top + at + size}
                              : RECT {r.left + at, r.top, r.left + at + size, r.bottom};
        // A disabled bar shows its trough without a thumb.
        if (!(l.style & WS_DISABLED)) {
            fill(dc, thumb, face);
            edge(dc, thumb, true);
        }
    } else if (l.cls == u"msctls_progress32") {
        fill(dc, r, face);
        edge(dc, r, false);
        int span = std::max(1, l.state.high - l.state.low);
        // The 4 is a 2-pixel margin on both sides: at half the range, a bar 104 wide is filled
        // from 2 to 52.
        int width = MulDiv(l.state.pos - l.state.low, r.right - r.left - 4, span);
        if (width > 0)
            fill(dc, RECT {r.left + 2, r.top + 2, r.left + 2 + width, r.bottom - 2}, GetSysColor(COLOR_HIGHLIGHT));
    } else if (l.cls == u"systabcontrol32") {
        RECT body {r.left, r.top + 20, r.right, r.bottom};
        fill(dc, body, face);
        edge(dc, body, true);
        int x = r.left + 2;
        for (size_t i = 0; i < l.state.tabs.size(); ++i) {
            RECT measure {0, 0, 0, 0};
            DrawTextW(dc, l.state.tabs[i].text.c_str(), -1, &measure, DT_CALCRECT);
            bool selected = static_cast<int>(i) == l.state.current;
            // The selected tab stands 2 pixels higher than the others.
            RECT tab {x, r.top + (selected ? 0 : 2), x + measure.right + 12, r.top + 21};
            fill(dc, tab, face);
            edge(dc, RECT {tab.left, tab.top, tab.right, tab.bottom + 2}, true);
            // Wipes the edge between the selected tab and the body, so that the two look like one
            // surface.
            if (selected) fill(dc, RECT {tab.left + 1, tab.bottom - 1, tab.right - 1, tab.bottom + 1}, face);
            text(dc, l.state.tabs[i].text, tab, DT_CENTER | DT_VCENTER | DT_SINGLELINE, ink);
            x = tab.right;
        }
    }
}

// Paints one window and, by recursion, its children into the bitmap. The origin is the window's
// outer corner in the bitmap until the frame is drawn, then the corner of its client area. The
// clip shrinks on the way down, so a child cannot draw outside its ancestors.
void paintTree(HWND hwnd, HBITMAP bitmap, POINT origin, RECT clip)
{
    Look look;
    std::vector<HWND> children;
    bool framed;
    HMENU menu;
    int cx, cy;
    {
        std::lock_guard guard(modelLock());
        Window* w = find(hwnd);
        // A hidden window ends the descent, which leaves its children out as well.
        if (!w || !(w->style & WS_VISIBLE)) return;
        look = Look {lowerClass(*w), w->text, w->style, {}, w->font, w->control, w->parent, w->id};
        children = w->children;
        framed = framedWindow(*w);
        menu = w->menu;
        cx = w->cx;
        cy = w->cy;
    }
    RECT windowRect {origin.x, origin.y, origin.x + cx, origin.y + cy};
    clip = RECT {std::max(clip.left, windowRect.left), std::max(clip.top, windowRect.top),
        std::min(clip.right, windowRect.right), std::min(clip.bottom, windowRect.bottom)};
    // Nothing of the window can be seen, so it is not listed as a target and gets no WM_PAINT.
    if (clip.right <= clip.left || clip.bottom <= clip.top) return;
    if (framed) {
        // The frame lies outside the client area, so it gets a context of its own, based on the
        // outer corner.
        HDC dc = kv::dc::createTargetDC(bitmap, origin.x, origin.y, clip);
        RECT all {0, 0, cx, cy};
        fill(dc, all, GetSysColor(COLOR_BTNFACE));
        edge(dc, all, true);
        RECT caption {kFrame, kFrame, cx - kFrame, kFrame + kCaption - 1};
        fill(dc, caption, GetSysColor(COLOR_ACTIVECAPTION));
        LOGFONTW bold {};
        bold.lfHeight = -11;
        bold.lfWeight = FW_BOLD;
        HFONT font = CreateFontIndirectW(&bold);
        HGDIOBJ old = SelectObject(dc, font);
        text(dc, look.text, RECT {caption.left + 4, caption.top, caption.right, caption.bottom},
            DT_LEFT | DT_VCENTER | DT_SINGLELINE, GetSysColor(COLOR_CAPTIONTEXT));
        // The font must leave the context before it is deleted.
        SelectObject(dc, old);
        DeleteObject(font);
        int bar = 0;
        if (menu) {
            bar = kMenuBar;
            RECT strip {kFrame, kFrame + kCaption, cx - kFrame, kFrame + kCaption + kMenuBar};
            fill(dc, strip, GetSysColor(COLOR_BTNFACE));
            LONG x = strip.left + 6;
            for (const auto& [label, enabled] : menuBarItems(menu)) {
                RECT size {0, 0, 0, 0};
                DrawTextW(dc, label.c_str(), -1, &size, DT_CALCRECT);
                text(dc, label, RECT {x, strip.top, x + size.right + 4, strip.bottom},
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
                x += size.right + 14;
            }
        }
        DeleteDC(dc);
        // From here on the origin, size and clip mean the client area, which a menu makes shorter
        // by kMenuBar.
        origin.x += kFrame;
        origin.y += kFrame + kCaption + bar;
        cx -= 2 * kFrame;
        cy -= 2 * kFrame + kCaption + bar;
        clip = RECT {std::max(clip.left, origin.x), std::max(clip.top, origin.y), std::min(clip.right, origin.x + cx),
            std::min(clip.bottom, origin.y + cy)};
    }
    look.rect = RECT {0, 0, cx, cy};
    {
        std::lock_guard guard(modelLock());
        // Must come before dcFor and WM_PAINT: they find the bitmap through this entry, and
        // without it dcFor would start another rendering of the same window.
        painting().targets[hwnd] = Target {bitmap, origin, clip};
    }
    HDC dc = dcFor(hwnd);
    HGDIOBJ oldFont = look.font ? SelectObject(dc, look.font) : nullptr;
    drawLook(hwnd, look, dc);
    if (oldFont) SelectObject(dc, oldFont);
    DeleteDC(dc);
    // Sent after the standard look, so that what the window paints itself lies on top of it.
    SendMessageA(hwnd, WM_PAINT, 0, 0);
    // Children come after their parent's painting, and later ones cover earlier ones.
    for (HWND child : children) {
        POINT at;
        {
            std::lock_guard guard(modelLock());
            // Looked up now and not with the list, since a handler that has just run may have
            // moved or destroyed the child.
            Window* c = find(child);
            if (!c) continue;
            at = POINT {origin.x + c->x, origin.y + c->y};
        }
        paintTree(child, bitmap, at, clip);
    }
    std::lock_guard guard(modelLock());
    // The entry stays until the children are done, because their handlers may draw on this window
    // too.
    painting().targets.erase(hwnd);
}

}  // namespace

void forgetPainting(HWND hwnd)
{
    std::lock_guard guard(modelLock());
    forgetScreens({hwnd});
}

// Returns a bitmap that the caller owns. A kept image is copied, as the original is deleted at the
// next repaint or resize; the lock is held during the copy so that no other thread can delete it
// meanwhile. Without one, the window is rendered afresh.
HBITMAP windowImage(HWND hwnd)
{
    {
        std::lock_guard guard(modelLock());
        auto it = painting().ownImages.find(hwnd);
        if (it != painting().ownImages.end()) {
            SIZE size = kv::dc::bitmapSize(it->second);
            HDC copy = kv::dc::createImageDC(size.cx, size.cy);
            HDC source = CreateCompatibleDC(copy);
            HGDIOBJ old = SelectObject(source, it->second);
            BitBlt(copy, 0, 0, size.cx, size.cy, source, 0, 0, SRCCOPY);
            SelectObject(source, old);
            DeleteDC(source);
            HBITMAP image = kv::dc::targetBitmap(copy);
            // The bitmap outlives the context that drew it.
            DeleteDC(copy);
            return image;
        }
    }
    return renderWindow(hwnd);
}

// Renders the window with its children into a new bitmap that the caller owns, or returns null
// when the window is unknown. It sends WM_PAINT to the windows it draws, so the lock must not be
// held by the caller.
HBITMAP renderWindow(HWND hwnd)
{
    int cx, cy;
    {
        std::lock_guard guard(modelLock());
        Window* w = find(hwnd);
        if (!w) return nullptr;
        cx = std::max(w->cx, 1);
        cy = std::max(w->cy, 1);
        // A repaint: the windows around it show it afresh.
        forgetScreens(windowAndAncestors(hwnd));
    }
    HDC image = kv::dc::createImageDC(cx, cy);
    HBITMAP bitmap = kv::dc::targetBitmap(image);
    DeleteDC(image);
    DWORD style;
    {
        std::lock_guard guard(modelLock());
        // The window may have gone while its image was made (another thread
        // can ask for a picture of a window its own thread destroys).
        Window* w = find(hwnd);
        if (!w) {
            DeleteObject(bitmap);
            return nullptr;
        }
        style = w->style;
        w->style |= WS_VISIBLE;  // a hidden window is drawn as if shown
    }
    paintTree(hwnd, bitmap, POINT {0, 0}, RECT {0, 0, cx, cy});
    std::lock_guard guard(modelLock());
    // Puts back the visible bit alone, so that other style changes made by handlers survive. The
    // window is looked up again because painting may have destroyed it.
    if (Window* w = find(hwnd)) w->style = (w->style & ~WS_VISIBLE) | (style & WS_VISIBLE);
    return bitmap;
}

}  // namespace kv::ui

using namespace kv::ui;

// Gives out the whole client area as the part to paint; no smaller update region is tracked. The
// context must go back through EndPaint.
HDC BeginPaint(HWND hWnd, PAINTSTRUCT* lpPaint)
{
    if (!lpPaint || !IsWindow(hWnd)) return nullptr;
    *lpPaint = PAINTSTRUCT {};
    lpPaint->hdc = dcFor(hWnd);
    GetClientRect(hWnd, &lpPaint->rcPaint);
    lpPaint->fErase = TRUE;
    return lpPaint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* lpPaint)
{
    // The drawing is in the bitmap already, so nothing is left but to free the context.
    if (lpPaint && lpPaint->hdc) DeleteDC(lpPaint->hdc);
    return TRUE;
}

HDC GetDC(HWND hWnd) { return dcFor(hWnd); }

int ReleaseDC(HWND, HDC hDC) { return DeleteDC(hDC) ? 1 : 0; }

// Queues no WM_PAINT. It drops the kept images of the window and its ancestors, so the next
// request for a picture renders them again; the rectangle and the erase flag play no part.
BOOL InvalidateRect(HWND hWnd, const RECT*, BOOL)
{
    if (!hWnd) return TRUE;
    std::lock_guard guard(modelLock());
    if (!find(hWnd)) return FALSE;
    forgetScreens(windowAndAncestors(hWnd));
    return TRUE;
}

BOOL UpdateWindow(HWND hWnd)
{
    if (!IsWindow(hWnd)) return FALSE;
    // Sent at once, whether or not anything was invalidated; outside a rendering the handler draws
    // on the window's kept image.
    SendMessageA(hWnd, WM_PAINT, 0, 0);
    return TRUE;
}
