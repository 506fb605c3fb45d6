#pragma once
// The window model's inner parts, shared by the files of this directory only.
// All window state lives under one lock; a window procedure is never called
// with the lock held, so a procedure may call back into any window call.
#include "platform/resources/Templates.h"
#include "platform/ui/WinUser.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <sys/types.h>
#include <vector>

namespace kv::ui {

// A framed top-level window's border and title bar, pixels.
inline constexpr int kFrame = 3;
inline constexpr int kCaption = 18;
inline constexpr int kMenuBar = 19;  // below the caption of a window with a menu

struct WindowClass {
    std::u16string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
};

struct TabItem {
    std::u16string text;
    LPARAM param = 0;
};

// What the standard controls keep.
struct ControlState {
    std::vector<std::u16string> items;  // combo and list boxes
    std::vector<LPARAM> itemData;
    std::vector<bool> selected;  // multiple-selection list boxes
    int current = -1;            // selected item or tab
    UINT check = BST_UNCHECKED;
    int low = 0, high = 100, pos = 0, step = 10;  // spin, track, progress and scroll bars
    UINT page = 0;                                // scroll bars
    int trackPos = 0;                             // scroll bars: the thumb while it is dragged
    int limit = 0;                                // edits; 0 is no limit
    HWND buddy = nullptr;
    HGDIOBJ image = nullptr;
    std::vector<TabItem> tabs;
    std::vector<int> tabStops;  // edits, dialog units; empty: every 32
    std::string clip;           // animations: the resource opened, "" when none
    uint32_t clipFrames = 0;
    bool playing = false;
};

struct Window {
    uint32_t value = 0;
    std::shared_ptr<WindowClass> cls;
    std::u16string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // in the parent's client area, or on the screen
    HWND parent = nullptr;
    HWND owner = nullptr;
    std::vector<HWND> children;
    LONG_PTR id = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    std::map<int, LONG_PTR> dialogWords;
    std::map<std::u16string, HANDLE> props;  // names folded to one case
    DWORD threadId = 0;
    HFONT font = nullptr;
    HICON classIcon = nullptr;
    HMENU menu = nullptr;  // a top-level window's menu bar
    bool destroying = false;
    // Dialogs.
    bool isDialog = false;
    DLGPROC dialogProc = nullptr;
    bool ended = false;
    INT_PTR result = 0;
    HWND focus = nullptr;
    ControlState control;
};

std::recursive_mutex& modelLock();

HWND handleOf(uint32_t value);
// The window behind a live handle of this process, null for anything else;
// use only with the model lock held.
Window* find(HWND hwnd);
std::u16string folded(std::u16string_view text);
std::u16string lowerClass(const Window& w);  // the class name in ASCII lower case

// The text arguments of messages are narrow on the A calls and wide on the W
// calls; the flag tells the procedures which of them is running.
bool wideCall();
class WideScope {
public:
    explicit WideScope(bool wide);
    ~WideScope();

private:
    bool m_saved;
};
std::u16string messageText(LPARAM text);                                   // by the flag
LRESULT copyText(const std::u16string& text, WPARAM size, LPARAM buffer);  // WM_GETTEXT-like, by the flag

// The default handling of a message, with the text arguments as the running
// call has them.
LRESULT defWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Calls the window's procedure on this thread.
LRESULT callProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT notifyParent(HWND control, WORD code);    // WM_COMMAND to the parent
LRESULT sendNotify(HWND control, NMHDR* header);  // WM_NOTIFY to the parent

// Built-in classes: Button, Edit, Static, ComboBox, ListBox, the common
// controls and the dialog class "#32770".
void registerBuiltinClasses();
LRESULT dialogProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT animationProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);  // "SysAnimate32"

// Every live top-level window of this process.
std::vector<HWND> topLevelWindows();

// Other processes.
bool isRemote(HWND hwnd);
bool remoteAlive(HWND hwnd);
pid_t remotePid(HWND hwnd);  // 0 for none
BOOL postRemote(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
HWND findRemote(const std::u16string* cls, const std::u16string* title);
void publishTopLevel(HWND hwnd);
void unpublishTopLevel(HWND hwnd);
void deliverPosted(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);  // from the socket
// A send to a window of another process: the record goes to its mailbox
// under the ticket; false when it could not be sent. Only messages from
// WM_USER on cross, their parameters taken as numbers: a system message
// whose parameter points into this process is refused. The answer comes back
// through completeRemoteSend.
bool sendRemote(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool wide, uint32_t ticket);
// The answer of another process to the send of this one under the ticket
// (from the socket): its result, or no window there to answer. An answer
// nobody waits for any more is dropped.
void completeRemoteSend(pid_t from, uint32_t ticket, bool delivered, LRESULT result);
// A send from another process to a top-level window of this one (from the
// socket): handled on the window's thread like a send from another thread,
// then `answer` is called with the result (delivered false when the
// window's thread has gone without handling it).
void deliverRemoteSend(
    HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool wide, std::function<void(bool, LRESULT)> answer);

// Queues. waitForMessage blocks until the calling thread's queue has a
// message (or a sent message was handled, or wakeAllQueues was called), at
// most timeoutMs; false on time-out.
bool waitForMessage(DWORD timeoutMs);
void wakeAllQueues();
void killWindowTimers(HWND hwnd);
void ensureQueue();  // the calling thread's, made with its first window
LRESULT sendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool wide);

// Dialogs from templates: the template of a resource (a name or integer ID,
// narrow or wide) or in memory; a dialog made from one.
std::optional<kv::platform::DialogTemplate> dialogTemplate(
    HINSTANCE instance, const void* name, bool wide, bool inMemory);
HWND createDialog(HINSTANCE instance, const kv::platform::DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param);
int dialogUnitsX(int du);
int dialogUnitsY(int du);

// Modal loops: runs messages (and the test script) until the window ends.
void runModalLoop(HWND modal);
bool modalEnded(HWND modal);
// The test script: runs the next step against the modal window; false when
// there is none.
bool runScriptStep(HWND modal);
// The idle limit of the armed script; INFINITE when it is not armed.
DWORD scriptIdleLimit();
// Menus chosen by the script; -1 when the script chose nothing.
long long nextMenuChoice();
int nextMessageBoxAnswer();  // -1 when the script gave none
// The user's choice in the next open-file dialog; false when the script
// gave none.
struct OpenFileAnswer {
    std::u16string folder;
    std::vector<std::u16string> names;
    DWORD filterIndex = 1;
};
bool nextOpenFileAnswer(OpenFileAnswer& answer);

// Painting: the image a window draws into and where its client area lies.
void forgetPainting(HWND hwnd);
// The items of a menu bar: texts, and whether each can be chosen.
std::vector<std::pair<std::u16string, bool>> menuBarItems(HMENU menu);

// The journal.
void journal(const std::string& kind, const std::string& text);
void recordShown(HWND hwnd);

}  // namespace kv::ui
