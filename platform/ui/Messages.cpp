/*
 * Implements message queues per thread, with sending, posting, timers and message loops on top.
 * Posted messages and due timers wait until take hands them to the thread's loop, while a message
 * sent from another thread is run by handleSent when the owner looks at its queue, and finish then
 * wakes the sender. A send to another process is matched to its answer by a ticket. ownQueue makes
 * a thread's queue and QueueHolder closes it when the thread ends. wakeAllQueues holds
 * queues().lock while taking each queue's lock, so the two must not be nested the other way round.
 */
#include "platform/ui/WindowModel.h"

#include "platform/threads/Thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>

namespace kv::ui {
namespace {

using Clock = std::chrono::steady_clock;

struct Queue;

// Shared by the sender and the thread that runs it, so a sender that gives up leaves the other
// side a valid object to write to. For a send that starts here sender is set; for one that came in
// from another process answer is set and sender is null.
struct Sent {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool wide;
    LRESULT result = 0;
    bool done = false;      // under the sender's queue lock
    bool delivered = true;  // false when no window answered
    std::shared_ptr<Queue> sender;
    std::function<void(bool, LRESULT)> answer;  // a send from another process
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    Clock::time_point due;
};

// lock guards everything but thread. Others may still hold the queue through a shared_ptr after
// its thread has ended; alive is how post and the sends learn of that.
struct Queue {
    DWORD thread = 0;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<Sent>> sent;
    std::vector<Timer> timers;
    bool quit = false;
    int quitCode = 0;
    bool alive = true;
    unsigned wakeups = 0;
};

struct Queues {
    std::mutex lock;
    std::map<DWORD, std::shared_ptr<Queue>> byThread;
    UINT_PTR nextTimer = 0x7F00;
};

// How far a test has moved the timers' clock (GetTickCount's) ahead of the
// steady clock.
Clock::duration clockAdvance() { return kv::threads::tickCountAdvance(); }

// The clock timers fall due on.
Clock::time_point timerNow() { return Clock::now() + clockAdvance(); }

Queues& queues()
{
    static Queues* q = new Queues;
    return *q;
}

void finish(const std::shared_ptr<Sent>& s, LRESULT result, bool delivered = true)
{
    // A send from another process has no sender queue, so this test must come before s->sender is
    // used.
    if (s->answer) {
        s->answer(delivered, result);
        return;
    }
    std::lock_guard guard(s->sender->lock);
    s->result = result;
    s->delivered = delivered;
    s->done = true;
    s->sender->changed.notify_all();
}

// Sends of this process to windows of others, waiting for their answers.
struct RemoteSends {
    std::mutex lock;
    std::map<uint32_t, std::pair<pid_t, std::shared_ptr<Sent>>> byTicket;
    uint32_t nextTicket = 1;
};

RemoteSends& remoteSends()
{
    static RemoteSends* r = new RemoteSends;
    return *r;
}

// Ends the thread's queue: senders waiting on it get 0.
struct QueueHolder {
    std::shared_ptr<Queue> queue;
    ~QueueHolder()
    {
        if (!queue) return;
        std::deque<std::shared_ptr<Sent>> pending;
        {
            // Clearing alive and taking the sends under one lock leaves no gap: a sender either
            // gets its message into pending or finds alive false.
            std::lock_guard guard(queue->lock);
            queue->alive = false;
            pending.swap(queue->sent);
        }
        // finish takes the sender's queue lock or runs a callback, so this queue's lock is
        // released first; two threads each holding their own could deadlock.
        for (auto& s : pending)
            finish(s, 0, false);
        std::lock_guard guard(queues().lock);
        queues().byThread.erase(queue->thread);
    }
};

thread_local QueueHolder t_queue;

// Only the thread itself creates its queue, on first use. Until then queueOf gives null for it,
// and posts and sends from other threads fail.
std::shared_ptr<Queue> ownQueue()
{
    if (!t_queue.queue) {
        auto q = std::make_shared<Queue>();
        q->thread = GetCurrentThreadId();
        std::lock_guard guard(queues().lock);
        queues().byThread[q->thread] = q;
        t_queue.queue = q;
    }
    return t_queue.queue;
}

std::shared_ptr<Queue> queueOf(DWORD thread)
{
    std::lock_guard guard(queues().lock);
    auto it = queues().byThread.find(thread);
    return it == queues().byThread.end() ? nullptr : it->second;
}

DWORD threadOf(HWND hwnd)
{
    std::lock_guard guard(modelLock());
    Window* w = find(hwnd);
    return w ? w->threadId : 0;
}

// Handles every message sent to this thread from another one.
bool handleSent(Queue& q)
{
    bool any = false;
    for (;;) {
        std::shared_ptr<Sent> s;
        {
            std::lock_guard guard(q.lock);
            if (q.sent.empty()) return any;
            // Taken out singly and run without the lock, since the procedure may post, send or
            // handle further messages on this same queue. A nested call goes on with the rest and
            // does not run this one again.
            s = q.sent.front();
            q.sent.pop_front();
        }
        LRESULT result;
        {
            WideScope scope(s->wide);
            result = callProcedure(s->hwnd, s->msg, s->wParam, s->lParam);
        }
        finish(s, result);
        any = true;
    }
}

bool matches(const MSG& m, HWND filter, UINT low, UINT high)
{
    if (filter && m.hwnd != filter) return false;
    return (low == 0 && high == 0) || (m.message >= low && m.message <= high);
}

// Posted messages first, then WM_QUIT, then a due timer.
bool take(Queue& q, MSG* out, HWND filter, UINT low, UINT high, bool remove)
{
    std::lock_guard guard(q.lock);
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!matches(*it, filter, low, high)) continue;
        *out = *it;
        if (remove) q.posted.erase(it);
        return true;
    }
    // WM_QUIT ignores the filter and comes up once no matching posted message is left.
    if (q.quit) {
        *out = MSG {nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount(), {0, 0}};
        if (remove) q.quit = false;
        return true;
    }
    Clock::time_point now = timerNow();
    for (Timer& t : q.timers) {
        MSG m {t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), GetTickCount(), {0, 0}};
        if (t.due > now || !matches(m, filter, low, high)) continue;
        *out = m;
        // The next due time counts from now, so missed periods merge into one message: a 100 ms
        // timer due at 1000 but taken at 1350 is next due at 1450. A peek without removal leaves
        // the timer due.
        if (remove) t.due = now + std::chrono::milliseconds(t.elapse);
        return true;
    }
    return false;
}

// The caller must hold q.lock.
bool ready(Queue& q)
{
    if (!q.posted.empty() || !q.sent.empty() || q.quit) return true;
    Clock::time_point now = timerNow();
    for (Timer& t : q.timers)
        if (t.due <= now) return true;
    return false;
}

// Waits on the queue until something arrives or the deadline passes.
bool wait(Queue& q, Clock::time_point deadline)
{
    std::unique_lock guard(q.lock);
    unsigned wakeups = q.wakeups;
    for (;;) {
        // A change in wakeups also ends the wait with true, though nothing may be ready, so
        // callers have to look at the queue again.
        if (ready(q) || q.wakeups != wakeups) return true;
        Clock::time_point until = deadline;
        // Due times are on the timers' clock but the condition variable waits on the steady one,
        // so the advance is taken off: due at 5000 with an advance of 3000 means waiting until
        // 2000.
        const Clock::duration advance = clockAdvance();
        for (Timer& t : q.timers)
            until = std::min(until, t.due - advance);
        if (until == Clock::time_point::max())
            q.changed.wait(guard);
        else if (q.changed.wait_until(guard, until) == std::cv_status::timeout && Clock::now() >= deadline)
            return ready(q);
    }
}

BOOL post(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<Queue> q;
    if (!hWnd) {
        q = ownQueue();
    } else if (isRemote(hWnd)) {
        return postRemote(hWnd, Msg, wParam, lParam);
    } else {
        DWORD thread = threadOf(hWnd);
        if (!thread) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        q = queueOf(thread);
    }
    if (!q) return FALSE;
    std::lock_guard guard(q->lock);
    if (!q->alive) return FALSE;
    q->posted.push_back(MSG {hWnd, Msg, wParam, lParam, GetTickCount(), {0, 0}});
    q->changed.notify_all();
    return TRUE;
}

BOOL getMessage(LPMSG lpMsg, HWND hWnd, UINT low, UINT high)
{
    if (!lpMsg) return -1;
    auto q = ownQueue();
    for (;;) {
        // Sent messages are run first in each round and are not returned to the caller; they go
        // straight to their window procedure.
        handleSent(*q);
        if (take(*q, lpMsg, hWnd, low, high, true)) return lpMsg->message == WM_QUIT ? FALSE : TRUE;
        wait(*q, Clock::time_point::max());
    }
}

LRESULT dispatch(const MSG* m, bool wide)
{
    if (!m) return 0;
    // take puts the timer's callback in lParam, so such a timer goes to the callback and bypasses
    // the window procedure.
    if (m->message == WM_TIMER && m->lParam) {
        reinterpret_cast<TIMERPROC>(m->lParam)(m->hwnd, WM_TIMER, m->wParam, m->time);
        return 0;
    }
    WideScope scope(wide);
    return callProcedure(m->hwnd, m->message, m->wParam, m->lParam);
}

// How often a wait for an answer looks whether the window is still there:
// another process's, or one of this process whose thread may never take the
// message once the window is gone.
constexpr auto kAnswerCheck = std::chrono::milliseconds(250);

// eNoWindow also covers a window that vanished before its thread took the message, and a thread or
// process that ended before answering.
enum class SendOutcome {
    eAnswered,
    eNoWindow,
    eTimedOut
};

// Sends to the window and waits for its procedure's answer until the
// deadline. While waiting, messages sent to this thread are handled, so two
// threads sending to each other do not deadlock. A window of another process
// gets the message through its mailbox; its answer comes back through
// completeRemoteSend, and the wait ends early when that process has gone.
SendOutcome sendAndWait(
    HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool wide, Clock::time_point deadline, LRESULT& result)
{
    const bool remote = isRemote(hwnd);
    DWORD thread = 0;
    if (!remote) {
        thread = threadOf(hwnd);
        if (!thread) return SendOutcome::eNoWindow;
        // A window of the calling thread is called directly, since a queued message would have
        // this thread wait for itself. The deadline does not apply here.
        if (thread == GetCurrentThreadId()) {
            WideScope scope(wide);
            result = callProcedure(hwnd, msg, wParam, lParam);
            return SendOutcome::eAnswered;
        }
    }
    auto self = ownQueue();
    auto s = std::make_shared<Sent>(Sent {hwnd, msg, wParam, lParam, wide, 0, false, true, self, {}});
    uint32_t ticket = 0;
    if (remote) {
        {
            std::lock_guard guard(remoteSends().lock);
            // The ticket is registered before sendRemote because the answer may come in before
            // that call returns. Ticket 0 stands for no ticket in forget, so it is skipped when
            // the counter wraps from 4294967295 to 0.
            ticket = remoteSends().nextTicket++;
            if (ticket == 0) ticket = remoteSends().nextTicket++;
            remoteSends().byTicket[ticket] = {remotePid(hwnd), s};
        }
        if (!sendRemote(hwnd, msg, wParam, lParam, wide, ticket)) {
            std::lock_guard guard(remoteSends().lock);
            remoteSends().byTicket.erase(ticket);
            return SendOutcome::eNoWindow;
        }
    }
    std::shared_ptr<Queue> target;
    if (!remote) {
        target = queueOf(thread);
        if (!target) return SendOutcome::eNoWindow;
        std::lock_guard guard(target->lock);
        if (!target->alive) return SendOutcome::eNoWindow;
        target->sent.push_back(s);
        target->changed.notify_all();
    }
    auto forget = [&] {
        if (!ticket) return;
        std::lock_guard guard(remoteSends().lock);
        remoteSends().byTicket.erase(ticket);
    };
    // A send to a window of this process destroyed before its thread took
    // the message is taken back: that thread may never look at its queue
    // again (it destroyed the window and left its message loop, or the
    // window went while the send was on its way). A message already taken
    // is answered as usual.
    auto withdrawn = [&] {
        if (remote || threadOf(hwnd) != 0) return false;
        std::lock_guard guard(target->lock);
        auto it = std::find(target->sent.begin(), target->sent.end(), s);
        // No longer queued means the window's thread has taken it, so the wait for its answer goes
        // on.
        if (it == target->sent.end()) return false;
        target->sent.erase(it);
        return true;
    };
    // Catches a window destroyed between the lookup of its thread and the push above.
    if (withdrawn()) return SendOutcome::eNoWindow;
    for (;;) {
        handleSent(*self);
        std::unique_lock guard(self->lock);
        if (s->done) {
            guard.unlock();
            forget();
            result = s->result;
            return s->delivered ? SendOutcome::eAnswered : SendOutcome::eNoWindow;
        }
        // A message that came in after handleSent but before the lock must be run before sleeping:
        // its sender may be the very thread this one waits for.
        if (!self->sent.empty()) continue;
        const Clock::time_point now = Clock::now();
        // A timeout does not take the message back, so the procedure may still run later. forget
        // makes completeRemoteSend ignore a late remote answer; a late local one goes into an s
        // that nobody reads.
        if (now >= deadline) {
            guard.unlock();
            forget();
            return SendOutcome::eTimedOut;
        }
        self->changed.wait_until(
            guard, std::min(deadline, now + kAnswerCheck), [&] { return s->done || !self->sent.empty(); });
        // Nothing arrived in this slice of at most 250 ms, so check whether an answer can still
        // come. self->lock is released first because withdrawn takes modelLock() and the target's
        // lock.
        if (!s->done && self->sent.empty()) {
            guard.unlock();
            if (remote ? !remoteAlive(hwnd) : withdrawn()) {
                forget();
                return SendOutcome::eNoWindow;
            }
        }
    }
}

}  // namespace

LRESULT sendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool wide)
{
    LRESULT result = 0;
    if (sendAndWait(hwnd, msg, wParam, lParam, wide, Clock::time_point::max(), result) != SendOutcome::eAnswered) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return result;
}

void completeRemoteSend(pid_t from, uint32_t ticket, bool delivered, LRESULT result)
{
    std::shared_ptr<Sent> s;
    {
        std::lock_guard guard(remoteSends().lock);
        auto it = remoteSends().byTicket.find(ticket);
        // A ticket already given up, or answered by a process other than the one it was sent to,
        // is ignored.
        if (it == remoteSends().byTicket.end() || it->second.first != from) return;
        s = it->second.second;
        remoteSends().byTicket.erase(it);
    }
    finish(s, result, delivered);
}

// Receiving side of a send from another process. answer is called once: by finish after the
// window's thread has run the message or has ended, or right here with false and 0 when there is
// no live queue.
void deliverRemoteSend(
    HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool wide, std::function<void(bool, LRESULT)> answer)
{
    auto target = queueOf(threadOf(hwnd));
    if (target) {
        auto s = std::make_shared<Sent>(Sent {hwnd, msg, wParam, lParam, wide, 0, false, true, nullptr, answer});
        std::lock_guard guard(target->lock);
        if (target->alive) {
            target->sent.push_back(s);
            target->changed.notify_all();
            return;
        }
    }
    answer(false, 0);
}

bool waitForMessage(DWORD timeoutMs)
{
    auto q = ownQueue();
    // Handling a sent message counts as an arrival. One that comes in during the wait also gives
    // true, but is run only when the thread next handles its sent messages.
    if (handleSent(*q)) return true;
    Clock::time_point deadline =
        timeoutMs == INFINITE ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
    return wait(*q, deadline);
}

void wakeAllQueues()
{
    std::lock_guard guard(queues().lock);
    for (auto& [thread, q] : queues().byThread) {
        std::lock_guard inner(q->lock);
        // Without the count a waiting thread would find nothing ready and go back to sleep.
        ++q->wakeups;
        q->changed.notify_all();
    }
}

void ensureQueue() { ownQueue(); }

void advanceClock(DWORD ms)
{
    // The clock moves first so that woken threads work with the new time: a timer 4000 ms away is
    // due at once after advanceClock(5000).
    kv::threads::advanceTickCount(ms);
    wakeAllQueues();
}

// Must run while find still knows the window; afterwards threadOf gives 0 and the timers stay in
// the queue.
void killWindowTimers(HWND hwnd)
{
    auto q = queueOf(threadOf(hwnd));
    if (!q) return;
    std::lock_guard guard(q->lock);
    std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd; });
    std::erase_if(q->posted, [&](const MSG& m) { return m.hwnd == hwnd && m.message == WM_TIMER; });
}

}  // namespace kv::ui

using namespace kv::ui;

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return sendMessage(hWnd, Msg, wParam, lParam, false);
}
LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return sendMessage(hWnd, Msg, wParam, lParam, true);
}
BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) { return post(hWnd, Msg, wParam, lParam); }
BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) { return post(hWnd, Msg, wParam, lParam); }

BOOL PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    auto q = queueOf(idThread);
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    std::lock_guard guard(q->lock);
    q->posted.push_back(MSG {nullptr, Msg, wParam, lParam, GetTickCount(), {0, 0}});
    q->changed.notify_all();
    return TRUE;
}

void PostQuitMessage(int nExitCode)
{
    auto q = ownQueue();
    std::lock_guard guard(q->lock);
    // A flag and not a queued message, so matching posted messages still come first. A second call
    // before it is taken only replaces the code.
    q->quit = true;
    q->quitCode = nExitCode;
    q->changed.notify_all();
}

BOOL GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    return getMessage(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax);
}

BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    return getMessage(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax);
}

BOOL PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    if (!lpMsg) return FALSE;
    auto q = ownQueue();
    // Sent messages are run even when the caller only peeks. WM_QUIT gives TRUE here, unlike in
    // GetMessageA.
    handleSent(*q);
    return take(*q, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg & PM_REMOVE) ? TRUE : FALSE;
}

// Keys reach the procedures as WM_KEYDOWN only; no characters are made.
BOOL TranslateMessage(const MSG* lpMsg) { return lpMsg && lpMsg->message == WM_KEYDOWN ? TRUE : FALSE; }

LRESULT DispatchMessageA(const MSG* lpMsg) { return dispatch(lpMsg, false); }
LRESULT DispatchMessageW(const MSG* lpMsg) { return dispatch(lpMsg, true); }

BOOL WaitMessage()
{
    waitForMessage(INFINITE);
    return TRUE;
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc)
{
    std::shared_ptr<Queue> q;
    if (hWnd) {
        DWORD thread = threadOf(hWnd);
        if (!thread) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        q = queueOf(thread);
        if (!q) return 0;
    } else {
        q = ownQueue();
        std::lock_guard guard(queues().lock);
        // A timer without a window ignores the caller's id and gets a fresh one, the first being
        // 0x7F01, which the caller needs for KillTimer.
        nIDEvent = ++queues().nextTimer;
    }
    // Shorter intervals are raised to 10 ms, so 0 does not make a timer that is due all the time.
    uElapse = std::max<UINT>(uElapse, 10);
    std::lock_guard guard(q->lock);
    Clock::time_point due = timerNow() + std::chrono::milliseconds(uElapse);
    // The same window and id name the same timer, which is replaced and starts its period over
    // instead of being added twice.
    for (Timer& t : q->timers)
        if (t.hwnd == hWnd && t.id == nIDEvent) {
            t = Timer {hWnd, nIDEvent, uElapse, lpTimerFunc, due};
            return hWnd ? 1 : nIDEvent;
        }
    q->timers.push_back(Timer {hWnd, nIDEvent, uElapse, lpTimerFunc, due});
    // Wakes the owner, whose current wait was worked out without this timer.
    q->changed.notify_all();
    return hWnd ? 1 : nIDEvent;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent)
{
    // A timer without a window lives in its creator's queue, so only that thread can kill it.
    // WM_TIMER messages already posted go too, but the result tells only whether a timer existed.
    auto q = hWnd ? queueOf(threadOf(hWnd)) : ownQueue();
    if (!q) return FALSE;
    std::lock_guard guard(q->lock);
    size_t removed = std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hWnd && t.id == uIDEvent; });
    std::erase_if(
        q->posted, [&](const MSG& m) { return m.hwnd == hWnd && m.message == WM_TIMER && m.wParam == uIDEvent; });
    return removed ? TRUE : FALSE;
}

BOOL SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT, UINT uTimeout, ULONG_PTR* lpdwResult)
{
    LRESULT result = 0;
    // The timeout limits waiting for another thread or process, not the time spent in procedures
    // this thread runs itself. *lpdwResult is written only when an answer came.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(uTimeout);
    switch (sendAndWait(hWnd, Msg, wParam, lParam, true, deadline, result)) {
    case SendOutcome::eAnswered:
        if (lpdwResult) *lpdwResult = static_cast<ULONG_PTR>(result);
        return TRUE;
    case SendOutcome::eNoWindow:
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    case SendOutcome::eTimedOut:
        SetLastError(ERROR_TIMEOUT);
        return FALSE;
    }
    return FALSE;
}
