#pragma once
// The control surface of the shell stand-ins: the icons in the notification
// area, the help requests, the addresses handed to the browser, and ways to
// act as the user (click an icon, press a training card's button).
#include "platform/shell/ShellApi.h"

#include <string>
#include <vector>

namespace kv::shell {

struct TrayIcon {
    HWND window;
    UINT id;
    UINT callbackMessage;
    HICON icon;
    std::string tip;
};
std::vector<TrayIcon> trayIcons();

// Posts the icon's callback message to its window as a mouse action would
// (wParam the icon ID, lParam the mouse message); false for an unknown icon.
bool clickTrayIcon(HWND window, UINT id, UINT mouseMessage);

struct HelpRequest {
    HWND window;
    std::string file;
    UINT command;
    ULONG_PTR data;
};
std::vector<HelpRequest> helpRequests();
bool trainingCardOpen();
// Sends WM_TCARD (action, data) to the window of the open training card;
// false when none is open.
bool trainingCardAction(WPARAM action, LPARAM data);

// The program that opens addresses ("xdg-open" unless set), found on PATH.
void setBrowserLauncher(const std::string& program);
struct BrowserRequest {
    std::string address;
    bool launched;  // false when refused or the launcher did not start
};
std::vector<BrowserRequest> browserRequests();

// Starts the program at an absolute path with its argument vector, hidden,
// without a shell and without waiting for it: true when it started. Every
// call is recorded, started or not.
bool startProgram(const std::string& path, const std::vector<std::string>& arguments);
struct ProgramStart {
    std::string path;
    std::vector<std::string> arguments;
    bool started;
};
std::vector<ProgramStart> programStarts();

// Forgets every icon, request, program start and open card.
void resetShell();

}  // namespace kv::shell
