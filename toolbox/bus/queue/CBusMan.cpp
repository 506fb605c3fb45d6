#include "toolbox/bus/queue/CBusMan.h"

#include "toolbox/bus/queue/CBusRequest.h"
#include "toolbox/bus/queue/CStatusMechanism.h"

#include <algorithm>
#include <condition_variable>
#include <deque>

// Everything the worker touches lives here, shared between the manager and
// its worker, so that a worker left running by Stop never outlives its data.
struct CBusMan::State {
    explicit State(CBusClock& clock) : clock(clock) { }

    CBusClock& clock;
    std::mutex lock;
    std::condition_variable workerWake;              // work queued, or stop
    std::condition_variable semaphoreFree;           // the queue semaphore was released
    std::condition_variable workerChanged;           // the worker started or ended
    std::deque<std::shared_ptr<CBusRequest>> queue;  // oldest first
    std::shared_ptr<CBusRequest> executing;
    // The queue semaphore (count 1): held by a submitter while it copies its
    // request and asks for the time-out, without holding lock.
    bool semaphoreHeld = false;
    bool work = false;  // the work event (automatic reset)
    bool stop = false;
    bool running = false;
    bool ended = false;
    std::thread::id workerId;
};

namespace {

std::mutex g_instanceLock;
std::unique_ptr<CBusMan> g_instance;

bool Perform(CBusRequest& request)
{
    CStatusMechanism* mechanism = request.Mechanism();
    if (mechanism == nullptr) return true;
    try {
        return mechanism->Execute(request);
    } catch (...) {
        return false;
    }
}

}  // namespace

CBusMan::CBusMan(CBusClock& clock) : m_clock(clock) { }

CBusMan::~CBusMan() { Stop(false); }

CBusMan& CBusMan::Instance()
{
    std::lock_guard guard(g_instanceLock);
    if (!g_instance) g_instance = std::make_unique<CBusMan>();
    return *g_instance;
}

void CBusMan::DeleteInstance()
{
    std::unique_ptr<CBusMan> instance;
    {
        std::lock_guard guard(g_instanceLock);
        instance = std::move(g_instance);
    }
}

int CBusMan::Start()
{
    std::lock_guard control(m_control);
    if (m_state) {
        std::lock_guard lock(m_state->lock);
        if (m_state->running && !m_state->stop) return 1;
    }
    auto state = std::make_shared<State>(m_clock);
    try {
        m_worker = std::thread(RunWorker, state);
    } catch (...) {
        return 0;
    }
    std::unique_lock lock(state->lock);
    state->workerChanged.wait(lock, [&] { return state->running || state->ended; });
    m_state = state;
    return state->running ? 1 : 0;
}

void CBusMan::RunWorker(std::shared_ptr<State> state)
{
    std::unique_lock lock(state->lock);
    state->workerId = std::this_thread::get_id();
    state->running = true;
    state->workerChanged.notify_all();
    for (;;) {
        state->workerWake.wait(lock, [&] { return state->work || state->stop; });
        if (state->stop) break;
        state->work = false;
        Drain(*state, lock);
    }
    state->running = false;
    state->ended = true;
    state->workerChanged.notify_all();
}

// Performs queued requests from the head until the queue is empty or the
// manager stops. Requests are performed outside the lock.
void CBusMan::Drain(State& state, std::unique_lock<std::mutex>& lock)
{
    for (;;) {
        state.semaphoreFree.wait(lock, [&] { return !state.semaphoreHeld || state.stop; });
        if (state.stop) return;
        while (!state.queue.empty() && state.queue.front()->IsCancelled())
            state.queue.pop_front();
        if (state.queue.empty()) return;
        std::shared_ptr<CBusRequest> request = state.queue.front();
        state.executing = request;

        lock.unlock();
        const bool succeeded = Perform(*request);
        lock.lock();

        state.semaphoreFree.wait(lock, [&] { return !state.semaphoreHeld; });
        state.executing.reset();
        const auto it = std::find(state.queue.begin(), state.queue.end(), request);
        if (it != state.queue.end()) state.queue.erase(it);
        // A submitter that gave up has left the request to the queue; it is
        // dropped without being signalled.
        if (!request->IsCancelled()) request->Complete(succeeded ? 1 : 0);
    }
}

int CBusMan::Submit(CBusRequest& request)
{
    std::shared_ptr<State> state;
    {
        std::lock_guard control(m_control);
        state = m_state;
    }
    if (!state) return 0;

    std::unique_lock lock(state->lock);
    if (state->workerId == std::this_thread::get_id()) {
        // Waiting for the queue from its own worker could never end.
        lock.unlock();
        request.Complete(Perform(request) ? 1 : 0);
        return 1;
    }
    const auto usable = [&] { return state->running && !state->stop; };
    if (!state->clock.WaitFor(state->semaphoreFree, lock, CBusClock::Duration(kSubmitWaitMs),
            [&] { return !state->semaphoreHeld || !usable(); }) ||
        !usable() || state->queue.size() > kMaxQueued)
        return 0;

    state->semaphoreHeld = true;
    lock.unlock();
    std::shared_ptr<CBusRequest> copy;
    uint32_t timeout = 0;
    try {
        copy = std::make_shared<CBusRequest>(request);
        if (copy->Capacity() != request.Capacity())
            copy.reset();
        else if (request.Mechanism() != nullptr)
            timeout = request.Mechanism()->GetTimeout();
    } catch (...) {
        copy.reset();
    }
    lock.lock();
    if (copy && usable()) {
        state->queue.push_back(copy);
        state->work = true;
        state->workerWake.notify_one();
    }
    state->semaphoreHeld = false;
    state->semaphoreFree.notify_all();
    if (!copy || !usable()) return 0;
    lock.unlock();

    if (!copy->WaitForCompletion(timeout, state->clock) || copy->IsCancelled()) {
        request.Cancel();
        return 0;
    }
    request.CopyResult(*copy);
    return 1;
}

int CBusMan::Stop(bool noWait)
{
    if (m_stopping.exchange(true)) return 1;
    std::shared_ptr<State> state;
    std::thread worker;
    {
        std::lock_guard control(m_control);
        state = std::move(m_state);
        worker = std::move(m_worker);
    }
    if (state) {
        std::unique_lock lock(state->lock);
        state->stop = true;
        for (const auto& request : state->queue) {
            if (request != state->executing) request->Cancel();
        }
        std::erase_if(state->queue, [&](const auto& request) { return request != state->executing; });
        state->workerWake.notify_all();
        state->semaphoreFree.notify_all();
        const bool onWorker = state->workerId == std::this_thread::get_id();
        bool ended = state->ended;
        if (!noWait && !onWorker)
            ended = state->clock.WaitFor(
                state->workerChanged, lock, CBusClock::Duration(kStopWaitMs), [&] { return state->ended; });
        lock.unlock();
        if (worker.joinable()) {
            if (ended && !onWorker)
                worker.join();
            else
                worker.detach();
        }
    }
    m_stopping = false;
    return 1;
}

size_t CBusMan::QueuedCount() const
{
    std::shared_ptr<State> state;
    {
        std::lock_guard control(m_control);
        state = m_state;
    }
    if (!state) return 0;
    std::lock_guard lock(state->lock);
    return state->queue.size();
}
