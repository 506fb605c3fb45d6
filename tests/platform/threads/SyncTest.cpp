/*
 * Exercises events, semaphores and mutexes, and the single and multiple waits on them, inside one
 * process. Many checks wait with a time-out of 0 to read an object's state without blocking. Such
 * a wait is not a mere look: when it succeeds it takes an auto-reset event's signal, one semaphore
 * count or one mutex level, so the order of the checks matters. Where a second thread is needed,
 * signalLater signals an object after a delay and otherThreadTakes tries a mutex. Tests that use
 * names run in a fixture with a temporary state root.
 */
#include "platform/threads/Sync.h"

#include "platform/threads/Thread.h"
#include "platform/win/Handles.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

// Signals an object from another thread after a short delay.
struct Later {
    HANDLE object;
    DWORD delayMs;
    // SetEvent fits this type as it is; ReleaseSemaphore takes three arguments and goes through
    // releaseOne.
    BOOL (*signal)(HANDLE);
};

// Reads its Later from the starting test's stack, so the test joins the thread before that
// variable goes out of scope.
DWORD signalLater(LPVOID parameter)
{
    auto* later = static_cast<Later*>(parameter);
    Sleep(later->delayMs);
    return later->signal(later->object);
}

BOOL releaseOne(HANDLE semaphore) { return ReleaseSemaphore(semaphore, 1, nullptr); }

// Returns nothing because ASSERT_EQ needs a void function. A failed assertion leaves only this
// helper: the handle stays open and the calling test runs on.
void joinThread(HANDLE thread)
{
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(SyncTest, AutoResetEventWakesOneWaitManualResetStaysSignalled)
{
    const struct {
        BOOL manual;
        DWORD secondWait;
    } cases[] = {
        {FALSE, WAIT_TIMEOUT},
        {TRUE, WAIT_OBJECT_0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manual);
        HANDLE event = CreateEventA(nullptr, c.manual, FALSE, nullptr);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
        ASSERT_TRUE(SetEvent(event));
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
        // The wait above used up the auto-reset event's signal, so this one times out; the
        // manual-reset event is still set.
        EXPECT_EQ(WaitForSingleObject(event, 0), c.secondWait);
        // Needed for the manual-reset event. On the auto-reset one, already reset by then, the
        // call must still succeed.
        ASSERT_TRUE(ResetEvent(event));
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
        EXPECT_TRUE(CloseHandle(event));
    }
}

TEST(SyncTest, EventStartsInItsInitialState)
{
    HANDLE event = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    // Takes the initial signal, which leaves nothing for the second wait.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(event);
}

TEST(SyncTest, WaitTimesOutAfterItsTimeOut)
{
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, nullptr);
    const HANDLE both[] = {event, semaphore};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 30), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 30), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 30), WAIT_TIMEOUT);
    // Three waits of 30 ms make 90 ms; a single one that returned early would bring the sum below
    // that. Neither object is ever signalled.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
    CloseHandle(event);
    CloseHandle(semaphore);
}

TEST(SyncTest, WaitWakesWhenAnotherThreadSignals)
{
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, nullptr);
    Later setEvent {event, 20, SetEvent};
    HANDLE thread = CreateThread(nullptr, 0, signalLater, &setEvent, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    joinThread(thread);

    Later release {semaphore, 20, releaseOne};
    thread = CreateThread(nullptr, 0, signalLater, &release, 0, nullptr);
    const HANDLE both[] = {event, semaphore};
    // Index 1 is the semaphore. The event cannot answer first, since the wait above already took
    // its signal.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 5000), WAIT_OBJECT_0 + 1);
    joinThread(thread);
    CloseHandle(event);
    CloseHandle(semaphore);
}

TEST(SyncTest, WaitForAnyAnswersTheFirstSignalledIndex)
{
    HANDLE events[3];
    for (HANDLE& e : events)
        e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Set in reverse order to show that the index decides and not the time of the signal. Each
    // wait takes just one event, so the answers are 1, then 2, then a time-out.
    SetEvent(events[2]);
    SetEvent(events[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);
    for (HANDLE e : events)
        CloseHandle(e);
}

TEST(SyncTest, WaitForAllTakesNothingUntilEveryObjectIsSignalled)
{
    HANDLE event = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 2, nullptr);
    const HANDLE both[] = {event, semaphore};
    // The event is signalled but the semaphore's count is 0. The failed wait must leave the event
    // set, otherwise the wait after the release could not succeed.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10), WAIT_TIMEOUT);
    ReleaseSemaphore(semaphore, 1, nullptr);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
    // Both were taken: the auto-reset event is reset and the count used up.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
    CloseHandle(event);
    CloseHandle(semaphore);
}

TEST(SyncTest, WaitRefusesBadArguments)
{
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    int notAHandle = 0;
    // The address of a local variable is a pointer that no create function returned as a handle.
    const HANDLE withBad[] = {event, static_cast<HANDLE>(&notAHandle)};
    // Waiting for all of a list that names one object twice is refused.
    const HANDLE twice[] = {event, event};
    // The bad counts are paired with an array of two handles, so they have to be refused on the
    // count alone, before the array is read that far.
    const struct {
        DWORD count;
        const HANDLE* handles;
        BOOL all;
        LONG error;
    } cases[] = {
        {0, withBad, FALSE, ERROR_INVALID_PARAMETER},
        {MAXIMUM_WAIT_OBJECTS + 1, withBad, FALSE, ERROR_INVALID_PARAMETER},
        {2, withBad, FALSE, ERROR_INVALID_HANDLE},
        {2, twice, TRUE, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // Cleared so that the code left by the previous case cannot pass for this one's.
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.all, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
    }
    CloseHandle(event);
    // A closed handle makes the wait fail; it does not time out like an event that is not set.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
}

// Hands the wait's result back as the thread's exit code. A mutex it got is released at once,
// because a thread that ends as owner would leave it abandoned for the next waiter.
DWORD tryTakeMutex(LPVOID mutex)
{
    const DWORD result = WaitForSingleObject(static_cast<HANDLE>(mutex), 0);
    if (result == WAIT_OBJECT_0) ReleaseMutex(static_cast<HANDLE>(mutex));
    return result;
}

// Asks from a new thread because the calling thread may own the mutex, and an owner's wait always
// succeeds. WAIT_OBJECT_0 means the mutex was free, WAIT_TIMEOUT that it was held.
DWORD otherThreadTakes(HANDLE mutex)
{
    HANDLE thread = CreateThread(nullptr, 0, tryTakeMutex, mutex, 0, nullptr);
    WaitForSingleObject(thread, 5000);
    DWORD result = 0;
    GetExitCodeThread(thread, &result);
    CloseHandle(thread);
    return result;
}

TEST(SyncTest, MutexIsRecursiveAndOwnedByOneThread)
{
    // Created as owned, which is the first level; the wait below adds a second. Two releases are
    // therefore needed before another thread gets it.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // second level
    EXPECT_EQ(otherThreadTakes(mutex), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(otherThreadTakes(mutex), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(otherThreadTakes(mutex), WAIT_OBJECT_0);
    SetLastError(0);
    // Both levels are given back, so this thread is no longer the owner.
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    CloseHandle(mutex);
}

TEST(SyncTest, SemaphoreCountsAndAnswersThePreviousCount)
{
    HANDLE semaphore = CreateSemaphoreW(nullptr, 1, 3, nullptr);
    LONG previous = -1;
    // The count goes from 1 to 3, the maximum, and the answer is the count before the release.
    EXPECT_TRUE(ReleaseSemaphore(semaphore, 2, &previous));
    EXPECT_EQ(previous, 1);
    SetLastError(0);
    // One more would make 4 of 3. The refused release must not change the count: exactly three
    // waits succeed below.
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, &previous));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
    // A release of nothing is refused, even though the count is 0 and has room.
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 0, nullptr));
    CloseHandle(semaphore);
}

TEST(SyncTest, SemaphoreRefusesBadCounts)
{
    const struct {
        LONG initial, maximum;
    } cases[] = {{-1, 1}, {2, 1}, {0, 0}};
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(CreateSemaphoreA(nullptr, c.initial, c.maximum, nullptr), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

TEST(SyncTest, HandlesOfOtherKindsAreRefused)
{
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    EXPECT_FALSE(ReleaseMutex(event));
    EXPECT_FALSE(ReleaseSemaphore(mutex, 1, nullptr));
    EXPECT_FALSE(SetEvent(mutex));
    // Tells the error of the last call only, SetEvent on a mutex.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(event);
    CloseHandle(mutex);
}

class NamedSyncTest : public ::testing::Test {
protected:
    kv::test::TempStateRoot m_root;
};

TEST_F(NamedSyncTest, SecondCreateOfANameSharesTheObject)
{
    HANDLE first = CreateEventA(nullptr, TRUE, FALSE, "Local\\KvStatus");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // The wide name must meet the narrow one. Its request for auto-reset is ignored, since the
    // event already exists.
    HANDLE second = CreateEventW(nullptr, FALSE, FALSE, u"Local\\KvStatus");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    HANDLE opened = OpenEventA(EVENT_ALL_ACCESS, FALSE, "Local\\KvStatus");
    ASSERT_NE(opened, nullptr);
    SetEvent(first);
    // Leaves the event set because it is manual-reset, so the wait on the second handle succeeds
    // too.
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);  // manual reset from the creator
    // A mutex cannot take a name that an event holds.
    SetLastError(0);
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, "Local\\KvStatus"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // Each of the three handles keeps the name alive, so all have to be closed before the name can
    // vanish.
    for (HANDLE h : {first, second, opened})
        CloseHandle(h);
    // With the last handle closed the name is gone.
    SetLastError(0);
    EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, "Local\\KvStatus"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    HANDLE again = CreateEventA(nullptr, FALSE, FALSE, "Local\\KvStatus");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // The old event was set when it went; the new one starts from its own initial state.
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT);
    CloseHandle(again);
}

TEST_F(NamedSyncTest, OpenOfAnUnknownNameFails)
{
    SetLastError(0);
    EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"KvNobody"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Semaphores work without a name only; a named one is refused.
    EXPECT_EQ(CreateSemaphoreA(nullptr, 0, 1, "KvNamedSemaphore"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST_F(NamedSyncTest, NamedMutexExcludesOtherThreadsOfTheProcess)
{
    HANDLE mutex = CreateMutexA(nullptr, TRUE, "KvSingleInstance");
    ASSERT_NE(mutex, nullptr);
    // A second handle to the same mutex. Ownership belongs to the object, so the release through
    // the first handle frees it for a thread that waits through this one.
    HANDLE other = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "KvSingleInstance");
    EXPECT_EQ(otherThreadTakes(other), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(otherThreadTakes(other), WAIT_OBJECT_0);
    CloseHandle(other);
    CloseHandle(mutex);
}

}  // namespace
