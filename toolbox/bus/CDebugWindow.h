#pragma once
#include "platform/ui/WinUser.h"
#include "toolbox/bus/BusApi.h"
#include "toolbox/bus/BusRecords.h"

#include <cstdint>
#include <vector>

class Bus;

// The developer's window of the bus: a menu of Bus calls and a read-only log
// in which each call is written with its outcome and its duration in
// milliseconds. One per process while DebugWindow runs.
class KVBUS_LOCAL CDebugWindow {
public:
    // Messages of the window.
    static constexpr UINT kCloseAll = WM_USER + 1;
    static constexpr UINT kTrapArrived = WM_USER + 2;  // wParam: the trap class
    static constexpr UINT kShow = WM_USER + 3;
    static constexpr UINT kHide = WM_USER + 4;
    static constexpr const char* kClassName = "DBWindow_WndClass";
    static constexpr int kMenuResource = 10;

    // The arguments of DebugWindow. The menu is loaded from KVBUS's resources.
    CDebugWindow(HWND owner, HINSTANCE instance, const char* commandLine, int show);
    ~CDebugWindow();
    CDebugWindow(const CDebugWindow&) = delete;
    CDebugWindow& operator=(const CDebugWindow&) = delete;

    // Makes the window and its log, shows it and handles its messages until
    // it closes; false when the window cannot be made.
    bool Run();

private:
    enum StateBits : uint32_t {
        eState_Ticket = 1,
        eState_Connected = 2,
        eState_Traps = 4
    };
    struct PrinterEntry {
        uint32_t ticket = 0;
        uint32_t state = 0;  // StateBits
        PrinterPortInfo info {};
    };
    struct SubMenu {
        HMENU menu = nullptr;
        int position = -1;
        int count = 0;  // items as loaded
    };

    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool MakeLog(HWND window);
    void FitLog();
    void Close();
    void RememberSubMenus();
    void RebuildPrinterMenu();

    void OnCommand(UINT command);
    void OnTrap(WPARAM trapClass);
    void EnumPrinters();
    void DestroyPrinters();
    void GetTickets();
    void ClearTickets();
    void Connect();
    void Disconnect();
    void SetTraps(bool enable);
    void PollTraps();
    void QueryDump(UINT command);
    void CheckPrinter(UINT command);
    // The checked printer when it holds a ticket; null otherwise.
    PrinterEntry* CheckedWithTicket();

    // Appends one line (a tab expands in the log, \r\n ends it).
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // "<label><milliseconds since start> millsecs".
    void LogDuration(const char* label, DWORD start);

    [[maybe_unused]] HWND m_owner;
    HINSTANCE m_instance;
    [[maybe_unused]] int m_show;
    Bus* m_bus;
    char m_commandLine[256] = {};
    HWND m_window = nullptr;
    HWND m_log = nullptr;
    HMENU m_menu = nullptr;
    SubMenu m_general;
    SubMenu m_printer;
    SubMenu m_data;
    SubMenu m_test;
    int m_printersAppended = 0;
    UINT m_checkedPrinter = 0;
    bool m_closing = false;
    std::vector<PrinterEntry> m_printers;
};

// The developer's window, with the arguments of an entry the system's
// rundll32 program runs (owner window, module instance, command line, show
// command). With the command line "killall", "showall" or "hideall" (any
// case) it closes, shows or hides a debug window open in this or another
// process of the state root, and returns at once; otherwise it runs a window
// until it closes. Answers null.
extern "C" KVBUS_API void* DebugWindow(HWND owner, HINSTANCE instance, const char* commandLine, int show);
