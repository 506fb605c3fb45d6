#pragma once
#include "toolbox/bus/BusApi.h"
#include "toolbox/bus/queue/CBusClock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

class CBusRequest;

// The bus manager: performs the printer requests of every local, DOT4 and
// network mechanism. Each mechanism has a queue and a worker thread of its
// own, so that a printer that is slow, stuck or gone holds up its own
// requests only; the requests of one mechanism are performed one at a time
// and in order of submission. Callers block in Submit until their request was
// performed or the mechanism's time-out passed. A worker that finds its queue
// empty for a while ends, and the next request starts another. A manager may
// instead keep one queue for all mechanisms, so that every request waits for
// the ones queued before it (the inter-bus manager's calls leave one at a time).
class KVBUS_LOCAL CBusMan {
public:
    static constexpr uint32_t kSubmitWaitMs = 10000;  // wait to enter the queue
    static constexpr size_t kMaxQueued = 500;         // more queued for one mechanism refuse a submission
    static constexpr uint32_t kStopWaitMs = 5000;     // wait for the workers to end

    enum Lanes {
        eLanes_PerMechanism,
        eLanes_One,
        eLanes_PerHost
    };

    explicit CBusMan(CBusClock& clock = CBusClock::Steady(), Lanes lanes = eLanes_PerMechanism);
    ~CBusMan();  // stops the workers; queued requests are cancelled
    CBusMan(const CBusMan&) = delete;
    CBusMan& operator=(const CBusMan&) = delete;

    // The process's manager, created (not started) on first use.
    static CBusMan& Instance();
    static void DeleteInstance();

    // Lets the manager take requests; 1 when it does (also when it did already).
    [[nodiscard]] int Start();

    // Ends the workers. Queued requests that are not being performed are
    // cancelled at once. Unless noWait is set, waits up to kStopWaitMs for the
    // requests in progress; a worker still busy after that is left to finish
    // on its own. Always 1; a call while another is stopping returns at once.
    int Stop(bool noWait);

    // Queues a copy of the request behind the other requests of its mechanism
    // and waits for it. 1 when it was performed (its result, payload and
    // length then copied back into request); 0 when the manager is not
    // running, the queues could not be entered within kSubmitWaitMs, the
    // mechanism's queue was full, the mechanism's time-out passed, or the
    // request was cancelled by Stop; request is then marked cancelled unless
    // it never entered a queue. Called on a worker thread (from a mechanism's
    // Execute), performs the request directly.
    [[nodiscard]] int Submit(CBusRequest& request);

    // Queues a copy of the request as Submit does, but returns once it is
    // queued, without waiting: 1 when it was queued. Nobody learns its
    // result; Stop cancels it like any other.
    [[nodiscard]] int Post(CBusRequest& request);

    // Requests in the queues, including those being performed and cancelled
    // ones the workers have not yet dropped.
    size_t QueuedCount() const;

private:
    struct Lane;
    struct State;
    static void RunLane(std::shared_ptr<State> state, Lane* lane);
    static void Drain(State& state, Lane& lane, std::unique_lock<std::mutex>& lock);
    // Queues a copy behind the other requests of its lane; the copy, or null
    // when it was not queued.
    std::shared_ptr<CBusRequest> Queue(CBusRequest& request, const std::shared_ptr<State>& state, uint32_t& timeout);
    std::shared_ptr<State> CurrentState() const;

    CBusClock& m_clock;
    const Lanes m_lanes;
    mutable std::mutex m_control;  // guards m_state
    std::shared_ptr<State> m_state;
    std::atomic<bool> m_stopping {false};
};
