#pragma once
#include "platform/win/WinTypes.h"

// The toolbox's entry. It parses the command line (without the program's
// path) and either hands the request to the toolbox already running on the
// state root and ends, or becomes the running toolbox: it makes the hidden
// running marker, creates the application object, runs its message loop and
// takes everything down. Answers 0; 1 when a C++ exception reached it, which
// is logged and ends the program.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);

// The class of the hidden window whose existence tells that a toolbox runs.
inline constexpr const char* kRunningMarkerClass = "KVTBOX_RunningWindow_WndClass";
