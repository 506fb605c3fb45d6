#pragma once
#include "platform/win/WinTypes.h"

#include <cstdint>

// The toolbox's status thread: every tick it starts the status system once,
// rebuilds a changed printer list on the 9x family, and for the current
// printer polls for traps, checks job activity, refreshes the status records,
// reconnects on request, updates the status line and the tray icon, and ends
// the program after the idle time-out when the command line asked for that.
// Every wait it makes is bounded, so it sees the quit flag within a tick.
// An exception ends its loop and is logged. Always answers 1.
DWORD StatusThread(LPVOID parameter);

// The pause before each pass: 500 ms. A test hook (never a stored setting)
// shortens it so that the cadence can be watched in seconds.
inline constexpr DWORD kStatusTickMs = 500;
void SetStatusTick(DWORD milliseconds);
DWORD StatusTick();

// The passes the status thread completed since the process started.
uint64_t StatusPasses();
