/*
 * Decides whether this start becomes the toolbox or only passes its request to one already
 * running. A hidden window of a known class is the sign between processes: finding it leads to a
 * posted message and an early end, unless a second instance is allowed. Otherwise the application
 * object is created, its message loop runs, and object, marker and class are taken down in that
 * order.
 */
#include "toolbox/app/WinMain.h"

#include "platform/ui/WinUser.h"
#include "toolbox/app/CToolboxApp.h"
#include "toolbox/app/ToolboxCommandLine.h"

#include <cstdio>
#include <exception>

namespace {

// Set only when this process made the marker, so the end of the program never destroys another
// toolbox's window.
HWND g_runningMarker = nullptr;

HWND createRunningMarker(HINSTANCE instance)
{
    WNDCLASSA windowClass {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = instance;
    windowClass.lpszMenuName = "";
    windowClass.lpszClassName = kRunningMarkerClass;
    if (!RegisterClassA(&windowClass)) return nullptr;
    return CreateWindowExA(0, kRunningMarkerClass, "", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
}

// A second start: the one message that carries its request to the running
// toolbox's main window. Nothing is posted while that window is not made yet.
void handOver(const ToolboxCommandLine& commandLine)
{
    HWND running = FindWindowA(CToolboxApp::kWindowClass, CToolboxApp::kWindowTitle);
    if (!running) return;
    if (commandLine.handOver) {
        // A pointer would mean nothing in the other process, so the texts travel as global atoms.
        // Once the message is posted, they are left to the receiver.
        ATOM port = GlobalAddAtomA(commandLine.portText);
        ATOM printer = GlobalAddAtomA(commandLine.printerName);
        if (!PostMessageA(running, CToolboxApp::kSecondStartMessage, port, printer)) {
            // Nobody will read them.
            if (port) GlobalDeleteAtom(port);
            if (printer) GlobalDeleteAtom(printer);
        }
    } else if (commandLine.closeRunningToolbox) {
        PostMessageA(running, WM_CLOSE, 0, 0);
    } else {
        PostMessageA(running, CToolboxApp::kTrayMessage, 0, WM_LBUTTONDOWN);
    }
}

void runToolbox(HINSTANCE instance, HINSTANCE previous, const ToolboxCommandLine& commandLine, int show)
{
    CToolboxApp* app = CToolboxApp::Instance(instance, previous, commandLine, show);
    if (!app) return;
    // When Run answers false the loop is skipped, but ExitInstance and the deletion still follow.
    if (app->Run()) {
        MSG message;
        // GetMessageA gives 0 for WM_QUIT and -1 for an error; both end the loop.
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            if (app->PreTranslateMessage(&message)) continue;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    app->ExitInstance();
    CToolboxApp::DeleteInstance();
}

}  // namespace

HWND& RunningMarker() { return g_runningMarker; }

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR text, int show)
{
    ToolboxCommandLine commandLine;
    ParseToolboxCommandLine(text, commandLine);
    HWND marker = FindWindowA(kRunningMarkerClass, nullptr);
    bool running = marker && IsWindow(marker);
    if (running && !commandLine.allowSecondInstance) {
        handOver(commandLine);
        return 0;
    }
    if (!marker) g_runningMarker = createRunningMarker(instance);
    int result = 0;
    try {
        // A request to close with no toolbox running starts nothing and answers 0.
        if (!commandLine.closeRunningToolbox && !CToolboxApp::Instance())
            runToolbox(instance, previous, commandLine, show);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kvtbox: %s\n", error.what());
        result = 1;
    } catch (...) {
        std::fprintf(stderr, "kvtbox: an unexpected exception ended the toolbox\n");
        result = 1;
    }
    // An exception skips the deletion at the end of runToolbox, so it is made up for here.
    if (result) {
        // The status thread is stopped and joined before the program ends.
        try {
            CToolboxApp::DeleteInstance();
        } catch (...) { }
    }
    if (g_runningMarker && IsWindow(g_runningMarker)) DestroyWindow(g_runningMarker);
    g_runningMarker = nullptr;
    // A class cannot be unregistered while a window of it exists, so the marker is destroyed
    // first.
    UnregisterClassA(kRunningMarkerClass, instance);
    return result;
}
