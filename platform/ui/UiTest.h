#pragma once
// The control surface of the window model for tests and for a person: a
// script of user actions that modal loops play, the journal of what was
// shown, a text description of a window and its picture.
//
// Script steps run, in order, on the thread of the innermost modal loop,
// whenever that loop has no message to handle. A step names a control by ID;
// it is looked for in the modal window and its visible descendants (so a
// property sheet's buttons and its current page's controls are both found).
// While a script is armed (resetScript), a modal loop that stays idle with
// no step left for the idle limit ends its window with -1 and notes it in the
// journal, so a test never hangs on a dialog nobody answers.
#include "platform/ui/WinUser.h"

#include <functional>
#include <string>
#include <vector>

namespace kv::ui {

// Clears the script, the message-box answers and the menu choices, and arms
// the script with the idle limit in milliseconds.
void resetScript(DWORD idleLimitMs = 5000);
// Disarms the script: modal loops wait for messages without end again.
void disarmScript();

void scriptPress(int controlId);                          // a click (BM_CLICK)
void scriptChoose(int controlId, int index);              // a combo, list or tab item, with its notification
void scriptType(int controlId, const std::string& utf8);  // focus, new text, focus leaves
void scriptSpin(int controlId, int delta);                // a spin control's arrows
void scriptSlide(int controlId, int position);            // a track bar's thumb
// A scroll bar moved by the user: the code (SB_LINELEFT to SB_THUMBTRACK) to
// the parent with, for the thumb codes, the position kept on the bar, then
// SB_ENDSCROLL. The bar itself keeps its position; a thumb track is also
// its track position.
void scriptScroll(int controlId, WORD code, int position = 0);
void scriptSelectPage(int index);                           // a property sheet's tab
void scriptCloseWith(INT_PTR result);                       // EndDialog on the modal window
void scriptHelp(int controlId);                             // F1 on the control: WM_HELP to the window that holds it
void scriptContextMenu(int controlId);                      // a right click on the control: WM_CONTEXTMENU
void scriptPoint(int controlId, WPARAM keys = 0);           // the mouse over the control (pointAt)
void scriptClick(int controlId, WPARAM keys = MK_LBUTTON);  // a left click on the control (clickOn)
void scriptClickAt(int controlId, int x, int y, WPARAM keys = MK_LBUTTON);  // a left click at a point (clickAt)
void scriptKey(int controlId, WPARAM key);                                  // a key pressed on the control (pressKey)
void scriptCall(std::function<void(HWND modal)> step);
// The answers of the next message boxes, in order.
void answerMessageBox(int answer);
// The user's choice in the next open-file dialog: the folder (UTF-8), the
// names chosen in it and the filter (1 for the first). No names cancels.
void answerOpenFile(const std::string& folder, const std::vector<std::string>& names, DWORD filterIndex);
// The commands of the next pop-up menus, in order; 0 dismisses one.
void chooseMenuItem(UINT command);
// A user's choice of a command from the window's menu bar: when the command
// is there and neither it nor its sub-menu is grayed, WM_COMMAND is sent to
// the window (which may belong to another thread) and true answered. The menu
// and the choice go to the journal.
bool chooseFromMenuBar(HWND window, UINT command);

// The journal: every dialog and sheet shown (with its description), every
// message box with its answer, every menu with the command chosen, every end.
struct JournalEntry {
    std::string kind;  // "dialog", "messagebox", "openfile", "menu", "ended", "script"
    std::string text;
};
std::vector<JournalEntry> journalEntries();
void clearJournal();

// The window and its visible and hidden children, one line each: class, ID,
// text, states and the control's own state (check, items, selection,
// position).
std::string describeWindow(HWND hwnd);

// A picture of the window as it would be on a screen: its frame, the standard
// controls' looks and what its procedures paint (WM_PAINT, WM_DRAWITEM). The
// caller deletes the bitmap (DeleteObject).
HBITMAP renderWindow(HWND hwnd);

// What the window shows on the screen: its last rendering with what it drew
// outside painting (GetDC) since, or a fresh rendering when it drew nothing
// or was invalidated or repainted since. The caller deletes the bitmap.
HBITMAP windowImage(HWND hwnd);

// Moves the timers' clock (GetTickCount) ahead: the timers that fall due fire
// at once, in every thread's loop, without waiting in real time.
void advanceClock(DWORD ms);

// The innermost modal window of the calling thread; null outside a modal loop.
HWND modalWindow();

// The mouse over the centre of the control: the cursor moves there, and the
// window a click there reaches gets WM_SETCURSOR and WM_MOUSEMOVE with the
// key state (MK_ bits). That window is the control itself, or its parent for
// a static control without SS_NOTIFY, which lets the mouse through.
void pointAt(HWND control, WPARAM keys = 0);
// pointAt, then WM_LBUTTONDOWN with the key state and WM_LBUTTONUP.
void clickOn(HWND control, WPARAM keys = MK_LBUTTON);
// A left click at a point of the control's client area: the cursor moves
// there (GetCursorPos answers it) and the mouse messages reach the window a
// click there reaches, as for pointAt.
void clickAt(HWND control, POINT point, WPARAM keys = MK_LBUTTON);
// A key pressed while the control has the focus: the dialog manager asks the
// control with WM_GETDLGCODE and hands the key over (WM_KEYDOWN, WM_KEYUP)
// only when it wants all keys, or arrows for an arrow key. True when the
// control got the key.
bool pressKey(HWND control, WPARAM key);

}  // namespace kv::ui
