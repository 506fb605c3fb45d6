#pragma once
#include "toolbox/bus/BusApi.h"
#include "toolbox/bus/queue/CBusClock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CStatusMechanism;
class CTrapNotifier;
class CValueCodec;

enum BusRequestKind : int32_t {
    eBusRequest_Object = 0,
    eBusRequest_TrapDrain = 1,
};

// One request in flight between a caller's thread and a queue's worker: a
// payload buffer of fixed capacity, the mechanism that performs it (with its
// codec and trap notifier, borrowed), and a completion event that the worker
// signals once.
class KVBUS_API CBusRequest {
public:
    // Allocates a zeroed buffer of the capacity; the initial payload is copied
    // when it fits.
    CBusRequest(const uint8_t* payload, uint32_t length, uint32_t capacity, CStatusMechanism* mechanism,
        CValueCodec* codec, CTrapNotifier* notifier, int32_t kind);
    // Same capacity, payload, result, mechanism, codec, notifier, kind and
    // cancelled flag; a fresh completion event.
    CBusRequest(const CBusRequest& other);
    CBusRequest& operator=(const CBusRequest&) = delete;

    // True when the buffer exists and a mechanism was given.
    bool IsValid() const { return !m_payload.empty() && m_mechanism != nullptr; }

    // Copies length bytes of data when both are given and fit; with neither,
    // empties the payload. Any other combination fails.
    [[nodiscard]] bool SetPayload(const uint8_t* data, uint32_t length);

    // True once completed; on time-out marks the request cancelled with
    // result 0 and answers false.
    [[nodiscard]] bool WaitForCompletion(uint32_t milliseconds, CBusClock& clock = CBusClock::Steady());

    // Stores the worker's result and signals the waiter.
    void Complete(int32_t result);

    // Marks the request cancelled with result 0 and releases its waiter.
    void Cancel();

    // Takes payload (when from holds data and the capacities agree; else an
    // empty payload), result and cancelled flag from another request.
    void CopyResult(const CBusRequest& from);

    // Whatever the mechanism, codec and notifier belong to: a queued copy
    // holds it, so that a request left in the queue by a submitter that gave
    // up never outlives them.
    void SetOwner(std::shared_ptr<void> owner) { m_owner = std::move(owner); }

    uint8_t* Payload() { return m_payload.data(); }
    const uint8_t* Payload() const { return m_payload.data(); }
    uint32_t PayloadLength() const { return m_payloadLength; }
    uint32_t Capacity() const { return static_cast<uint32_t>(m_payload.size()); }
    CStatusMechanism* Mechanism() const { return m_mechanism; }
    CValueCodec* Codec() const { return m_codec; }
    CTrapNotifier* Notifier() const { return m_notifier; }
    int32_t Kind() const { return m_kind; }
    int32_t Result() const { return m_result.load(); }
    bool IsCancelled() const { return m_cancelled.load() != 0; }

private:
    std::shared_ptr<void> m_owner;
    CStatusMechanism* m_mechanism;
    CValueCodec* m_codec;
    CTrapNotifier* m_notifier;
    std::vector<uint8_t> m_payload;
    uint32_t m_payloadLength = 0;
    int32_t m_kind;
    // Written by the worker or a submitter that gave up, read by the other.
    std::atomic<int32_t> m_result {0};
    std::atomic<int32_t> m_cancelled {0};
    // The completion event: automatic reset, initially not signalled.
    std::mutex m_eventLock;
    std::condition_variable m_event;
    bool m_signalled = false;
};
