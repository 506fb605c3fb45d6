/*
 * Checks threads as waitable handles with exit codes, then the tick count, critical sections and
 * interlocked counters. The thread procedures get their data as a pointer to a struct on the
 * test's stack, so a test has to outlast its threads. Worker carries an event that holds its
 * thread inside the procedure, which lets a test look at the handle while the thread is surely
 * running and then let it go.
 */
#include "platform/threads/Thread.h"

#include "platform/threads/CriticalSection.h"
#include "platform/threads/Sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace {

struct Worker {
    HANDLE go;
    // Written by the thread; the test reads it only after waiting for the thread's end.
    DWORD seenId = 0;
};

DWORD runUntilGo(LPVOID parameter)
{
    auto* run = static_cast<Worker*>(parameter);
    run->seenId = GetCurrentThreadId();
    // The limit lets the thread end by itself if a test never sets the event. The result is 42
    // either way.
    WaitForSingleObject(run->go, 5000);
    return 42;
}

DWORD throwing(LPVOID) { throw std::runtime_error("escapes the procedure"); }

TEST(ThreadTest, HandleIsSignalledWithTheExitCodeWhenTheProcedureReturns)
{
    Worker run {CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, runUntilGo, &run, 0, &id);
    ASSERT_NE(thread, nullptr);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    // Certain only because the event is not set yet: the procedure cannot have returned.
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    SetEvent(run.go);
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(run.seenId, id);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_NE(GetCurrentThreadId(), 0u);
    CloseHandle(thread);
    CloseHandle(run.go);
}

TEST(ThreadTest, ExceptionEndsTheThreadWithAFailureCode)
{
    HANDLE thread = CreateThread(nullptr, 0, throwing, nullptr, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    // The exception is caught at the thread's edge and turned into -1 as a DWORD; the test process
    // lives on.
    EXPECT_EQ(code, 0xFFFFFFFFu);
    CloseHandle(thread);
}

TEST(ThreadTest, TerminateMarksTheHandleEndedAndKeepsItsCode)
{
    Worker run {CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    HANDLE thread = CreateThread(nullptr, 0, runUntilGo, &run, 0, nullptr);
    EXPECT_TRUE(TerminateThread(thread, 1));
    // The handle counts as ended at once, though the procedure is still waiting for its event.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    // Lets the procedure return 42, which must not replace the code 1 given to TerminateThread.
    SetEvent(run.go);
    Sleep(10);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 1u);
    CloseHandle(thread);
    // The procedure still runs to its end and uses the event; give it time before closing.
    Sleep(20);
    CloseHandle(run.go);
}

TEST(ThreadTest, RefusesWhatItCannotDo)
{
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(CreateThread(nullptr, 0, throwing, nullptr, CREATE_SUSPENDED, nullptr), nullptr);
    // Belongs to the suspended start, the last call made.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeThread(event, &code));
    EXPECT_FALSE(TerminateThread(event, 0));
    CloseHandle(event);
}

TEST(ThreadTest, TickCountFollowsAMonotonicClock)
{
    const DWORD before = GetTickCount();
    Sleep(20);
    // From 0xFFFFFFF0 to 0x00000010, for example, the difference is 32.
    const DWORD elapsed = GetTickCount() - before;  // unsigned: correct across the wrap
    EXPECT_GE(elapsed, 20u);
    EXPECT_LT(elapsed, 5000u);
}

// The section guards plain; counter is changed by the interlocked functions alone while the
// threads run.
struct Shared {
    CRITICAL_SECTION section;
    long plain = 0;
    LONG counter = 0;
};

DWORD addMany(LPVOID parameter)
{
    auto* shared = static_cast<Shared*>(parameter);
    for (int i = 0; i < 10000; ++i) {
        EnterCriticalSection(&shared->section);
        EnterCriticalSection(&shared->section);  // re-entered by its owner
        ++shared->plain;
        // Gives back the inner level only. The section stays owned until the second call, so every
        // enter needs its leave.
        LeaveCriticalSection(&shared->section);
        LeaveCriticalSection(&shared->section);
        InterlockedIncrement(&shared->counter);
    }
    return 0;
}

TEST(ThreadTest, CriticalSectionAndInterlockedCountsAreExact)
{
    Shared shared;
    InitializeCriticalSection(&shared.section);
    std::vector<HANDLE> threads;
    for (int i = 0; i < 4; ++i)
        threads.push_back(CreateThread(nullptr, 0, addMany, &shared, 0, nullptr));
    // All four must have ended before the totals are read and the section is deleted. Four threads
    // with 10000 rounds each make 40000.
    EXPECT_EQ(WaitForMultipleObjects(4, threads.data(), TRUE, 10000), WAIT_OBJECT_0);
    for (HANDLE t : threads)
        CloseHandle(t);
    EXPECT_EQ(shared.plain, 40000);
    EXPECT_EQ(shared.counter, 40000);
    // The decrement answers the new value, the exchange below the old one, so both give 39999.
    EXPECT_EQ(InterlockedDecrement(&shared.counter), 39999);
    EXPECT_EQ(InterlockedExchange(&shared.counter, 7), 39999);
    EXPECT_EQ(shared.counter, 7);
    DeleteCriticalSection(&shared.section);
}

}  // namespace
