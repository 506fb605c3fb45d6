/*
 * Plays simulated user actions into modal windows, hands out answers prepared for message boxes,
 * open-file dialogs and menus, and keeps a journal of what happened. The script functions queue
 * steps; runScriptStep takes them one at a time and runs them on the thread that calls it, where
 * most look up a control by ID and send it or its parent the messages a user would cause. Queues,
 * answers and journal share one mutex, while window state is read under the separate model lock.
 * Messages are sent with neither lock held, because their handlers may come back into this code.
 */
#include "platform/ui/UiTest.h"
#include "platform/ui/WindowModel.h"

#include "platform/text/TextConversion.h"

#include <algorithm>
#include <deque>

namespace kv::ui {
namespace {

using kv::platform::utf16ToUtf8;
using kv::platform::utf8ToUtf16;

// Every field below the lock is read and written under it. The mutex is not recursive, so code
// holding it must not call journal, addStep or the other functions that take it. The queues are
// filled at the back and used up from the front.
struct Script {
    std::mutex lock;
    std::deque<std::function<void(HWND)>> steps;
    std::deque<int> answers;
    std::deque<UINT> menuChoices;
    std::deque<OpenFileAnswer> openFiles;
    bool armed = false;
    DWORD idleLimit = INFINITE;
    std::vector<JournalEntry> journal;
};

// Allocated once and never deleted, so a thread still in a modal loop during static destruction
// finds the state intact.
Script& script()
{
    static Script* s = new Script;
    return *s;
}

void addStep(std::function<void(HWND)> step)
{
    {
        std::lock_guard guard(script().lock);
        script().steps.push_back(std::move(step));
    }
    // A loop already waiting for messages would not notice the new step by itself. The wake comes
    // after the lock is released, so the woken thread can take the step at once.
    wakeAllQueues();
}

// The control with the ID in the modal window or its visible descendants,
// breadth first so the window's own buttons come before a page's.
HWND controlIn(HWND modal, int id)
{
    std::lock_guard guard(modelLock());
    std::deque<HWND> pending {modal};
    while (!pending.empty()) {
        Window* w = find(pending.front());
        pending.pop_front();
        if (!w) continue;
        for (HWND c : w->children) {
            Window* child = find(c);
            if (!(child->style & WS_VISIBLE)) continue;
            if (child->id == id && !child->isDialog) return c;
            pending.push_back(c);
        }
    }
    return nullptr;
}

// The caption is cut to the 63 characters that fit the buffer with its terminator.
void noControl(HWND modal, int id)
{
    char caption[64];
    GetWindowTextA(modal, caption, sizeof caption);
    journal("script", "no control " + std::to_string(id) + " in \"" + caption + "\"");
}

std::string quotedText(const std::u16string& text) { return "\"" + utf16ToUtf8(text) + "\""; }

// Appends one line for the window and then recurses into its children, hidden ones included. A
// button with ID 1 and the text OK at depth 1 gives two spaces, the class name, then: 1 "OK"
// visible enabled. An ID of 0 is left out. Each level takes the model lock again while its caller
// holds it, so that lock has to be recursive.
void describe(HWND hwnd, int depth, std::string& out)
{
    std::lock_guard guard(modelLock());
    Window* w = find(hwnd);
    if (!w) return;
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + utf16ToUtf8(w->cls->name);
    if (w->id) out += " " + std::to_string(w->id);
    out += " " + quotedText(w->text);
    out += (w->style & WS_VISIBLE) ? " visible" : " hidden";
    out += (w->style & WS_DISABLED) ? " disabled" : " enabled";
    std::u16string cls = lowerClass(*w);
    const ControlState& c = w->control;
    if (cls == u"button") {
        DWORD type = w->style & BS_TYPEMASK;
        // These button types have no check state to show; the remaining types, such as check boxes
        // and radio buttons, do.
        if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && type != BS_GROUPBOX && type != BS_OWNERDRAW)
            out += c.check == BST_CHECKED ? " checked" : c.check == BST_INDETERMINATE ? " indeterminate" : " unchecked";
    } else if (cls == u"combobox" || cls == u"listbox") {
        out += " items [";
        for (size_t i = 0; i < c.items.size(); ++i)
            out += (i ? ", " : "") + quotedText(c.items[i]);
        out += "] selected " + std::to_string(c.current);
    } else if (cls == u"msctls_updown32" || cls == u"msctls_trackbar32" || cls == u"msctls_progress32") {
        out += " position " + std::to_string(c.pos) + " of " + std::to_string(c.low) + ".." + std::to_string(c.high);
    } else if (cls == u"scrollbar") {
        out += " position " + std::to_string(c.pos) + " of " + std::to_string(c.low) + ".." + std::to_string(c.high) +
            " page " + std::to_string(c.page);
    } else if (cls == u"sysanimate32") {
        out += c.clip.empty() ? " no clip" : " clip \"" + c.clip + "\"" + (c.playing ? " playing" : " stopped");
    } else if (cls == u"systabcontrol32") {
        out += " tabs [";
        for (size_t i = 0; i < c.tabs.size(); ++i)
            out += (i ? ", " : "") + quotedText(c.tabs[i].text);
        out += "] selected " + std::to_string(c.current);
    }
    out += "\n";
    for (HWND child : w->children)
        describe(child, depth + 1, out);
}

// A step on the control with the ID; a missing control is noted instead.
void addControlStep(int controlId, std::function<void(HWND modal, HWND control)> act)
{
    addStep([controlId, act = std::move(act)](HWND modal) {
        if (HWND c = controlIn(modal, controlId))
            act(modal, c);
        else
            noControl(modal, controlId);
    });
}

}  // namespace

bool runScriptStep(HWND modal)
{
    std::function<void(HWND)> step;
    {
        std::lock_guard guard(script().lock);
        if (script().steps.empty()) return false;
        // The step leaves the queue and the lock is released before it runs. A step may write to
        // the journal, queue more steps or open another dialog whose loop calls this function
        // again; holding the lock would deadlock, and leaving the step queued would play it twice.
        step = std::move(script().steps.front());
        script().steps.pop_front();
    }
    step(modal);
    return true;
}

DWORD scriptIdleLimit()
{
    std::lock_guard guard(script().lock);
    return script().armed ? script().idleLimit : INFINITE;
}

// The wider return type keeps -1, for no choice queued, apart from every UINT command, including
// 0, which dismisses a menu.
long long nextMenuChoice()
{
    std::lock_guard guard(script().lock);
    if (script().menuChoices.empty()) return -1;
    UINT choice = script().menuChoices.front();
    script().menuChoices.pop_front();
    return choice;
}

int nextMessageBoxAnswer()
{
    std::lock_guard guard(script().lock);
    if (script().answers.empty()) return -1;
    int answer = script().answers.front();
    script().answers.pop_front();
    return answer;
}

// With nothing queued, the caller's answer is left untouched.
bool nextOpenFileAnswer(OpenFileAnswer& answer)
{
    std::lock_guard guard(script().lock);
    if (script().openFiles.empty()) return false;
    answer = std::move(script().openFiles.front());
    script().openFiles.pop_front();
    return true;
}

void journal(const std::string& kind, const std::string& text)
{
    std::lock_guard guard(script().lock);
    script().journal.push_back(JournalEntry {kind, text});
}

// The description is finished before journal takes the script lock, so the two locks are not
// nested here.
void recordShown(HWND hwnd) { journal("dialog", describeWindow(hwnd)); }

// Open-file answers are dropped too. The journal is kept, so a test that wants a fresh one also
// calls clearJournal.
void resetScript(DWORD idleLimitMs)
{
    std::lock_guard guard(script().lock);
    Script& s = script();
    s.steps.clear();
    s.answers.clear();
    s.menuChoices.clear();
    s.openFiles.clear();
    s.armed = true;
    s.idleLimit = idleLimitMs;
}

// Steps still queued stay there and can still be played; only the idle limit stops counting.
void disarmScript()
{
    std::lock_guard guard(script().lock);
    script().armed = false;
}

void scriptPress(int controlId)
{
    addControlStep(controlId, [](HWND, HWND c) { SendMessageA(c, BM_CLICK, 0, 0); });
}

void scriptChoose(int controlId, int index)
{
    // Setting a selection by message does not notify the parent as a user's choice does, so the
    // notification is sent separately. A control of another class is left alone without a journal
    // entry.
    addControlStep(controlId, [index](HWND, HWND c) {
        std::u16string cls;
        {
            std::lock_guard guard(modelLock());
            cls = lowerClass(*find(c));
        }
        if (cls == u"combobox") {
            SendMessageA(c, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
            notifyParent(c, CBN_SELCHANGE);
        } else if (cls == u"listbox") {
            SendMessageA(c, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
            // LB_SETCURSEL serves single-selection list boxes and LB_SETSEL multiple-selection
            // ones, so sending both covers either kind.
            SendMessageA(c, LB_SETSEL, TRUE, index);
            notifyParent(c, LBN_SELCHANGE);
        } else if (cls == u"systabcontrol32") {
            NMHDR changing {nullptr, 0, TCN_SELCHANGING};
            // A nonzero answer to TCN_SELCHANGING means the parent refuses to leave the current
            // tab, so the selection stays.
            if (sendNotify(c, &changing)) return;
            SendMessageA(c, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
            NMHDR changed {nullptr, 0, TCN_SELCHANGE};
            sendNotify(c, &changed);
        }
    });
}

void scriptType(int controlId, const std::string& utf8)
{
    addControlStep(controlId, [utf8](HWND modal, HWND c) {
        SetFocus(c);
        std::u16string text = utf8ToUtf16(utf8);
        bool combo;
        {
            std::lock_guard guard(modelLock());
            combo = lowerClass(*find(c)) == u"combobox";
        }
        SendMessageW(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        // WM_SETTEXT does not make a combo box report an edit, so its parent is told here.
        if (combo) notifyParent(c, CBN_EDITCHANGE);
        // Taking the focus away lets handlers that act on losing it, such as validation, run
        // within the same step.
        SetFocus(modal);
    });
}

void scriptSpin(int controlId, int delta)
{
    addControlStep(controlId, [delta](HWND, HWND c) {
        // The position is a signed 16-bit value in the low word: 0xFFFB must become -5, not 65531.
        int pos = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(SendMessageA(c, UDM_GETPOS, 0, 0))));
        NMUPDOWN change {{nullptr, 0, UDN_DELTAPOS}, pos, delta};
        // The parent may veto the change with a nonzero answer or rewrite iDelta, which is why the
        // sum below uses change.iDelta and not delta.
        if (sendNotify(c, &change.hdr)) return;
        LPARAM range = SendMessageA(c, UDM_GETRANGE, 0, 0);
        int high = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(range)));
        int low = static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(range)));
        // A spin control may have its limits reversed, so they are sorted first, as clamp needs.
        // The value stops at the end and does not wrap: position 9 with delta 3 in 0..10 gives 10.
        int next = std::clamp(pos + change.iDelta, std::min(low, high), std::max(low, high));
        SendMessageA(c, UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(next), 0));
        HWND parent = GetParent(c);
        SendMessageA(
            parent, WM_VSCROLL, MAKEWPARAM(TB_THUMBPOSITION, static_cast<WORD>(next)), reinterpret_cast<LPARAM>(c));
    });
}

void scriptSlide(int controlId, int position)
{
    addControlStep(controlId, [position](HWND, HWND c) {
        SendMessageA(c, TBM_SETPOS, TRUE, position);
        // The position is read back so the parent hears the one the control kept, should it have
        // limited the request.
        int pos = static_cast<int>(SendMessageA(c, TBM_GETPOS, 0, 0));
        HWND parent = GetParent(c);
        SendMessageA(
            parent, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(c));
        SendMessageA(parent, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(c));
    });
}

void scriptScroll(int controlId, WORD code, int position)
{
    addControlStep(controlId, [code, position](HWND, HWND c) {
        int thumb = 0;
        bool vertical = false;
        {
            std::lock_guard guard(modelLock());
            Window* w = find(c);
            ControlState& state = w->control;
            vertical = (w->style & SBS_VERT) != 0;
            // The thumb cannot leave the bar.
            const int pageSpan = state.page > 0 ? static_cast<int>(state.page) - 1 : 0;
            // With range 0..100 and page 10 the last thumb position is 100 - 9 = 91, so a request
            // for 250 becomes 91. The inner max keeps the upper bound from falling below low when
            // the page is larger than the range, which clamp does not allow.
            thumb = std::clamp(position, state.low, std::max(state.low, state.high - pageSpan));
            // The message carries just 16 bits of the position, so 70000 would arrive as 4464; the
            // track position holds the full value for a handler that asks for it.
            if (code == SB_THUMBTRACK) state.trackPos = thumb;
        }
        const bool thumbCode = code == SB_THUMBPOSITION || code == SB_THUMBTRACK;
        const UINT message = vertical ? WM_VSCROLL : WM_HSCROLL;
        HWND parent = GetParent(c);
        SendMessageA(
            parent, message, MAKEWPARAM(code, thumbCode ? static_cast<WORD>(thumb) : 0), reinterpret_cast<LPARAM>(c));
        // The parent's handler may have destroyed the bar.
        if (IsWindow(c)) SendMessageA(parent, message, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(c));
    });
}

void scriptSelectPage(int index)
{
    // PSM_SETCURSEL, spelled out so this file needs no property-sheet header.
    addStep([index](HWND modal) { SendMessageA(modal, WM_USER + 101, static_cast<WPARAM>(index), 0); });
}

void scriptCloseWith(INT_PTR result)
{
    addStep([result](HWND modal) {
        bool dialog;
        {
            std::lock_guard guard(modelLock());
            Window* w = find(modal);
            dialog = w && w->isDialog;
        }
        // Ended after the model lock is released. A modal window that is not a dialog stays open,
        // though the step is used up.
        if (dialog) EndDialog(modal, result);
    });
}

void scriptHelp(int controlId)
{
    // The cursor is not moved first, so MousePos is wherever an earlier step left it. SendMessageA
    // returns after the handler is done, so the local struct lives long enough.
    addControlStep(controlId, [controlId](HWND, HWND c) {
        HELPINFO info {sizeof(HELPINFO), HELPINFO_WINDOW, controlId, c, 0, {0, 0}};
        GetCursorPos(&info.MousePos);
        SendMessageA(GetParent(c), WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    });
}

void scriptContextMenu(int controlId)
{
    addControlStep(
        controlId, [](HWND, HWND c) { SendMessageA(GetParent(c), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(c), 0); });
}

void scriptPoint(int controlId, WPARAM keys)
{
    addControlStep(controlId, [keys](HWND, HWND c) { pointAt(c, keys); });
}

void scriptClickAt(int controlId, int x, int y, WPARAM keys)
{
    addControlStep(controlId, [x, y, keys](HWND, HWND c) { clickAt(c, {x, y}, keys); });
}

void scriptKey(int controlId, WPARAM key)
{
    // The result of pressKey is dropped, so a key the control does not want leaves no journal
    // entry.
    addControlStep(controlId, [key](HWND, HWND c) { pressKey(c, key); });
}

void scriptClick(int controlId, WPARAM keys)
{
    addControlStep(controlId, [keys](HWND, HWND c) { clickOn(c, keys); });
}

// The step receives the modal window and runs without the script lock, so it may call the other
// functions here.
void scriptCall(std::function<void(HWND)> step) { addStep(std::move(step)); }

// Unlike addStep this wakes no queue, so the answer should be queued before the step that opens
// the box.
void answerMessageBox(int answer)
{
    std::lock_guard guard(script().lock);
    script().answers.push_back(answer);
}

void answerOpenFile(const std::string& folder, const std::vector<std::string>& names, DWORD filterIndex)
{
    OpenFileAnswer answer {utf8ToUtf16(folder), {}, filterIndex};
    for (const std::string& name : names)
        answer.names.push_back(utf8ToUtf16(name));
    std::lock_guard guard(script().lock);
    script().openFiles.push_back(std::move(answer));
}

void chooseMenuItem(UINT command)
{
    std::lock_guard guard(script().lock);
    script().menuChoices.push_back(command);
}

// Returns a copy, so the caller can walk it while other threads add entries.
std::vector<JournalEntry> journalEntries()
{
    std::lock_guard guard(script().lock);
    return script().journal;
}

void clearJournal()
{
    std::lock_guard guard(script().lock);
    script().journal.clear();
}

namespace {

// Where a click at the control lands, and the point in that window's client
// coordinates.
// The window a click at the screen point over the control reaches, with the
// point in that window's client coordinates; the cursor moves there.
HWND mouseTargetAt(HWND control, POINT screen, POINT& client)
{
    // Moved before any message goes out, so a handler that calls GetCursorPos sees the new place.
    SetCursorPos(screen.x, screen.y);
    HWND target = control;
    {
        std::lock_guard guard(modelLock());
        Window* w = find(control);
        // A static control lets the mouse through unless it asks to be told.
        if (w && lowerClass(*w) == u"static" && !(w->style & SS_NOTIFY) && find(w->parent)) target = w->parent;
    }
    client = screen;
    // Converted for the target, not the control: a borderless static at (20,30) in its parent,
    // clicked at its own (5,5), gives the parent (25,35).
    ScreenToClient(target, &client);
    return target;
}

HWND mouseTarget(HWND control, POINT& client)
{
    RECT area {};
    GetWindowRect(control, &area);
    return mouseTargetAt(control, {(area.left + area.right) / 2, (area.top + area.bottom) / 2}, client);
}

// Negative coordinates survive as 16-bit two's complement: -1 travels as 0xFFFF and reads back as
// -1 through a signed word.
LPARAM pointParam(POINT p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

}  // namespace

void pointAt(HWND control, WPARAM keys)
{
    POINT client;
    HWND target = mouseTarget(control, client);
    SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    SendMessageA(target, WM_MOUSEMOVE, keys, pointParam(client));
}

void clickOn(HWND control, WPARAM keys)
{
    // The button is not down yet during the move, so its bit is removed. With MK_CONTROL |
    // MK_LBUTTON, the move and the release carry MK_CONTROL alone and the press carries both.
    pointAt(control, keys & ~MK_LBUTTON);
    POINT client;
    // Worked out afresh, since a handler of the move may have shifted the control.
    HWND target = mouseTarget(control, client);
    SendMessageA(target, WM_LBUTTONDOWN, keys | MK_LBUTTON, pointParam(client));
    // The press may have destroyed the window, for example by closing its dialog.
    if (IsWindow(target)) SendMessageA(target, WM_LBUTTONUP, keys & ~MK_LBUTTON, pointParam(client));
}

void clickAt(HWND control, POINT point, WPARAM keys)
{
    POINT screen = point;
    ClientToScreen(control, &screen);
    POINT client;
    // Found once and used for all the messages below. pointAt would not do here, as it aims at the
    // centre of the control.
    HWND target = mouseTargetAt(control, screen, client);
    SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    SendMessageA(target, WM_MOUSEMOVE, keys & ~MK_LBUTTON, pointParam(client));
    SendMessageA(target, WM_LBUTTONDOWN, keys | MK_LBUTTON, pointParam(client));
    if (IsWindow(target)) SendMessageA(target, WM_LBUTTONUP, keys & ~MK_LBUTTON, pointParam(client));
}

bool pressKey(HWND control, WPARAM key)
{
    // The four arrow codes are consecutive, from VK_LEFT through up and right to VK_DOWN.
    const bool arrow = key >= VK_LEFT && key <= VK_DOWN;
    const LRESULT code = SendMessageA(control, WM_GETDLGCODE, key, 0);
    // The dialog manager keeps arrows and other navigation keys for itself
    // unless the control asks for them.
    if (!(code & DLGC_WANTALLKEYS) && !(arrow && (code & DLGC_WANTARROWS))) return false;
    // The 1 is a repeat count of one; on release the two top bits also say that the key was down
    // and is now going up. No WM_CHAR is sent, so text is entered with scriptType instead.
    SendMessageA(control, WM_KEYDOWN, key, 1);
    if (IsWindow(control)) SendMessageA(control, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
    return true;
}

// A handle that names no window gives an empty string.
std::string describeWindow(HWND hwnd)
{
    std::string out;
    describe(hwnd, 0, out);
    return out;
}

}  // namespace kv::ui
