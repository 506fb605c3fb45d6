#pragma once
#include "toolbox/bus/queue/CBusClock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class CBusRequest;

// The bus manager: one worker thread that performs the printer requests of
// every local, DOT4 and network mechanism, one at a time and in order of
// submission. Callers block in Submit until their request was performed or
// the mechanism's time-out passed.
class CBusMan {
public:
    static constexpr uint32_t kSubmitWaitMs = 10000;  // wait to enter the queue
    static constexpr size_t kMaxQueued = 500;         // more queued requests refuse a submission
    static constexpr uint32_t kStopWaitMs = 5000;     // wait for the worker to end

    explicit CBusMan(CBusClock& clock = CBusClock::Steady());
    ~CBusMan();  // stops the worker; queued requests are cancelled
    CBusMan(const CBusMan&) = delete;
    CBusMan& operator=(const CBusMan&) = delete;

    // The process's manager, created (not started) on first use.
    static CBusMan& Instance();
    static void DeleteInstance();

    // Starts the worker; 1 when it runs (also when it already ran).
    [[nodiscard]] int Start();

    // Ends the worker. Queued requests that are not being performed are
    // cancelled at once. Unless noWait is set, waits up to kStopWaitMs for the
    // request in progress; a worker still busy after that is left to finish on
    // its own. Always 1; a call while another is stopping returns at once.
    int Stop(bool noWait);

    // Queues a copy of the request and waits for it. 1 when it was performed
    // (its result, payload and length then copied back into request); 0 when
    // the manager is not running, the queue could not be entered within
    // kSubmitWaitMs, was full, or the mechanism's time-out passed, or the
    // request was cancelled by Stop; request is then marked cancelled unless
    // it never entered the queue. Called on the worker thread itself (from a
    // mechanism's Execute), performs the request directly.
    [[nodiscard]] int Submit(CBusRequest& request);

    // Requests in the queue, including the one being performed and cancelled
    // ones the worker has not yet dropped.
    size_t QueuedCount() const;

private:
    struct State;
    static void RunWorker(std::shared_ptr<State> state);
    static void Drain(State& state, std::unique_lock<std::mutex>& lock);

    CBusClock& m_clock;
    mutable std::mutex m_control;  // guards m_state and m_worker
    std::shared_ptr<State> m_state;
    std::thread m_worker;
    std::atomic<bool> m_stopping {false};
};
