#pragma once
#include <cstdint>

class CBusRequest;

// How a connected printer is reached: carries single requests to it. Requests
// are performed one at a time on the worker thread of the queue that serves
// the mechanism.
class CStatusMechanism {
public:
    static constexpr uint32_t kDefaultTimeoutMs = 20000;

    virtual ~CStatusMechanism() = default;

    // Hands the request to the bus manager's queue and waits for it; true when
    // the queue performed it and its result is non-zero.
    [[nodiscard]] virtual bool Submit(CBusRequest& request);

    // Performs one request; runs on the queue's worker thread.
    [[nodiscard]] virtual bool Execute(CBusRequest& request) = 0;

    // Milliseconds a submitted request may take.
    virtual uint32_t GetTimeout() const { return kDefaultTimeoutMs; }
};
