/*
 * Follows the toolbox from a thread timer, telling changes as lines and pictures and feeding it
 * the actions of the command line. Start sets the timer; a tick runs Pass, which observes, then
 * starts at most one action, then looks at the time limit. Observing compares the visible state
 * with that of the last look and reads the platform's growing lists from where it stopped. An
 * action runs from a one-shot timer of its own, so that passes go on while a dialog it opened is
 * up. The timer callbacks carry no object and find the watch through g_watch.
 */
#include "tools/kvtoolbox/ToolboxWatch.h"

#include "platform/dc/DeviceContext.h"
#include "platform/resources/Resources.h"
#include "platform/shell/ShellControl.h"
#include "platform/threads/Thread.h"
#include "platform/ui/Prsht.h"
#include "platform/ui/UiTest.h"
#include "toolbox/app/CAlertSettingsDialog.h"
#include "toolbox/app/CCartridgeDialog.h"
#include "toolbox/app/CGaugeDialog.h"
#include "toolbox/app/CPortSettingsDialog.h"
#include "toolbox/app/CPortWarningDialog.h"
#include "toolbox/app/CProductInfoDialog.h"
#include "toolbox/app/CRetailerDialog.h"
#include "toolbox/app/CStoreDialog.h"
#include "toolbox/app/CStatusPage.h"
#include "toolbox/app/CToolboxApp.h"
#include "toolbox/app/CToolboxResources.h"
#include "toolbox/app/CTrayIcon.h"
#include "toolbox/app/UsageReportDialogs.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>

namespace {

constexpr UINT kPassMs = 20;
// The candidates IconId compares a tray icon with.
constexpr UINT kTrayIds[] = {2161, 2162, 2163, 2164, 2165, 2166};

// Set by the constructor and cleared by the destructor, so one watch at a time can be served.
// Callbacks test it, because a timer message may arrive when the watch is gone.
ToolboxWatch* g_watch = nullptr;

void passTimer(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_watch) g_watch->Pass();
}

// A text on one line: line breaks become " | ".
std::string oneLine(std::string text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Carriage returns are dropped, so "a\r\nb" becomes "a | b" with a single separator.
        if (text[i] == '\r') continue;
        out += text[i] == '\n' ? std::string(" | ") : std::string(1, text[i]);
    }
    return out;
}

std::string windowText(HWND window)
{
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string currentItem(HWND box)
{
    // A missing box is treated like one with nothing selected; both give an empty text.
    LRESULT at = box ? SendMessageA(box, CB_GETCURSEL, 0, 0) : CB_ERR;
    if (at < 0) return {};
    char text[512] = {};
    SendMessageA(box, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
    return text;
}

std::string pageTitle(HWND sheet)
{
    // The title is read from the sheet's tab control, as the text of the selected tab.
    HWND tab = GetDlgItem(sheet, IDC_PS_TAB);
    LRESULT at = tab ? SendMessageA(tab, TCM_GETCURSEL, 0, 0) : -1;
    if (at < 0) return {};
    char text[256] = {};
    TCITEMA item {TCIF_TEXT, 0, 0, text, sizeof text, 0, 0};
    SendMessageA(tab, TCM_GETITEMA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&item));
    return text;
}

// The tray icon of the toolbox's main window, when it shows one.
std::optional<kv::shell::TrayIcon> toolboxTrayIcon()
{
    CToolboxApp* app = CToolboxApp::Instance();
    // Before the application object exists there is no window to compare with, and the first icon
    // is taken.
    for (const auto& icon : kv::shell::trayIcons())
        if (!app || icon.window == app->MainWindow()) return icon;
    return std::nullopt;
}

// A control of the sheet or of its current page.
HWND sheetControl(HWND sheet, int id)
{
    // The sheet's own buttons are found first; the page is a window of its own and has to be asked
    // for separately.
    if (HWND control = GetDlgItem(sheet, id)) return control;
    auto page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    return page ? GetDlgItem(page, id) : nullptr;
}

// A control of the dialog the user faces (see FacingDialog), else of the
// sheet.
HWND actionControl(HWND facing, HWND sheet, int id)
{
    // An open dialog shuts out the sheet: when it lacks the control, the answer is null even if
    // the sheet has one with that id.
    if (facing) return GetDlgItem(facing, id);
    return sheet ? sheetControl(sheet, id) : nullptr;
}

// The dialog a journal line tells of, by its caption: `#32770 "Caption" ...`.
HWND dialogOfLine(const std::string& line)
{
    size_t open = line.find('"');
    // A line without two quotes yields npos here and no window. In `#32770 "Ports" ...` the text
    // between them is Ports.
    size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos) return nullptr;
    return FindWindowA("#32770", line.substr(open + 1, close - open - 1).c_str());
}

// "ID" or "ID:NUMBER": the ID and the number (the fallback without one).
std::pair<int, long> idAndNumber(const std::string& rest, long fallback)
{
    // atoi stops at the colon, so "1004:13" gives 1004 and 13, and "1004" gives 1004 and the
    // fallback. Base 0 also accepts "0x0D" for 13.
    size_t colon = rest.find(':');
    return {std::atoi(rest.c_str()),
        colon == std::string::npos ? fallback : std::strtol(rest.c_str() + colon + 1, nullptr, 0)};
}

}  // namespace

// Takes the start time and registers the object for the callbacks; nothing happens until Start
// sets the timer.
ToolboxWatch::ToolboxWatch(
    std::ostream& out, std::filesystem::path snapshots, double forSeconds, std::deque<std::string> actions)
    : m_out(out),
      m_snapshots(std::move(snapshots)),
      m_forSeconds(forSeconds),
      m_actions(std::move(actions)),
      m_start(std::chrono::steady_clock::now())
{
    g_watch = this;
}

ToolboxWatch::~ToolboxWatch()
{
    if (m_timer) KillTimer(nullptr, m_timer);
    // Actions scheduled but not yet begun have timers as well, which would otherwise still fire.
    for (const auto& scheduled : m_performing)
        KillTimer(nullptr, scheduled.first);
    g_watch = nullptr;
}

// A timer without a window fires from this thread's message loops, including the modal loop of a
// dialog, so the watch keeps running while one is open.
void ToolboxWatch::Start() { m_timer = SetTimer(nullptr, 0, kPassMs, passTimer); }

double ToolboxWatch::Elapsed() const
{
    // The steady clock is not moved by changes of the system time.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

void ToolboxWatch::Line(const std::string& text)
{
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%8.3f ", Elapsed());
    // Flushed line by line, so that a reader following the output sees a line when it happens.
    m_out << stamp << text << std::endl;
    // Kept without the time stamp for until:TEXT, which searches everything told so far, the "do:"
    // and "snapshot:" lines included.
    m_told += text + "\n";
}

void ToolboxWatch::Snapshot(HWND window, const char* what)
{
    if (!window || !IsWindow(window)) return;
    HBITMAP picture = kv::ui::windowImage(window);
    if (!picture) return;
    char name[64];
    // One counter serves the different kinds, so the names sort by time: 0001-dialog.png, then
    // 0002-sheet.png. It moves on when a picture was taken, even if saving it fails.
    std::snprintf(name, sizeof name, "%04d-%s.png", ++m_pictures, what);
    std::filesystem::path file = m_snapshots / name;
    if (kv::dc::savePng(picture, file))
        Line(std::string("snapshot: ") + file.string());
    else
        Line(std::string("snapshot: cannot write ") + file.string());
    DeleteObject(picture);
}

// LoadIcon hands out a shared handle for a resource, so loading the candidates again and comparing
// handles finds the id. 0 means that none matched.
unsigned ToolboxWatch::IconId(HICON icon) const
{
    CToolboxApp* app = CToolboxApp::Instance();
    HMODULE toolbox = app && app->Resources() ? app->Resources()->ToolboxModule() : nullptr;
    for (UINT id : kTrayIds)
        if (icon && LoadIconA(toolbox, MAKEINTRESOURCEA(static_cast<WORD>(id))) == icon) return id;
    return 0;
}

void ToolboxWatch::ObserveJournal()
{
    // A local list: entries added while it is worked through are not in it and are left for the
    // next look, since the index moves to the size of this list.
    auto entries = kv::ui::journalEntries();
    for (size_t i = m_journalSeen; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        std::string first = entry.text.substr(0, entry.text.find('\n'));
        if (entry.kind == "dialog") {
            Line("dialog: shown " + first);
            // The line names a dialog that was shown, while the picture is of the modal window
            // open now.
            HWND modal = kv::ui::modalWindow();
            // A dialog of the service worker's thread runs its own modal loop.
            HWND other = modal ? nullptr : dialogOfLine(first);
            // Remembered when it belongs to another thread, so that FacingDialog can direct later
            // actions to it. A window of this thread found by its caption is left alone.
            if (other && GetWindowThreadProcessId(other, nullptr) != GetCurrentThreadId())
                m_serviceDialog = modal = other;
            if (modal) Snapshot(modal, "dialog");
        } else if (entry.kind == "ended") {
            Line("dialog: closed with " + first);
        } else {
            Line(entry.kind + ": " + oneLine(first));
        }
    }
    // Moves on past the entries just told, so none is told twice.
    m_journalSeen = entries.size();
}

void ToolboxWatch::ObserveBrowser()
{
    // Read like the journal, from the first request not yet told.
    auto requests = kv::shell::browserRequests();
    for (size_t i = m_browserSeen; i < requests.size(); ++i)
        Line("browser: " + requests[i].address + (requests[i].launched ? "" : " (not started)"));
    m_browserSeen = requests.size();
}

void ToolboxWatch::ObserveHelp()
{
    auto requests = kv::shell::helpRequests();
    for (size_t i = m_helpSeen; i < requests.size(); ++i) {
        const auto& r = requests[i];
        // A plain topic is told as help, one with the training card flag as a card. Other commands
        // are passed over but still count as seen.
        if (r.command == HELP_CONTEXT) Line("help: topic " + std::to_string(r.data) + " in " + r.file);
        if (r.command == (HELP_TCARD | HELP_CONTEXT)) Line("card: topic " + std::to_string(r.data) + " in " + r.file);
    }
    m_helpSeen = requests.size();
}

void ToolboxWatch::Observe()
{
    // The lists come first, so a dialog is told before the changes in the state below it.
    ObserveJournal();
    ObserveHelp();
    ObserveBrowser();
    CToolboxApp* app = CToolboxApp::Instance();
    HWND sheet = app ? app->Sheet() : nullptr;
    // Starts from the defaults; what is not there now keeps them, and the comparison then tells
    // that it is gone.
    Seen now;
    if (sheet && IsWindow(sheet)) {
        now.sheetVisible = IsWindowVisible(sheet);
        now.page = pageTitle(sheet);
    }
    // The page object can exist before its window does, so both are tested.
    if (CStatusPage* page = app ? app->StatusPage() : nullptr; page && page->GetWindow()) {
        now.status = oneLine(windowText(GetDlgItem(page->GetWindow(), CStatusPage::kStatusLine)));
        now.printer = currentItem(GetDlgItem(page->GetWindow(), CToolboxPage::kPrinterList));
    }
    if (auto icon = toolboxTrayIcon()) {
        now.trayPresent = true;
        now.trayIcon = IconId(icon->icon);
        now.trayTip = icon->tip;
    }
    now.cardOpen = kv::shell::trainingCardOpen();
    now.firstRun = app ? app->FirstRunDialog() : nullptr;

    bool changed = false;
    // Several differences in one look set the same flag and lead to a single picture of the sheet
    // at the end.
    auto note = [&](bool differs, const std::string& text) {
        if (!differs) return;
        Line(text);
        changed = true;
    };
    note(now.sheetVisible != m_seen.sheetVisible, now.sheetVisible ? "sheet: shown" : "sheet: hidden");
    // An empty title is not told but is still stored, so a page that comes back after it is told
    // again.
    note(now.page != m_seen.page && !now.page.empty(), "page: " + now.page);
    note(now.printer != m_seen.printer && !now.printer.empty(), "printer: " + now.printer);
    note(now.status != m_seen.status, "status: " + now.status);
    note(now.trayPresent != m_seen.trayPresent, now.trayPresent ? "tray: added" : "tray: removed");
    note(now.trayPresent && now.trayIcon != m_seen.trayIcon, "tray: icon " + std::to_string(now.trayIcon));
    note(now.trayPresent && now.trayTip != m_seen.trayTip, "tray: tip \"" + now.trayTip + "\"");
    note(now.cardOpen != m_seen.cardOpen, now.cardOpen ? "card: opened" : "card: closed");
    // This dialog is modeless and is followed by its window handle. It gets a picture of its own
    // and does not cause one of the sheet.
    if (now.firstRun != m_seen.firstRun && now.firstRun) {
        Line("dialog: shown #32770 \"" + windowText(now.firstRun) + "\" (modeless)");
        Snapshot(now.firstRun, "dialog");
    } else if (now.firstRun != m_seen.firstRun) {
        Line("dialog: closed (modeless)");
    }
    // Stored after the comparisons, which need the earlier state.
    m_seen = now;
    if (changed && sheet) Snapshot(sheet, "sheet");
}

// Carries out one action and answers whether there was something to act on. A verb that opens a
// modal dialog returns when that dialog has closed.
bool ToolboxWatch::Perform(const std::string& action)
{
    CToolboxApp* app = CToolboxApp::Instance();
    HWND sheet = app ? app->Sheet() : nullptr;
    size_t colon = action.find(':');
    std::string verb = action.substr(0, colon), rest = colon == std::string::npos ? "" : action.substr(colon + 1);
    if (verb == "wait") {
        // Does not block: it sets the time before which RunAction starts nothing. "wait:2"
        // performed at 5.0 seconds holds the next action until 7.0.
        m_nextActionAt = Elapsed() + std::strtod(rest.c_str(), nullptr);
        return true;
    }
    // Goes to the sheet itself, whatever dialog is open; the answer of the message tells whether
    // the page changed.
    if (verb == "page") return sheet && SendMessageA(sheet, PSM_SETCURSEL, std::strtoul(rest.c_str(), nullptr, 10), 0);
    // Looked up once; the verbs below that name a control search this dialog first.
    HWND facing = FacingDialog();
    if (verb == "press") {
        HWND control = actionControl(facing, sheet, std::atoi(rest.c_str()));
        if (!control) return false;
        // A control of the worker's dialog is clicked on the worker's thread,
        // whose modal loop ends the dialog.
        if (GetWindowThreadProcessId(control, nullptr) != GetCurrentThreadId())
            PostMessageA(control, BM_CLICK, 0, 0);
        else
            SendMessageA(control, BM_CLICK, 0, 0);
        return true;
    }
    if (verb == "click") {
        // Without key bits the click is a plain left one. The bits add up: 13 is 1 for the left
        // button, 4 for Shift and 8 for Control.
        auto [id, keys] = idAndNumber(rest, static_cast<long>(MK_LBUTTON));
        HWND control = actionControl(facing, sheet, id);
        if (control) kv::ui::clickOn(control, static_cast<WPARAM>(keys));
        return control != nullptr;
    }
    if (verb == "hover") {
        HWND control = actionControl(facing, sheet, std::atoi(rest.c_str()));
        if (!control) return false;
        kv::ui::pointAt(control);
        // Taken at once, while the pointer is still over the control, and of its parent, so the
        // surroundings show too.
        Snapshot(GetParent(control), "hover");
        return true;
    }
    if (verb == "open" || verb == "gauge") return OpenDialog(action);
    if (verb == "choose") {
        auto [id, index] = idAndNumber(rest, 0);
        HWND control = actionControl(facing, sheet, id);
        if (!control) return false;
        // Setting the selection by message does not notify the parent, so the notification a
        // user's choice would cause is sent by hand right after it.
        SendMessageA(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageA(GetParent(control), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), CBN_SELCHANGE),
            reinterpret_cast<LPARAM>(control));
        return true;
    }
    if (verb == "type") {
        // The first colon ends the id; later ones belong to the text, so "type:1001:a:b" types
        // "a:b".
        size_t colon = rest.find(':');
        HWND control = actionControl(facing, sheet, std::atoi(rest.c_str()));
        if (!control || colon == std::string::npos) return false;
        SetWindowTextA(control, rest.substr(colon + 1).c_str());
        return true;
    }
    if (verb == "tray") {
        auto icon = toolboxTrayIcon();
        if (!icon) return false;
        UINT mouse = rest == "left" ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
        // The choice is registered before the click, because the menu opened by the click runs
        // until something is chosen. A command uses the right button, as "right" does.
        if (rest != "left" && rest != "right")
            kv::ui::chooseMenuItem(static_cast<UINT>(std::strtoul(rest.c_str(), nullptr, 10)));
        return kv::shell::clickTrayIcon(icon->window, icon->id, mouse);
    }
    if (verb == "card") return kv::shell::trainingCardAction(std::strtoul(rest.c_str(), nullptr, 10), 0);
    // Verbs not handled above end here and are told as having nothing to act on.
    return false;
}

// Opens a dialog straight from its class and returns after it has been closed; meanwhile the watch
// goes on from the dialog's message loop.
bool ToolboxWatch::OpenDialog(const std::string& action)
{
    CToolboxApp* app = CToolboxApp::Instance();
    HWND owner = app ? app->Sheet() : nullptr;
    size_t colon = action.find(':');
    std::string verb = action.substr(0, colon), rest = action.substr(colon + 1);
    if (verb == "gauge") {
        // gauge:P1,P2,P3,P4 shows the four gauges at those positions.
        CGaugeDialog gauges(owner);
        std::istringstream positions(rest);
        std::string position;
        // Fewer than four positions leave the remaining gauges as they were made, and further ones
        // are ignored: "10,20" sets gauges 1 and 2.
        for (int gauge = 1; gauge <= 4 && std::getline(positions, position, ','); ++gauge)
            gauges.SetGauge(gauge, static_cast<uint32_t>(std::strtoul(position.c_str(), nullptr, 10)));
        gauges.ShowModal();
        return true;
    }
    // Binding to a reference keeps the derived object whole. The temporary lives until the call
    // ends, which is after the dialog has closed.
    auto show = [](CToolboxDialog&& dialog) { dialog.ShowModal(); };
    switch (std::atoi(rest.c_str())) {
    case CProductInfoDialog::kTemplate:
        // Shown through the application object, so without one there is nothing to open.
        if (app) app->ShowProductInfo(owner);
        return app != nullptr;
    case CAlertSettingsDialog::kTemplate:
        show(CAlertSettingsDialog(owner));
        return true;
    case CCartridgeDialog::kTemplate:
        show(CCartridgeDialog(owner));
        return true;
    case CUsageNoticeDialog::kTemplate:
        show(CUsageNoticeDialog(owner));
        return true;
    case CDisclaimerDialog::kTemplate:
        show(CDisclaimerDialog(owner));
        return true;
    case CUsageUnavailableDialog::kTemplate:
        show(CUsageUnavailableDialog(owner));
        return true;
    case CSampleReportDialog::kTemplate:
        show(CSampleReportDialog(owner));
        return true;
    case CGaugeDialog::kTemplate:
        show(CGaugeDialog(owner));
        return true;
    case CPortWarningDialog::kTemplate:
        show(CPortWarningDialog(owner));
        return true;
    case CRetailerDialog::kTemplate:
        show(CRetailerDialog(owner, RetailerListPath()));
        return true;
    case CStoreDialog::kTemplate:
        show(CStoreDialog(owner));
        return true;
    case CPortSettingsDialog::kTemplate:
        show(CPortSettingsDialog(owner));
        return true;
    case CAlertSettingsDialog::kBidirectionalNotice:
        // Uses the plain dialog class with just a template number.
        show(CToolboxDialog(nullptr, CAlertSettingsDialog::kBidirectionalNotice, owner));
        return true;
    default:
        return false;
    }
}

void ToolboxWatch::PerformLater(HWND, UINT, UINT_PTR timer, DWORD)
{
    // SetTimer makes a repeating timer; it is stopped first, so that it does not fire again in the
    // message loop of a dialog the action opens.
    KillTimer(nullptr, timer);
    if (!g_watch) return;
    auto found = g_watch->m_performing.find(timer);
    if (found == g_watch->m_performing.end()) return;
    std::string action = found->second;
    // Taken out before Perform runs. RunAction starts nothing while an entry is there, so an
    // action that opens a dialog would otherwise hold up the very actions meant for that dialog.
    g_watch->m_performing.erase(found);
    g_watch->Line("do: " + action);
    // A dialog the action opens runs inside Perform.
    bool done = g_watch->Perform(action);
    // A dialog may have run for a long time inside Perform, and the watch can be gone by now.
    if (!g_watch) return;
    if (!done) g_watch->Line("do: " + action + ": nothing to act on");
    // What the action changed in the dialog the user faces, while it stays.
    // (A service's dialog is pictured when it is shown: after an action its
    // thread may be ending it and waiting for this one.)
    HWND modal = kv::ui::modalWindow();
    CToolboxApp* app = CToolboxApp::Instance();
    if (!modal && app) modal = app->FirstRunDialog();
    // A hover has already taken its own picture.
    if (modal && IsWindowVisible(modal) && action.rfind("hover:", 0) != 0) g_watch->Snapshot(modal, "dialog");
}

// Looks in a fixed order: the modal window, then the remembered dialog of another thread, then the
// first-start dialog. Null leaves the action to the sheet.
HWND ToolboxWatch::FacingDialog()
{
    if (HWND modal = kv::ui::modalWindow()) return modal;
    // A dialog that was destroyed or hidden is forgotten, so that actions fall through to what is
    // in view now.
    if (m_serviceDialog && !(IsWindow(m_serviceDialog) && IsWindowVisible(m_serviceDialog))) m_serviceDialog = nullptr;
    if (m_serviceDialog) return m_serviceDialog;
    CToolboxApp* app = CToolboxApp::Instance();
    return app ? app->FirstRunDialog() : nullptr;
}

void ToolboxWatch::RunAction()
{
    CToolboxApp* app = CToolboxApp::Instance();
    // Nothing starts while a scheduled action has not begun, before the sheet exists, or before
    // the time set by a wait.
    if (m_actions.empty() || !m_performing.empty() || !app || !app->Sheet() || Elapsed() < m_nextActionAt) return;
    // Looked at but left in the queue, so a condition not yet met is tried again on the next pass.
    std::string action = m_actions.front();
    // until:TEXT holds the actions after it back until a line has told the text.
    if (action.rfind("until:", 0) == 0 && m_told.find(action.substr(6)) == std::string::npos) return;
    // await:ID holds them until the dialog the user faces has the control.
    if (action.rfind("await:", 0) == 0) {
        HWND facing = FacingDialog();
        // The 6 skips "await:", leaving the control's id.
        if (!facing || !GetDlgItem(facing, std::atoi(action.c_str() + 6))) return;
    }
    m_actions.pop_front();
    if (action.rfind("wait:", 0) == 0 || action.rfind("until:", 0) == 0 || action.rfind("await:", 0) == 0) {
        // Of the three verbs just wait starts with a w and has something to perform; the other two
        // are done once their condition holds.
        if (action[0] == 'w') Perform(action);
        Line("do: " + action);
        return;
    }
    // Performed from a timer of its own and not from here: a modal dialog opened inside this call
    // would keep the watch's own timer callback from returning.
    if (UINT_PTR timer = SetTimer(nullptr, 0, 0, PerformLater)) m_performing[timer] = action;
}

void ToolboxWatch::Pass()
{
    // Observing comes first, so the conditions of until and await are tested against what has just
    // been told.
    Observe();
    RunAction();
    if (!m_closing && m_forSeconds > 0 && Elapsed() >= m_forSeconds) {
        // Set once, so that later passes do not post the close again while the toolbox is ending.
        m_closing = true;
        CToolboxApp* app = CToolboxApp::Instance();
        // Posted, not sent, so this pass returns before the window starts to close.
        if (app && app->MainWindow()) PostMessageA(app->MainWindow(), WM_CLOSE, 0, 0);
    }
}
