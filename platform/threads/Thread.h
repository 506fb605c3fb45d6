#pragma once
#include <chrono>
// Threads, the current thread's ID, sleeping and the tick count. A thread's
// handle is signalled when its procedure returns; close it with CloseHandle.
#include "platform/win/Handles.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID lpThreadParameter);

inline constexpr DWORD STILL_ACTIVE = 259;
inline constexpr DWORD CREATE_SUSPENDED = 0x00000004;

// Starts lpStartAddress(lpParameter) on a new thread. The stack size is the
// system's; CREATE_SUSPENDED is refused with ERROR_NOT_SUPPORTED. An exception
// escaping the procedure ends the thread with exit code 0xFFFFFFFF.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId);

// A number that identifies the calling thread within the process, never 0.
DWORD GetCurrentThreadId();

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);

// A thread cannot be stopped from outside here: the handle is marked ended with
// the exit code (waiters wake, GetExitCodeThread answers it) and the thread
// itself runs on until its procedure returns.
BOOL TerminateThread(HANDLE hThread, DWORD dwExitCode);

void Sleep(DWORD dwMilliseconds);

// Milliseconds of a monotonic clock, wrapping at 2^32; the clock the window
// system's timers fall due on. A test may move it ahead (advanceTickCount).
DWORD GetTickCount();

namespace kv::threads {

// How far tests have moved GetTickCount's clock ahead of the steady clock.
std::chrono::milliseconds tickCountAdvance();
// Moves GetTickCount's clock ahead (tests only; the window system's
// advanceClock also wakes the message queues).
void advanceTickCount(DWORD ms);

}  // namespace kv::threads
