/*
 * Implements Windows events, mutexes, semaphores and the wait calls for threads of one process
 * and, for named events and mutexes, across processes. Create and open calls build an object,
 * around a SharedObject when it has a name, and hand out a handle. Waits look the handles up and
 * try to take the objects under one process-wide lock, sleeping on one condition variable between
 * tries. Calls that signal or release change the object under the same lock and then wake all
 * waiters. Other processes cannot reach that condition variable, so waits that include a shared
 * object also poll.
 */
#include "platform/threads/Sync.h"

#include "platform/threads/SharedObject.h"
#include "platform/threads/Thread.h"
#include "platform/threads/Waitable.h"
#include "platform/text/TextConversion.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <vector>

namespace kv::platform {

// Held here around every take, untake, set and release, which is why the plain counters and owner
// fields below need no atomics.
std::mutex& kernelLock()
{
    static std::mutex* lock = new std::mutex;  // outlives static destruction
    return *lock;
}

namespace {

// One condition variable serves all objects, so a waiter may be woken by a change to something it
// does not wait for; it simply tries again.
std::condition_variable& kernelChanged()
{
    static std::condition_variable* cv = new std::condition_variable;
    return *cv;
}

// A word of state that lives either in the object or in a shared mapping.
uint32_t atomicLoad(const uint32_t* word) { return __atomic_load_n(word, __ATOMIC_SEQ_CST); }
void store(uint32_t* word, uint32_t value) { __atomic_store_n(word, value, __ATOMIC_SEQ_CST); }
// The builtin writes the value it found into `expected` on failure; that is a by-value parameter,
// so the caller sees only the result.
bool exchangeIf(uint32_t* word, uint32_t expected, uint32_t desired)
{
    return __atomic_compare_exchange_n(word, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

// An event whose state word is 1 when signalled and 0 when not. The word is the object's own
// member for an unnamed event and lies in the shared mapping for a named one.
class Event final : public Waitable {
public:
    Event(bool manualReset, bool initialState, std::unique_ptr<SharedObject> shared) : m_shared(std::move(shared))
    {
        m_manualReset = manualReset;
        m_signalled = initialState;
        if (m_shared) {
            // The shared word decides, not the argument: a process that opens an existing name
            // gets the reset behaviour its creator chose.
            m_manualReset = atomicLoad(m_shared->word(SharedObject::eWord_ManualReset)) != 0;
        }
    }

    Take tryTake(DWORD) override
    {
        // A manual-reset event stays signalled and lets every waiter through. An auto-reset event
        // goes from 1 to 0 in one atomic step, so of several processes trying at once only one
        // succeeds.
        if (m_manualReset) return atomicLoad(state()) ? Take::eYes : Take::eNo;
        return exchangeIf(state(), 1, 0) ? Take::eYes : Take::eNo;
    }
    void untake(DWORD) override
    {
        // Gives back the signal that tryTake consumed; a manual-reset event consumed nothing.
        if (!m_manualReset) store(state(), 1);
    }
    bool sharedAcrossProcesses() const override { return m_shared != nullptr; }

    void set(bool signalled) { store(state(), signalled ? 1 : 0); }

private:
    uint32_t* state() { return m_shared ? m_shared->word(SharedObject::eWord_State) : &m_signalled; }

    std::unique_ptr<SharedObject> m_shared;
    bool m_manualReset = false;
    uint32_t m_signalled = 0;
};

// A re-entrant mutex. `m_owner` is the owning thread's id, 0 when free, and `m_count` is how often
// that thread has taken it. With shared state, the file lock tells which process holds it and
// these fields tell which of its threads.
class Mutex final : public Waitable {
public:
    explicit Mutex(std::unique_ptr<SharedObject> shared) : m_shared(std::move(shared)) { }

    Take tryTake(DWORD threadId) override
    {
        // The owner is let in again without touching the file lock. A thread that took the mutex
        // three times must release it three times.
        if (m_owner == threadId) {
            ++m_count;
            return Take::eYes;
        }
        // Must come before the file lock is tried: flock belongs to the open file, not to a
        // thread, so a second thread of the owning process would be granted it.
        if (m_owner != 0) return Take::eNo;
        bool abandoned = false;
        if (m_shared) {
            if (!m_shared->tryLockOwner()) return Take::eNo;
            // Still marked held although nobody holds the lock: its owner died.
            abandoned = atomicLoad(m_shared->word(SharedObject::eWord_State)) != 0;
            // Stays 1 until a proper release, so the next owner can tell a release from a death.
            store(m_shared->word(SharedObject::eWord_State), 1);
        }
        m_owner = threadId;
        m_count = 1;
        return abandoned ? Take::eAbandoned : Take::eYes;
    }
    void untake(DWORD) override { release(); }
    bool sharedAcrossProcesses() const override { return m_shared != nullptr; }

    bool releaseBy(DWORD threadId)
    {
        // A thread that does not own the mutex changes nothing, even when the mutex is free.
        if (m_owner != threadId || m_count == 0) return false;
        release();
        return true;
    }

private:
    void release()
    {
        if (--m_count > 0) return;
        m_owner = 0;
        if (m_shared) {
            // The word is cleared while the file lock is still held. In the other order a new
            // owner could read the old 1 and report an abandoned mutex, or have its own mark
            // erased.
            store(m_shared->word(SharedObject::eWord_State), 0);
            m_shared->unlockOwner();
        }
    }

    std::unique_ptr<SharedObject> m_shared;
    DWORD m_owner = 0;
    uint32_t m_count = 0;
};

// A counter between 0 and `m_maximum`, kept in this process only; each successful take lowers it
// by one.
class Semaphore final : public Waitable {
public:
    Semaphore(LONG initial, LONG maximum) : m_count(initial), m_maximum(maximum) { }

    Take tryTake(DWORD) override
    {
        if (m_count == 0) return Take::eNo;
        --m_count;
        return Take::eYes;
    }
    void untake(DWORD) override { ++m_count; }

    bool release(LONG count, LONG* previous)
    {
        // Written as a subtraction so that a large count cannot overflow. With maximum 5 and count
        // 3, releasing 3 is refused because 3 > 2, and neither the count nor `previous` is
        // touched.
        if (count > m_maximum - m_count) return false;
        if (previous) *previous = m_count;
        m_count += count;
        return true;
    }

private:
    LONG m_count;
    LONG m_maximum;
};

// Named objects this process has open, so that a second create or open of a
// name shares one object (and one set of file locks).
std::map<std::string, std::weak_ptr<Waitable>>& namedObjects()
{
    // Weak pointers keep no object alive: once its last user lets go, the object and its file
    // locks end, and the expired entry waits to be replaced or erased.
    static auto* objects = new std::map<std::string, std::weak_ptr<Waitable>>;
    return *objects;
}

std::mutex& namedLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

template <class T>
HANDLE issueHandle(std::shared_ptr<T> object, DWORD lastError)
{
    // The last error is set after the insertion, and on success too, because callers read it to
    // tell a new object from an existing one.
    HANDLE handle = insertHandle(std::move(object));
    SetLastError(handle ? lastError : static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    return handle;
}

// Creates (create) or opens the named object of type T; `make` builds the
// process's object around the shared state when the name is new to it.
template <class T, class Make>
HANDLE namedObject(
    SharedObject::Kind kind, const std::string& name, bool create, uint32_t state, uint32_t manualReset, Make make)
{
    // The limit counts bytes of the narrow name, and a name of exactly MAX_PATH bytes is accepted.
    if (name.size() > MAX_PATH) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    // Held through lookup, open and registration, so two threads cannot both build an object for
    // the same new name.
    std::lock_guard guard(namedLock());
    auto& objects = namedObjects();
    // Indexing adds an empty entry for an unknown name, which the failure path below erases again.
    if (auto found = objects[name].lock()) {
        // Events and mutexes share one set of names. A name in use for the other type is refused
        // here, as SharedObject::open refuses it when another process holds it.
        auto typed = std::dynamic_pointer_cast<T>(found);
        if (!typed) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        return issueHandle(typed, create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    }
    bool existed = false;
    DWORD error = ERROR_SUCCESS;
    auto shared = SharedObject::open(kind, name, create, state, manualReset, existed, error);
    if (!shared) {
        objects.erase(name);
        SetLastError(error);
        return nullptr;
    }
    std::shared_ptr<T> object = make(std::move(shared));
    objects[name] = object;
    // The name was new to this process but may be held by another, which a creator also learns as
    // ERROR_ALREADY_EXISTS.
    return issueHandle(object, existed && create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
}

HANDLE createEvent(BOOL manualReset, BOOL initialState, const std::string* name)
{
    if (!name) return issueHandle(std::make_shared<Event>(manualReset, initialState, nullptr), ERROR_SUCCESS);
    return namedObject<Event>(SharedObject::eKind_Event, *name, true, initialState ? 1 : 0, manualReset ? 1 : 0,
        [&](std::unique_ptr<SharedObject> shared) {
            return std::make_shared<Event>(manualReset, initialState, std::move(shared));
        });
}

HANDLE openEvent(const std::string* name)
{
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // With create false the two zero words are not written, and the flags given to Event yield to
    // the shared words.
    return namedObject<Event>(SharedObject::eKind_Event, *name, false, 0, 0,
        [](std::unique_ptr<SharedObject> shared) { return std::make_shared<Event>(false, false, std::move(shared)); });
}

HANDLE createMutex(BOOL initialOwner, const std::string* name)
{
    std::shared_ptr<Mutex> created;
    HANDLE handle;
    if (!name) {
        created = std::make_shared<Mutex>(nullptr);
        handle = issueHandle(created, ERROR_SUCCESS);
    } else {
        handle = namedObject<Mutex>(SharedObject::eKind_Mutex, *name, true, 0, 0,
            [](std::unique_ptr<SharedObject> shared) { return std::make_shared<Mutex>(std::move(shared)); });
    }
    // The initial owner takes the mutex as a wait would, unless it already existed.
    if (handle && initialOwner && GetLastError() != static_cast<DWORD>(ERROR_ALREADY_EXISTS)) {
        // Relies on the last error that issueHandle has just set. A timeout of 0 makes one try
        // without sleeping.
        WaitForSingleObject(handle, 0);
        SetLastError(ERROR_SUCCESS);
    }
    return handle;
}

HANDLE openMutex(const std::string* name)
{
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return namedObject<Mutex>(SharedObject::eKind_Mutex, *name, false, 0, 0,
        [](std::unique_ptr<SharedObject> shared) { return std::make_shared<Mutex>(std::move(shared)); });
}

HANDLE createSemaphore(LONG initial, LONG maximum, bool named)
{
    // The count is not shared between processes, so a named semaphore is refused rather than made
    // private.
    if (named) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (maximum <= 0 || initial < 0 || initial > maximum) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return issueHandle(std::make_shared<Semaphore>(initial, maximum), ERROR_SUCCESS);
}

// Changes an event's state under the kernel lock and wakes the waiters.
BOOL changeEvent(HANDLE handle, bool signalled)
{
    auto event = lookupHandleAs<Event>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Changing the state under the lock prevents a lost wake: a waiter either has yet to try the
    // event or is already asleep and will be notified.
    std::lock_guard guard(kernelLock());
    event->set(signalled);
    // Resetting an event cannot let a waiter through, so only a set needs a wake.
    if (signalled) wakeWaiters();
    return TRUE;
}

// A polling wait sleeps for 1, 2, 4, 8 and then 10 ms at a time, quick at first and cheap over a
// long wait.
constexpr auto kFirstPoll = std::chrono::milliseconds(1);
constexpr auto kLongestPoll = std::chrono::milliseconds(10);

}  // namespace

// Wakes all waiters, since waking a single one might pick a thread that waits for another object.
void wakeWaiters() { kernelChanged().notify_all(); }

}  // namespace kv::platform

using namespace kv::platform;

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName)
{
    const std::string name = lpName ? lpName : "";
    // The caller's pointer, not the text, decides whether the object is unnamed, so null is passed
    // on as null.
    return createEvent(bManualReset, bInitialState, lpName ? &name : nullptr);
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName)
{
    const std::string name = lpName ? utf16ToUtf8(lpName) : "";
    return createEvent(bManualReset, bInitialState, lpName ? &name : nullptr);
}

HANDLE OpenEventA(DWORD, BOOL, LPCSTR lpName)
{
    const std::string name = lpName ? lpName : "";
    return openEvent(lpName ? &name : nullptr);
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR lpName)
{
    const std::string name = lpName ? utf16ToUtf8(lpName) : "";
    return openEvent(lpName ? &name : nullptr);
}

BOOL SetEvent(HANDLE hEvent) { return changeEvent(hEvent, true); }

BOOL ResetEvent(HANDLE hEvent) { return changeEvent(hEvent, false); }

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName)
{
    const std::string name = lpName ? lpName : "";
    return createMutex(bInitialOwner, lpName ? &name : nullptr);
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName)
{
    const std::string name = lpName ? utf16ToUtf8(lpName) : "";
    return createMutex(bInitialOwner, lpName ? &name : nullptr);
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR lpName)
{
    const std::string name = lpName ? lpName : "";
    return openMutex(lpName ? &name : nullptr);
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR lpName)
{
    const std::string name = lpName ? utf16ToUtf8(lpName) : "";
    return openMutex(lpName ? &name : nullptr);
}

BOOL ReleaseMutex(HANDLE hMutex)
{
    auto mutex = lookupHandleAs<Mutex>(hMutex);
    if (!mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard guard(kernelLock());
    if (!mutex->releaseBy(GetCurrentThreadId())) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    // Sent after an inner release too; waiters that find the mutex still held go back to sleep.
    wakeWaiters();
    return TRUE;
}

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCSTR lpName)
{
    return createSemaphore(lInitialCount, lMaximumCount, lpName != nullptr);
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCWSTR lpName)
{
    return createSemaphore(lInitialCount, lMaximumCount, lpName != nullptr);
}

BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LONG* lpPreviousCount)
{
    auto semaphore = lookupHandleAs<Semaphore>(hSemaphore);
    if (!semaphore) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (lReleaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard guard(kernelLock());
    if (!semaphore->release(lReleaseCount, lpPreviousCount)) {
        SetLastError(ERROR_TOO_MANY_POSTS);
        return FALSE;
    }
    // All waiters wake and compete for the new count; those that find it at 0 sleep again.
    wakeWaiters();
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds)
{
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // Holding the objects here keeps them alive for the whole wait, even if another thread closes
    // a handle meanwhile.
    std::vector<std::shared_ptr<Waitable>> objects;
    bool polled = false;
    for (DWORD i = 0; i < nCount; ++i) {
        auto object = lookupHandleAs<Waitable>(lpHandles[i]);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        // Objects are compared, not handles, so two handles to one object also count as a
        // duplicate. A wait for any one object accepts duplicates.
        if (bWaitAll && std::find(objects.begin(), objects.end(), object) != objects.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        // A single shared object makes the whole wait poll.
        polled = polled || object->sharedAcrossProcesses();
        objects.push_back(std::move(object));
    }
    const DWORD self = GetCurrentThreadId();
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(dwMilliseconds);
    auto poll = kFirstPoll;
    std::unique_lock lock(kernelLock());
    for (;;) {
        if (bWaitAll) {
            DWORD taken = 0;
            // The value `nCount` means that none was abandoned; otherwise this keeps the first
            // such index.
            DWORD abandoned = nCount;
            for (; taken < nCount; ++taken) {
                const auto take = objects[taken]->tryTake(self);
                if (take == Waitable::Take::eNo) break;
                if (take == Waitable::Take::eAbandoned && abandoned == nCount) abandoned = taken;
            }
            if (taken == nCount) return abandoned == nCount ? WAIT_OBJECT_0 : WAIT_ABANDONED_0 + abandoned;
            // Gives back what was taken, last first. If the third of three objects refuses,
            // `taken` is 2 and objects 1 and 0 are returned. The lock is held throughout, so other
            // threads of this process do not see the partial take.
            while (taken > 0)
                objects[--taken]->untake(self);
        } else {
            // The lowest index that can be taken wins, and no later object is touched.
            for (DWORD i = 0; i < nCount; ++i) {
                const auto take = objects[i]->tryTake(self);
                if (take == Waitable::Take::eYes) return WAIT_OBJECT_0 + i;
                if (take == Waitable::Take::eAbandoned) return WAIT_ABANDONED_0 + i;
            }
        }
        const auto now = Clock::now();
        // Tested after the try, so a timeout of 0 still gets one attempt, as does a waiter that
        // wakes late.
        if (dwMilliseconds != INFINITE && now >= deadline) return WAIT_TIMEOUT;
        auto until = dwMilliseconds == INFINITE ? Clock::time_point::max() : deadline;
        if (polled) {
            // A poll never runs past the deadline: with a 5 ms timeout and no wakes, the tries
            // come at about 0, 1, 3 and 5 ms.
            until = std::min(until, now + poll);
            poll = std::min(poll * 2, std::chrono::duration_cast<std::chrono::milliseconds>(kLongestPoll));
        }
        // Both forms of waiting release the kernel lock while asleep and hold it again for the
        // next try.
        if (until == Clock::time_point::max())
            kernelChanged().wait(lock);
        else
            kernelChanged().wait_until(lock, until);
    }
}
