#pragma once
#include "platform/ui/WinUser.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>

// Watches the toolbox running on this thread, from a timer of the thread:
// prints a timed line for every change a user would notice, writes the
// pictures, and runs the scripted actions. Everything it reads it reads on
// the toolbox's own thread, between two of its messages.
class ToolboxWatch {
public:
    ToolboxWatch(
        std::ostream& out, std::filesystem::path snapshots, double forSeconds, std::deque<std::string> actions);
    ~ToolboxWatch();
    ToolboxWatch(const ToolboxWatch&) = delete;
    ToolboxWatch& operator=(const ToolboxWatch&) = delete;

    // Starts the timer of the calling thread.
    void Start();
    // One pass: what changed, then the next action.
    void Pass();
    // Notes what changed since the last pass, once more at the end.
    void Observe();

private:
    struct Seen {
        std::string status;
        bool sheetVisible = false;
        std::string page;
        std::string printer;
        bool trayPresent = false;
        unsigned trayIcon = 0;
        std::string trayTip;
        bool cardOpen = false;
        HWND firstRun = nullptr;  // the first-start retailer dialog
    };

    void Line(const std::string& text);
    void Snapshot(HWND window, const char* what);
    void ObserveJournal();
    void ObserveHelp();
    void ObserveBrowser();
    void RunAction();
    // Runs an action from a timer of its own, so that a dialog it opens
    // leaves the watch and the later actions running.
    static void PerformLater(HWND, UINT, UINT_PTR timer, DWORD);
    bool Perform(const std::string& action);
    bool OpenDialog(const std::string& which);
    // The dialog the user faces: the innermost modal dialog of this thread,
    // else the open dialog of a printer service on the worker's thread, else
    // the first-start retailer dialog.
    HWND FacingDialog();
    unsigned IconId(HICON icon) const;
    double Elapsed() const;

    std::ostream& m_out;
    std::filesystem::path m_snapshots;
    double m_forSeconds;
    std::deque<std::string> m_actions;
    std::chrono::steady_clock::time_point m_start;
    double m_nextActionAt = 0;
    bool m_closing = false;
    std::map<UINT_PTR, std::string> m_performing;  // by the timer that runs each
    std::string m_told;                            // every line so far
    int m_pictures = 0;
    size_t m_journalSeen = 0;
    size_t m_helpSeen = 0;
    size_t m_browserSeen = 0;
    Seen m_seen;
    UINT_PTR m_timer = 0;
    HWND m_serviceDialog = nullptr;
};
