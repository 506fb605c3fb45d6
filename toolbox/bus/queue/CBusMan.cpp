#include "toolbox/bus/queue/CBusMan.h"

#include "toolbox/bus/queue/CBusRequest.h"
#include "toolbox/bus/queue/CStatusMechanism.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <string>
#include <thread>
#include <vector>

// The queue and the worker of one mechanism, or of all in a manager of one lane.
struct CBusMan::Lane {
    const CStatusMechanism* mechanism = nullptr;     // null in a manager of one lane or of lanes per host
    std::string host;                                // the host, upper case, in a manager of lanes per host
    std::deque<std::shared_ptr<CBusRequest>> queue;  // oldest first
    std::shared_ptr<CBusRequest> executing;
    std::condition_variable wake;  // work queued, or stop
    bool work = false;             // the work event (automatic reset)
    bool ended = false;            // the worker has left; its thread is to be joined
    std::thread thread;
};

// Everything the workers touch lives here, shared between the manager and
// its workers, so that a worker left running by Stop never outlives its data.
struct CBusMan::State {
    explicit State(CBusClock& clock) : clock(clock) { }

    CBusClock& clock;
    std::mutex lock;
    std::condition_variable semaphoreFree;  // the queue semaphore was released
    std::condition_variable workerEnded;
    // One per mechanism with requests, a few at most; found by a look at each.
    std::vector<std::unique_ptr<Lane>> lanes;
    // The queue semaphore (count 1): held by a submitter while it copies its
    // request and asks for the time-out, without holding lock.
    bool semaphoreHeld = false;
    bool stop = false;
};

namespace {

// How long a worker waits for more work before it ends.
constexpr auto kLaneIdleTime = std::chrono::seconds(2);

std::mutex g_instanceLock;
std::unique_ptr<CBusMan> g_instance;

// The manager whose worker the current thread is, if any.
thread_local const void* t_workerOf = nullptr;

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

CBusMan::CBusMan(CBusClock& clock, Lanes lanes) : m_clock(clock), m_lanes(lanes) { }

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
        if (!m_state->stop) return 1;
    }
    try {
        m_state = std::make_shared<State>(m_clock);
    } catch (...) {
        return 0;
    }
    return 1;
}

void CBusMan::RunLane(std::shared_ptr<State> state, Lane* lane)
{
    t_workerOf = state.get();
    std::unique_lock lock(state->lock);
    for (;;) {
        lane->wake.wait_for(lock, kLaneIdleTime, [&] { return lane->work || state->stop; });
        if (state->stop || !lane->work) break;
        lane->work = false;
        Drain(*state, *lane, lock);
    }
    lane->ended = true;
    state->workerEnded.notify_all();
}

// Performs the lane's requests from its head until its queue is empty or the
// manager stops. Requests are performed outside the lock.
void CBusMan::Drain(State& state, Lane& lane, std::unique_lock<std::mutex>& lock)
{
    for (;;) {
        state.semaphoreFree.wait(lock, [&] { return !state.semaphoreHeld || state.stop; });
        if (state.stop) return;
        while (!lane.queue.empty() && lane.queue.front()->IsCancelled())
            lane.queue.pop_front();
        if (lane.queue.empty()) return;
        std::shared_ptr<CBusRequest> request = lane.queue.front();
        lane.executing = request;

        lock.unlock();
        const bool succeeded = Perform(*request);
        lock.lock();

        state.semaphoreFree.wait(lock, [&] { return !state.semaphoreHeld; });
        lane.executing.reset();
        const auto it = std::find(lane.queue.begin(), lane.queue.end(), request);
        if (it != lane.queue.end()) lane.queue.erase(it);
        // A submitter that gave up has left the request to the queue; it is
        // dropped without being signalled.
        if (!request->IsCancelled()) request->Complete(succeeded ? 1 : 0);
    }
}

std::shared_ptr<CBusMan::State> CBusMan::CurrentState() const
{
    std::lock_guard control(m_control);
    return m_state;
}

std::shared_ptr<CBusRequest> CBusMan::Queue(
    CBusRequest& request, const std::shared_ptr<State>& state, uint32_t& timeout)
{
    const CStatusMechanism* key = m_lanes == eLanes_PerMechanism ? request.Mechanism() : nullptr;
    std::string host;
    if (m_lanes == eLanes_PerHost && request.Mechanism()) {
        host = request.Mechanism()->GetName();
        for (char& c : host)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::vector<std::thread> finished;
    std::unique_lock lock(state->lock);
    const auto liveLane = [&]() -> Lane* {
        for (const std::unique_ptr<Lane>& lane : state->lanes)
            if (lane->mechanism == key && lane->host == host && !lane->ended) return lane.get();
        return nullptr;
    };
    if (!state->clock.WaitFor(state->semaphoreFree, lock, CBusClock::Duration(kSubmitWaitMs),
            [&] { return !state->semaphoreHeld || state->stop; }) ||
        state->stop)
        return nullptr;
    if (Lane* lane = liveLane(); lane && lane->queue.size() > kMaxQueued) return nullptr;

    state->semaphoreHeld = true;
    lock.unlock();
    std::shared_ptr<CBusRequest> copy;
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
    bool queued = false;
    if (copy && !state->stop) {
        // Lanes whose workers ended are joined and dropped here.
        try {
            finished.reserve(state->lanes.size());
            std::erase_if(state->lanes, [&](std::unique_ptr<Lane>& lane) {
                if (!lane->ended) return false;
                finished.push_back(std::move(lane->thread));
                return true;
            });
            Lane* lane = liveLane();
            if (!lane) {
                // Room first: once its thread runs, the lane must be kept.
                state->lanes.reserve(state->lanes.size() + 1);
                auto made = std::make_unique<Lane>();
                made->mechanism = key;
                made->host = host;
                lane = made.get();
                made->thread = std::thread([state, lane] { RunLane(state, lane); });
                state->lanes.push_back(std::move(made));
            }
            lane->queue.push_back(copy);
            lane->work = true;
            lane->wake.notify_one();
            queued = true;
        } catch (...) {
            queued = false;
        }
    }
    state->semaphoreHeld = false;
    state->semaphoreFree.notify_all();
    lock.unlock();
    for (std::thread& thread : finished)
        thread.join();
    return queued ? copy : nullptr;
}

int CBusMan::Submit(CBusRequest& request)
{
    std::shared_ptr<State> state = CurrentState();
    if (!state) return 0;
    if (t_workerOf == state.get()) {
        // Waiting for a queue from a worker could never end.
        request.Complete(Perform(request) ? 1 : 0);
        return 1;
    }
    uint32_t timeout = 0;
    std::shared_ptr<CBusRequest> copy = Queue(request, state, timeout);
    if (!copy) return 0;
    if (!copy->WaitForCompletion(timeout, state->clock) || copy->IsCancelled()) {
        request.Cancel();
        return 0;
    }
    request.CopyResult(*copy);
    return 1;
}

int CBusMan::Post(CBusRequest& request)
{
    std::shared_ptr<State> state = CurrentState();
    if (!state) return 0;
    uint32_t timeout = 0;
    return Queue(request, state, timeout) ? 1 : 0;
}

int CBusMan::Stop(bool noWait)
{
    if (m_stopping.exchange(true)) return 1;
    std::shared_ptr<State> state;
    {
        std::lock_guard control(m_control);
        state = std::move(m_state);
    }
    if (state) {
        std::vector<std::thread> ended;
        std::vector<std::thread> stuck;
        {
            std::unique_lock lock(state->lock);
            state->stop = true;
            for (std::unique_ptr<Lane>& entry : state->lanes) {
                Lane& lane = *entry;
                for (const auto& request : lane.queue)
                    if (request != lane.executing) request->Cancel();
                std::erase_if(lane.queue, [&](const auto& request) { return request != lane.executing; });
                lane.wake.notify_all();
            }
            state->semaphoreFree.notify_all();
            const bool onWorker = t_workerOf == state.get();
            const auto allEnded = [&] {
                return std::all_of(state->lanes.begin(), state->lanes.end(),
                    [](const std::unique_ptr<Lane>& lane) { return lane->ended; });
            };
            if (!noWait && !onWorker)
                state->clock.WaitFor(state->workerEnded, lock, CBusClock::Duration(kStopWaitMs), allEnded);
            for (std::unique_ptr<Lane>& lane : state->lanes) {
                if (!lane->thread.joinable()) continue;
                if (lane->ended && lane->thread.get_id() != std::this_thread::get_id())
                    ended.push_back(std::move(lane->thread));
                else
                    stuck.push_back(std::move(lane->thread));
            }
        }
        for (std::thread& thread : ended)
            thread.join();
        for (std::thread& thread : stuck)
            thread.detach();
    }
    m_stopping = false;
    return 1;
}

size_t CBusMan::QueuedCount() const
{
    std::shared_ptr<State> state = CurrentState();
    if (!state) return 0;
    std::lock_guard lock(state->lock);
    size_t count = 0;
    for (const std::unique_ptr<Lane>& lane : state->lanes)
        count += lane->queue.size();
    return count;
}
