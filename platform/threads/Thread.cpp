/*
 * Runs procedures on detached threads and lets other threads wait for them, read their exit codes
 * or mark them ended. A ThreadObject holds the end state under the kernel lock; the handle and the
 * running thread share it, so closing the handle early does not pull it from under the thread. The
 * same code hands out thread numbers, sleeps, and derives the tick count from the steady clock
 * plus an adjustable offset.
 */
#include "platform/threads/Thread.h"

#include "platform/threads/Waitable.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace kv::platform {
namespace {

std::atomic<DWORD> g_nextThreadId {1};
thread_local DWORD t_threadId = 0;

class ThreadObject final : public Waitable {
public:
    // An ended thread stays ended, so taking it consumes nothing: every waiter succeeds, and
    // untake has nothing to give back.
    Take tryTake(DWORD) override { return m_ended ? Take::eYes : Take::eNo; }
    void untake(DWORD) override { }

    // Records the end once; a later end (the procedure returning after
    // TerminateThread) changes nothing. Kernel lock held.
    void end(DWORD exitCode)
    {
        if (m_ended) return;
        m_ended = true;
        m_exitCode = exitCode;
        wakeWaiters();
    }
    DWORD exitCode() const { return m_ended ? m_exitCode : STILL_ACTIVE; }

private:
    bool m_ended = false;
    DWORD m_exitCode = 0;
};

}  // namespace
}  // namespace kv::platform

using namespace kv::platform;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
    DWORD dwCreationFlags, LPDWORD lpThreadId)
{
    if (!lpStartAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (dwCreationFlags & CREATE_SUSPENDED) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto object = std::make_shared<ThreadObject>();
    HANDLE handle = insertHandle(object);
    // The number is drawn before the start, so the caller and the new thread agree on it without
    // waiting for each other.
    const DWORD id = g_nextThreadId++;
    try {
        std::thread([object, id, lpStartAddress, lpParameter] {
            t_threadId = id;
            DWORD exitCode = 0xFFFFFFFFu;
            try {
                exitCode = lpStartAddress(lpParameter);
            } catch (...) { }
            // The lock is taken only after the procedure has returned, so the procedure itself may
            // use calls that need the kernel lock.
            std::lock_guard guard(kernelLock());
            object->end(exitCode);
        }).detach();
    } catch (const std::system_error&) {
        (void)removeHandle(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (lpThreadId) *lpThreadId = id;
    return handle;
}

DWORD GetCurrentThreadId()
{
    // A thread not started by CreateThread, such as the main one, draws its number when it first
    // asks; 0 means none yet.
    if (t_threadId == 0) t_threadId = g_nextThreadId++;
    return t_threadId;
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode)
{
    auto thread = lookupHandleAs<ThreadObject>(hThread);
    if (!thread || !lpExitCode) {
        SetLastError(thread ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard guard(kernelLock());
    *lpExitCode = thread->exitCode();
    return TRUE;
}

BOOL TerminateThread(HANDLE hThread, DWORD dwExitCode)
{
    auto thread = lookupHandleAs<ThreadObject>(hThread);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard guard(kernelLock());
    thread->end(dwExitCode);
    return TRUE;
}

void Sleep(DWORD dwMilliseconds)
{
    if (dwMilliseconds == INFINITE) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

namespace {

std::atomic<int64_t> g_tickCountAdvanceMs {0};

}  // namespace

namespace kv::threads {

std::chrono::milliseconds tickCountAdvance() { return std::chrono::milliseconds(g_tickCountAdvanceMs.load()); }

void advanceTickCount(DWORD ms) { g_tickCountAdvanceMs += ms; }

}  // namespace kv::threads

DWORD GetTickCount()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch() + kv::threads::tickCountAdvance();
    // The cast keeps the low 32 bits: 4294967301 ms reads as 5.
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}
