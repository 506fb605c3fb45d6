/*
 * Window procedures that give the built-in control classes their behaviour by reading and changing
 * a shared window model. A message reaches its class procedure, which changes the window's
 * ControlState under the model lock, mostly through withState, and hands what it does not know to
 * defWindowProc. Notifications to the parent go out after that lock is released, so a handler sees
 * the finished change. The state fields are reused: low and high are the selection in an edit
 * control but the range in the range controls. registerBuiltinClasses must run before windows of
 * these classes are created.
 */
#include "platform/ui/WindowModel.h"

#include "platform/text/TextConversion.h"

#include <algorithm>

namespace kv::ui {
namespace {

using kv::platform::ansiToUtf16;
using kv::platform::equalsIgnoreCase;

// Runs f on the control's state under the model lock; 0 for a dead window.
template <class F>
LRESULT withState(HWND hwnd, F f)
{
    // Held while f runs, so f should only touch the state; callers send messages after withState
    // returns, using locals that f filled in.
    std::lock_guard guard(modelLock());
    Window* w = find(hwnd);
    // The 0 for a dead window looks the same as a real 0 from f.
    return w ? f(*w, w->control) : 0;
}

DWORD styleOf(HWND hwnd)
{
    return static_cast<DWORD>(withState(hwnd, [](Window& w, ControlState&) { return static_cast<LRESULT>(w.style); }));
}

// Auto radio buttons of one group: from the nearest WS_GROUP sibling at or
// before the button to the next one after it.
void checkRadioInGroup(HWND button)
{
    // One lock covers the whole walk, because siblings refers into the parent's own list.
    std::lock_guard guard(modelLock());
    Window* w = find(button);
    Window* parent = w ? find(w->parent) : nullptr;
    if (!parent) return;
    auto& siblings = parent->children;
    // The walk relies on the button being in its parent's child list; at + 1 is valid only then.
    auto at = std::find(siblings.begin(), siblings.end(), button);
    auto first = at;
    // A button that has WS_GROUP itself starts the group; without one the group starts at the
    // first child. With children A(group), B, C(group), D, a click on B gives the range A to B.
    while (first != siblings.begin() && !(find(*first)->style & WS_GROUP))
        --first;
    // Starts behind the button, so that its own WS_GROUP does not end the group at once.
    auto last = at + 1;
    while (last != siblings.end() && !(find(*last)->style & WS_GROUP))
        ++last;
    for (auto it = first; it != last; ++it) {
        Window* s = find(*it);
        // Other controls in the range, manual radio buttons included, keep their state.
        if (lowerClass(*s) == u"button" && (s->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
            s->control.check = *it == button ? BST_CHECKED : BST_UNCHECKED;
    }
}

// The kind of button in the BS_TYPEMASK bits matters only for BM_CLICK; the check messages read
// and write the same value for every kind.
LRESULT buttonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case BM_GETCHECK:
        return withState(hwnd, [](Window&, ControlState& c) { return static_cast<LRESULT>(c.check); });
    case BM_SETCHECK:
        withState(hwnd, [&](Window&, ControlState& c) {
            c.check = static_cast<UINT>(wParam);
            return 0;
        });
        return 0;
    case BM_GETSTATE:
        return withState(hwnd, [](Window&, ControlState& c) { return static_cast<LRESULT>(c.check); });
    case BM_SETSTYLE:
        withState(hwnd, [&](Window& w, ControlState&) {
            // Only the low 16 bits hold button styles. The high bits stay, so WS_GROUP, WS_TABSTOP
            // and WS_DISABLED survive a change of kind.
            w.style = (w.style & ~0xFFFFu) | (wParam & 0xFFFF);
            return 0;
        });
        return 0;
    // The check state changes before the parent hears of the click, so a BN_CLICKED handler that
    // asks for BM_GETCHECK gets the new value. Kinds without an automatic state only notify.
    case BM_CLICK: {
        DWORD style = styleOf(hwnd);
        if (style & WS_DISABLED) return 0;
        switch (style & BS_TYPEMASK) {
        case BS_AUTOCHECKBOX:
        case BS_AUTO3STATE:
            withState(hwnd, [&](Window&, ControlState& c) {
                // Three-state boxes go 0, 1, 2 and back to 0. A two-state box in any state other
                // than checked becomes checked.
                c.check = (style & BS_TYPEMASK) == BS_AUTO3STATE
                    ? (c.check + 1) % 3
                    : (c.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
                return 0;
            });
            break;
        case BS_AUTORADIOBUTTON:
            checkRadioInGroup(hwnd);
            break;
        }
        notifyParent(hwnd, BN_CLICKED);
        return 0;
    }
    default:
        return defWindowProc(hwnd, msg, wParam, lParam);
    }
}

LRESULT staticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The previous image goes back to the caller, who can then release it; nothing is released
    // here.
    if (msg == STM_SETIMAGE)
        return withState(hwnd, [&](Window&, ControlState& c) {
            HGDIOBJ old = c.image;
            c.image = reinterpret_cast<HGDIOBJ>(lParam);
            return reinterpret_cast<LRESULT>(old);
        });
    // A static that asks to be told reports a click to its parent.
    if (msg == WM_LBUTTONUP && (GetWindowLongPtrA(hwnd, GWL_STYLE) & SS_NOTIFY)) {
        const int id = GetDlgCtrlID(hwnd);
        // The parent gets the id in the low word, the code in the high word and the control's
        // handle in lParam, the usual form of a control notification.
        SendMessageA(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), STN_CLICKED),
            reinterpret_cast<LPARAM>(hwnd));
        return 0;
    }
    return defWindowProc(hwnd, msg, wParam, lParam);
}

// The text is the window's own text; c.low and c.high are the two ends of the selection, equal
// when there is only a caret.
LRESULT editProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SETTEXT: {
        std::u16string text = messageText(lParam);
        bool changed = false;
        withState(hwnd, [&](Window& w, ControlState& c) {
            // A limit of 0 means no limit. With limit 5, "abcdefg" is stored as "abcde", and the
            // comparison below uses the shortened text.
            if (c.limit > 0 && text.size() > static_cast<size_t>(c.limit)) text.resize(static_cast<size_t>(c.limit));
            changed = w.text != text;
            w.text = text;
            // The caret moves to the end, so no old selection can point past a shorter text.
            c.low = c.high = static_cast<int>(text.size());
            return 0;
        });
        // Told only on a real difference, so a parent that sets the same text again from its
        // EN_CHANGE handler does not start an endless round.
        if (changed) notifyParent(hwnd, EN_CHANGE);
        return TRUE;
    }
    case EM_LIMITTEXT:
        withState(hwnd, [&](Window&, ControlState& c) {
            // Text that is already longer stays; the limit acts on the next WM_SETTEXT or
            // EM_REPLACESEL.
            c.limit = static_cast<int>(wParam);
            return 0;
        });
        return 0;
    case EM_GETLIMITTEXT:
        // 30000 is only the reported value when no limit is set; the text itself is then not cut.
        return withState(
            hwnd, [](Window&, ControlState& c) { return static_cast<LRESULT>(c.limit ? c.limit : 30000); });
    case EM_SETSEL:
        withState(hwnd, [&](Window& w, ControlState& c) {
            int size = static_cast<int>(w.text.size());
            // A negative position or one past the end means the end, so 0 and -1 select
            // everything: in a text of 5 characters low becomes 0 and high 5. The ends are not put
            // in order here; EM_REPLACESEL does that.
            auto clamp = [&](intptr_t v) { return v < 0 || v > size ? size : static_cast<int>(v); };
            c.low = clamp(static_cast<intptr_t>(wParam));
            c.high = clamp(lParam);
            return 0;
        });
        return 0;
    case EM_REPLACESEL: {
        std::u16string text = messageText(lParam);
        bool changed = false;
        withState(hwnd, [&](Window& w, ControlState& c) {
            // The ends are sorted and bounded by the text, because replace throws when its start
            // lies past the end.
            size_t low = std::min<size_t>(static_cast<size_t>(std::min(c.low, c.high)), w.text.size());
            size_t high = std::min<size_t>(static_cast<size_t>(std::max(c.low, c.high)), w.text.size());
            if (c.limit > 0) {
                // The limit applies to the text after the replacement. With limit 10, 8 characters
                // and 3 of them selected, 5 are kept and 5 may come in. The test for kept >= limit
                // keeps the unsigned subtraction from wrapping when the text is already too long.
                const size_t kept = w.text.size() - (high - low);
                const size_t limit = static_cast<size_t>(c.limit);
                const size_t room = kept >= limit ? 0 : limit - kept;
                if (text.size() > room) text.resize(room);
            }
            // Any replaced or inserted character counts, even if the new text equals the old;
            // WM_SETTEXT compares instead.
            changed = high > low || !text.empty();
            w.text.replace(low, high - low, text);
            c.low = c.high = static_cast<int>(low + text.size());
            return 0;
        });
        if (changed) notifyParent(hwnd, EN_CHANGE);
        return 0;
    }
    case EM_SETTABSTOPS:
        return withState(hwnd, [&](Window&, ControlState& c) {
            const auto* stops = reinterpret_cast<const int*>(lParam);
            // A count without an array is refused. A count of 0 is valid with a null array and
            // clears the stops.
            if (wParam && !stops) return static_cast<LRESULT>(FALSE);
            c.tabStops.assign(stops, stops + wParam);
            return static_cast<LRESULT>(TRUE);
        });
    case EM_GETSEL:
        return withState(hwnd, [&](Window&, ControlState& c) {
            // Both pointers are optional. They receive the full positions, while the packed return
            // value holds only 16 bits of each.
            if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(c.low);
            if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(c.high);
            return static_cast<LRESULT>(MAKELPARAM(static_cast<WORD>(c.low), static_cast<WORD>(c.high)));
        });
    case WM_SETFOCUS:
        notifyParent(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        notifyParent(hwnd, EN_KILLFOCUS);
        return 0;
    default:
        return defWindowProc(hwnd, msg, wParam, lParam);
    }
}

// Combo and list boxes keep the same item list; these are their messages
// mapped onto one set of operations.
struct ListMessages {
    // The tables below fill these by position, so a new message needs the same place here and in
    // both rows.
    UINT add, insert, remove, reset, setCursel, getCursel, getText, getTextLen, count, getData, setData, findExact;
    LRESULT err;
};
// The address of this table also serves as the mark of a combo box in listMessage, so pass the
// table itself, not a copy.
constexpr ListMessages kCombo {CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT, CB_SETCURSEL,
    CB_GETCURSEL, CB_GETLBTEXT, CB_GETLBTEXTLEN, CB_GETCOUNT, CB_GETITEMDATA, CB_SETITEMDATA, CB_FINDSTRINGEXACT,
    CB_ERR};
constexpr ListMessages kList {LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_SETCURSEL,
    LB_GETCURSEL, LB_GETTEXT, LB_GETTEXTLEN, LB_GETCOUNT, LB_GETITEMDATA, LB_SETITEMDATA, LB_FINDSTRINGEXACT, LB_ERR};

// Handles one message of the shared list set. True means that result is the answer, even when that
// answer is an error; false means a dead window or another message, and the caller goes on with
// its own handling.
bool listMessage(HWND hwnd, const ListMessages& m, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    std::u16string text;
    // Only for these three messages is lParam an input string; for others it may be a number or an
    // output buffer.
    if (msg == m.add || msg == m.insert || msg == m.findExact) text = messageText(lParam);
    std::lock_guard guard(modelLock());
    Window* w = find(hwnd);
    if (!w) return false;
    ControlState& c = w->control;
    int count = static_cast<int>(c.items.size());
    // Read as signed, so that a WPARAM of -1 arrives as -1 and not as a huge index.
    int index = static_cast<int>(static_cast<intptr_t>(wParam));
    bool valid = index >= 0 && index < count;
    if (msg == m.add || msg == m.insert) {
        // Adding appends without sorting. An insert at -1 or past the end appends too; an index
        // equal to the count is an ordinary append.
        int at = msg == m.add || index < 0 || index > count ? count : index;
        // items, itemData and selected run in parallel; each insert, removal and reset must change
        // all three alike.
        c.items.insert(c.items.begin() + at, text);
        c.itemData.insert(c.itemData.begin() + at, 0);
        c.selected.insert(c.selected.begin() + at, false);
        // Keeps the same item current: with current 2, an insert at 1 makes it 3. Without a
        // selection, -1 is below any position and stays.
        if (c.current >= at && msg == m.insert) ++c.current;
        result = at;
    } else if (msg == m.remove) {
        if (!valid) {
            result = m.err;
            return true;
        }
        c.items.erase(c.items.begin() + index);
        c.itemData.erase(c.itemData.begin() + index);
        c.selected.erase(c.selected.begin() + index);
        // Removing the current item leaves none selected; removing an earlier one moves the index
        // down, so current 3 becomes 2 after item 1 goes.
        if (c.current == index)
            c.current = -1;
        else if (c.current > index)
            --c.current;
        result = count - 1;
    } else if (msg == m.reset) {
        c.items.clear();
        c.itemData.clear();
        c.selected.clear();
        c.current = -1;
        result = 0;
    } else if (msg == m.setCursel) {
        // An invalid index, -1 included, clears the selection and gives the error value. The
        // parent is not notified.
        c.current = valid ? index : -1;
        // A combo box shows its choice as window text, so both must change together; a list box's
        // text is left alone.
        if (&m == &kCombo) w->text = valid ? c.items[static_cast<size_t>(index)] : std::u16string();
        result = valid ? index : m.err;
    } else if (msg == m.getCursel) {
        result = c.current;
    } else if (msg == m.getText) {
        // The message carries no buffer size, so the bound is merely a large number. The caller
        // must provide room for the length from getTextLen plus the ending zero.
        result = valid ? copyText(c.items[static_cast<size_t>(index)], 0x7FFFFFFF, lParam) : m.err;
    } else if (msg == m.getTextLen) {
        result = valid ? static_cast<LRESULT>(c.items[static_cast<size_t>(index)].size()) : m.err;
    } else if (msg == m.count) {
        result = count;
    } else if (msg == m.getData) {
        result = valid ? c.itemData[static_cast<size_t>(index)] : m.err;
    } else if (msg == m.setData) {
        if (valid) c.itemData[static_cast<size_t>(index)] = lParam;
        result = valid ? 0 : m.err;
    } else if (msg == m.findExact) {
        result = m.err;
        // The search starts behind the given item, so -1 searches from the top, and it stops at
        // the last item. In "a", "b", "A", a search for "a" from 0 finds 2.
        for (int i = std::max(index + 1, 0); i < count; ++i)
            if (equalsIgnoreCase(c.items[static_cast<size_t>(i)], text)) {
                result = i;
                break;
            }
    } else {
        return false;
    }
    return true;
}

// List messages come first; only what listMessage leaves over is looked at here.
LRESULT comboProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (listMessage(hwnd, kCombo, msg, wParam, lParam, result)) return result;
    if (msg == WM_KILLFOCUS) {
        notifyParent(hwnd, CBN_KILLFOCUS);
        return 0;
    }
    return defWindowProc(hwnd, msg, wParam, lParam);
}

// Adds the multiple-selection messages to the shared set. These work on the selected flags, which
// are separate from the current item that LB_SETCURSEL changes.
LRESULT listProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (listMessage(hwnd, kList, msg, wParam, lParam, result)) return result;
    std::lock_guard guard(modelLock());
    Window* w = find(hwnd);
    if (!w) return 0;
    ControlState& c = w->control;
    int count = static_cast<int>(c.items.size());
    switch (msg) {
    case LB_SETSEL: {
        int index = static_cast<int>(lParam);
        // Index -1 sets or clears the flag of the whole list.
        if (index == -1)
            std::fill(c.selected.begin(), c.selected.end(), wParam != 0);
        else if (index >= 0 && index < count)
            c.selected[static_cast<size_t>(index)] = wParam != 0;
        else
            return LB_ERR;
        return 0;
    }
    case LB_GETSEL: {
        int index = static_cast<int>(wParam);
        if (index < 0 || index >= count) return LB_ERR;
        // A single-selection list answers from the current item, the others from their flags.
        return (w->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) ? c.selected[static_cast<size_t>(index)]
                                                                : index == c.current;
    }
    case LB_SELITEMRANGE: {
        // Both ends are included, and the part past the last item is ignored: with 5 items, 3 to 9
        // touches items 3 and 4.
        int first = LOWORD(static_cast<uintptr_t>(lParam)), last = HIWORD(static_cast<uintptr_t>(lParam));
        for (int i = std::max(first, 0); i <= last && i < count; ++i)
            c.selected[static_cast<size_t>(i)] = wParam != 0;
        return 0;
    }
    case LB_GETSELCOUNT:
        return std::count(c.selected.begin(), c.selected.end(), true);
    case LB_GETSELITEMS: {
        auto out = reinterpret_cast<int*>(lParam);
        int n = 0;
        // wParam is the capacity of the caller's array; indexes are written in rising order until
        // it is full.
        for (int i = 0; i < count && n < static_cast<int>(wParam); ++i)
            if (c.selected[static_cast<size_t>(i)]) out[n++] = i;
        return n;
    }
    default:
        break;
    }
    return defWindowProc(hwnd, msg, wParam, lParam);
}

// Spin, track and progress controls keep a position in a range.
LRESULT updownProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Copied out of the state under the lock, so that the buddy gets its text after the lock is
    // released.
    HWND buddy = nullptr;
    int pos = 0;
    LRESULT result = withState(hwnd, [&](Window&, ControlState& c) -> LRESULT {
        switch (msg) {
        case UDM_SETRANGE:
            // The upper end is in the low word, the reverse of TBM_SETRANGE. The SHORT casts keep
            // negative ends: words 100 and 0xFFFB give high 100 and low -5.
            c.high = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam)));
            c.low = static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lParam)));
            return 0;
        case UDM_GETRANGE:
            return MAKELPARAM(static_cast<WORD>(c.high), static_cast<WORD>(c.low));
        case UDM_SETPOS: {
            int old = c.pos;
            c.pos = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam)));
            buddy = c.buddy;
            pos = c.pos;
            return old;
        }
        case UDM_GETPOS:
            // Only 16 bits are returned, so position -5 reads as 65531 until the caller casts it
            // to SHORT.
            return static_cast<WORD>(c.pos);
        case UDM_SETBUDDY: {
            HWND old = c.buddy;
            c.buddy = reinterpret_cast<HWND>(wParam);
            return reinterpret_cast<LRESULT>(old);
        }
        default:
            // Marks a message that is not handled here. UDM_SETPOS is exempt from the test below,
            // since its old position can truly be -1.
            return -1;
        }
    });
    if (msg == UDM_SETPOS && buddy) {
        std::u16string text = ansiToUtf16(std::to_string(pos));
        SendMessageW(buddy, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    if (result == -1 && msg != UDM_SETPOS) return defWindowProc(hwnd, msg, wParam, lParam);
    return result;
}

LRESULT trackbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case TBM_GETPOS:
        return withState(hwnd, [](Window&, ControlState& c) { return static_cast<LRESULT>(c.pos); });
    case TBM_GETRANGEMIN:
        return withState(hwnd, [](Window&, ControlState& c) { return static_cast<LRESULT>(c.low); });
    case TBM_GETRANGEMAX:
        return withState(hwnd, [](Window&, ControlState& c) { return static_cast<LRESULT>(c.high); });
    case TBM_SETPOS:
        return withState(hwnd, [&](Window&, ControlState& c) {
            // std::clamp needs its lower bound not above its upper one; the max guards a reversed
            // range, where the position then becomes low.
            c.pos = std::clamp(static_cast<int>(lParam), c.low, std::max(c.low, c.high));
            return 0;
        });
    case TBM_SETRANGE:
        return withState(hwnd, [&](Window&, ControlState& c) {
            c.low = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam)));
            c.high = static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lParam)));
            // A new range can leave the old position outside, so it is pulled in at once.
            c.pos = std::clamp(c.pos, c.low, std::max(c.low, c.high));
            return 0;
        });
    default:
        return defWindowProc(hwnd, msg, wParam, lParam);
    }
}

// The last position a whole page allows.
int lastScrollPosition(const ControlState& c)
{
    // For the range 0 to 99 and a page of 10 the span is 9 and the last position 90; without a
    // page it is 99. A page never pushes the result below low.
    const int pageSpan = c.page > 0 ? static_cast<int>(c.page) - 1 : 0;
    return std::max(c.low, c.high - pageSpan);
}

LRESULT scrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    // Range, page and position are applied in that order, because each bounds the next.
    case SBM_SETSCROLLINFO: {
        const auto* info = reinterpret_cast<const SCROLLINFO*>(lParam);
        if (!info) return 0;
        bool scrollable = true;
        const LRESULT pos = withState(hwnd, [&](Window&, ControlState& c) {
            if (info->fMask & SIF_RANGE) {
                c.low = info->nMin;
                c.high = std::max(info->nMin, info->nMax);
            }
            if (info->fMask & SIF_PAGE) c.page = info->nPage;
            // Computed in 64 bits, as the range 0 to INT_MAX already has one value more than an
            // int can hold. A page of 500 on the range 0 to 99 becomes 100.
            const auto span = static_cast<int64_t>(c.high) - c.low + 1;
            if (static_cast<int64_t>(c.page) > span) c.page = static_cast<UINT>(span);
            if (info->fMask & SIF_POS) c.pos = info->nPos;
            // Done even when no position was passed, since a new range or page may have moved the
            // last allowed one.
            c.pos = std::clamp(c.pos, c.low, lastScrollPosition(c));
            scrollable = lastScrollPosition(c) > c.low;
            return static_cast<LRESULT>(c.pos);
        });
        // The bar is enabled only if it has somewhere to scroll to; a page that fills the range
        // disables it.
        if (info->fMask & SIF_DISABLENOSCROLL) EnableWindow(hwnd, scrollable ? TRUE : FALSE);
        if (wParam) InvalidateRect(hwnd, nullptr, TRUE);
        // This is the position after the bounds were applied, which may differ from the one asked
        // for.
        return pos;
    }
    case SBM_GETSCROLLINFO:
        return withState(hwnd, [&](Window&, ControlState& c) -> LRESULT {
            auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
            if (!info) return FALSE;
            // Only the fields named in the mask are written; the rest of the caller's structure
            // stays.
            if (info->fMask & SIF_RANGE) {
                info->nMin = c.low;
                info->nMax = c.high;
            }
            if (info->fMask & SIF_PAGE) info->nPage = c.page;
            if (info->fMask & SIF_POS) info->nPos = c.pos;
            if (info->fMask & SIF_TRACKPOS) info->nTrackPos = c.trackPos;
            return TRUE;
        });
    default:
        return defWindowProc(hwnd, msg, wParam, lParam);
    }
}

LRESULT progressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Same guard against a reversed range as in the track bar.
    auto clamp = [](ControlState& c, int v) { return std::clamp(v, c.low, std::max(c.low, c.high)); };
    switch (msg) {
    case PBM_SETRANGE:
        return withState(hwnd, [&](Window&, ControlState& c) {
            LRESULT old = MAKELPARAM(static_cast<WORD>(c.low), static_cast<WORD>(c.high));
            // The ends are unsigned here, 0 to 65535, unlike the signed track bar range.
            c.low = LOWORD(static_cast<uintptr_t>(lParam));
            c.high = HIWORD(static_cast<uintptr_t>(lParam));
            c.pos = clamp(c, c.pos);
            return old;
        });
    case PBM_SETPOS:
        return withState(hwnd, [&](Window&, ControlState& c) {
            LRESULT old = c.pos;
            c.pos = clamp(c, static_cast<int>(wParam));
            return old;
        });
    case PBM_DELTAPOS:
        return withState(hwnd, [&](Window&, ControlState& c) {
            LRESULT old = c.pos;
            // wParam carries a signed distance, so the bar can also move back.
            c.pos = clamp(c, c.pos + static_cast<int>(wParam));
            return old;
        });
    case PBM_SETSTEP:
        return withState(hwnd, [&](Window&, ControlState& c) {
            LRESULT old = c.step;
            c.step = static_cast<int>(wParam);
            return old;
        });
    case PBM_STEPIT:
        // The position wraps to the start when a step passes the end.
        return withState(hwnd, [&](Window&, ControlState& c) {
            LRESULT old = c.pos;
            // In the range 0 to 100, position 95 with step 10 reaches 105 and wraps to 5. The
            // clamp afterwards catches a step longer than the range and a negative step.
            c.pos += c.step;
            if (c.pos > c.high) c.pos = c.low + (c.pos - c.high);
            c.pos = clamp(c, c.pos);
            return old;
        });
    case PBM_GETPOS:
        return withState(hwnd, [](Window&, ControlState& c) { return static_cast<LRESULT>(c.pos); });
    default:
        return defWindowProc(hwnd, msg, wParam, lParam);
    }
}

LRESULT tabProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case TCM_INSERTITEMA:
    case TCM_INSERTITEMW: {
        // Filled before the lock is taken. Fields that the mask does not name keep their defaults,
        // and both character forms end up as one UTF-16 item.
        TabItem item;
        if (msg == TCM_INSERTITEMA) {
            auto t = reinterpret_cast<const TCITEMA*>(lParam);
            if (!t) return -1;
            if ((t->mask & TCIF_TEXT) && t->pszText) item.text = ansiToUtf16(t->pszText);
            if (t->mask & TCIF_PARAM) item.param = t->lParam;
        } else {
            auto t = reinterpret_cast<const TCITEMW*>(lParam);
            if (!t) return -1;
            if ((t->mask & TCIF_TEXT) && t->pszText) item.text = t->pszText;
            if (t->mask & TCIF_PARAM) item.param = t->lParam;
        }
        return withState(hwnd, [&](Window&, ControlState& c) {
            size_t at = std::min(static_cast<size_t>(wParam), c.tabs.size());
            c.tabs.insert(c.tabs.begin() + static_cast<ptrdiff_t>(at), item);
            // The first tab becomes the selected one. Later inserts at or before the selection
            // move it along, so with tab 1 selected, an insert at 0 makes it 2.
            if (c.current < 0)
                c.current = 0;
            else if (static_cast<size_t>(c.current) >= at && c.tabs.size() > 1)
                ++c.current;
            return static_cast<LRESULT>(at);
        });
    }
    case TCM_GETITEMA:
        return withState(hwnd, [&](Window&, ControlState& c) -> LRESULT {
            auto t = reinterpret_cast<TCITEMA*>(lParam);
            if (!t || wParam >= c.tabs.size()) return FALSE;
            // A size of 0 or less must not get through: a negative one would turn into a huge
            // unsigned limit.
            if ((t->mask & TCIF_TEXT) && t->pszText && t->cchTextMax > 0) {
                WideScope scope(false);
                copyText(c.tabs[wParam].text, static_cast<WPARAM>(t->cchTextMax), reinterpret_cast<LPARAM>(t->pszText));
            }
            if (t->mask & TCIF_PARAM) t->lParam = c.tabs[wParam].param;
            return TRUE;
        });
    case TCM_GETITEMCOUNT:
        return withState(hwnd, [](Window&, ControlState& c) { return static_cast<LRESULT>(c.tabs.size()); });
    case TCM_DELETEALLITEMS:
        return withState(hwnd, [](Window&, ControlState& c) {
            c.tabs.clear();
            // With -1 here the next inserted tab is selected again.
            c.current = -1;
            return TRUE;
        });
    case TCM_GETCURSEL:
        return withState(hwnd, [](Window&, ControlState& c) { return static_cast<LRESULT>(c.current); });
    case TCM_SETCURSEL:
        return withState(hwnd, [&](Window&, ControlState& c) -> LRESULT {
            // A bad index leaves the selection alone. The parent is not notified of a change made
            // by message.
            if (wParam >= c.tabs.size()) return -1;
            LRESULT old = c.current;
            c.current = static_cast<int>(wParam);
            return old;
        });
    default:
        return defWindowProc(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

// Binds each class name to its procedure. "#32770" is the class createDialog uses, so dialogs too
// depend on this call.
void registerBuiltinClasses()
{
    static bool done = false;
    if (done) return;
    // Set before the loop, so a call made during registration returns at once.
    done = true;
    const struct {
        const char* name;
        WNDPROC proc;
    } classes[] = {
        {"Button", buttonProc},
        {"Static", staticProc},
        {"Edit", editProc},
        {"ComboBox", comboProc},
        {"ListBox", listProc},
        {"msctls_updown32", updownProc},
        {"msctls_trackbar32", trackbarProc},
        {"msctls_progress32", progressProc},
        {"ScrollBar", scrollBarProc},
        {"SysTabControl32", tabProc},
        {"SysAnimate32", animationProc},
        {"#32770", dialogProcedure},
    };
    for (const auto& c : classes) {
        WNDCLASSA wc {};
        wc.lpfnWndProc = c.proc;
        wc.lpszClassName = c.name;
        RegisterClassA(&wc);
    }
}

}  // namespace kv::ui

using namespace kv::ui;

// Works only for scroll bar controls (SB_CTL) and goes through the control's own message, so the
// result is the bounded position. A refused call also gives 0.
int SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw)
{
    if (nBar != SB_CTL || !lpsi) return 0;
    return static_cast<int>(SendMessageA(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(lpsi)));
}

BOOL GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi)
{
    if (nBar != SB_CTL || !lpsi) return FALSE;
    return SendMessageA(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(lpsi)) ? TRUE : FALSE;
}
