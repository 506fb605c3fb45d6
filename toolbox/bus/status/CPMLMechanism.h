#pragma once
#include "toolbox/bus/BusApi.h"
#include "toolbox/bus/queue/CBusClock.h"
#include "toolbox/bus/queue/CStatusMechanism.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

class CTrapNotifier;
class CValueCodec;

// A mechanism that speaks PML messages over a byte transport (a local port or
// a DOT4 channel): requests are written, replies read back, and printer traps
// that arrive in between go to the request's notifier and are acknowledged.
//
// PML replies carry no request number, so a reply is the answer only when it
// names the request's command and object; any other reply (one that came too
// late for an earlier request, or names another object) is dropped, and
// reading goes on until the request's deadline. After a request failed, what
// the printer still sends is drained before the next request goes out. One
// transport read may bring several messages (a trap and a reply, on DOT4);
// they are taken one at a time.
class KVBUS_API CPMLMechanism : public CStatusMechanism {
public:
    static constexpr uint32_t kMessageBufferSize = 1024;
    // How long one PollTraps goes on taking traps while more wait, in
    // milliseconds of the mechanism's clock: a printer that keeps sending them
    // cannot hold the worker, and a backlog is taken at the transport's pace,
    // not a fixed count per poll.
    static constexpr int64_t kTrapPollBudgetMs = 250;

    // clock (the steady clock by default) times the requests' deadlines and
    // the waits of reads.
    explicit CPMLMechanism(const char* portName);
    CPMLMechanism(const char* portName, CBusClock& clock);
    ~CPMLMechanism() override;

    // Gets (0), sets (4), enables (5) and disables (6) trap objects, with a
    // PMLObjectRequest payload; drains traps with the 8, 8 payload. The
    // answer (value and length, or a negative status as the length) goes back
    // into the payload.
    [[nodiscard]] bool Execute(CBusRequest& request) override;

    // Reads and acknowledges the traps that wait, without waiting for more,
    // until none waits or kTrapPollBudgetMs has passed (TrapsLeft then tells
    // so); replies that wait are dropped. The last read's result.
    virtual int PollTraps(CTrapNotifier* notifier);
    bool TrapsLeft() const override { return m_trapsLeft.load(); }

    // Writes one request and reads until its reply, handing traps that arrive
    // first to the notifier. With reply, capacity and valueType given, the
    // reply's value length or a negative error; without them 0 once the reply
    // arrived. -9 when the write or a read failed or no reply came within the
    // mechanism's time-out.
    virtual int32_t Transact(CTrapNotifier* notifier, std::span<const uint8_t> message, uint32_t replyCapacity,
        uint8_t* reply, uint8_t* valueType);

    // One transport read: 1 on success with the byte count in *length. With
    // wait, a transport that has nothing is asked again until data comes or
    // the read deadline passes.
    virtual int Read(uint8_t* buffer, uint32_t size, uint32_t* length, bool wait) = 0;
    // One transport write: 1 only when all bytes were written.
    virtual int Write(const uint8_t* buffer, uint32_t size, uint32_t* length) = 0;

protected:
    CValueCodec* Codec() const { return m_codec.get(); }
    CBusClock& Clock() const { return m_clock; }
    // When a waiting read gives up: the deadline of the request in progress,
    // or the mechanism's time-out from now outside a request.
    CBusClock::Duration ReadDeadline() const;
    // Waits until the clock shows until (or a little less long).
    void Pause(CBusClock::Duration until) const;
    // Opens the transport again after it broke (the printer went away and may
    // be back); true when it is open. Requests call it when a write fails.
    virtual bool Reopen() { return false; }

private:
    bool ExecuteObject(CBusRequest& request);
    bool AcknowledgeTrap(std::span<const uint8_t> message, CTrapNotifier* notifier);
    bool WriteRequest(std::span<const uint8_t> message);
    // The next message from the printer into message (empty when none came):
    // one of those the last transport read brought, else one read. 0 when the
    // transport failed.
    int ReadMessage(std::vector<uint8_t>& message, bool wait);
    // Reads what the printer sent that no request waits for: traps go to the
    // notifier, replies are dropped.
    void DrainStale(CTrapNotifier* notifier);

    std::unique_ptr<CValueCodec> m_codec;
    CBusClock& m_clock;
    bool m_haveDeadline = false;
    CBusClock::Duration m_deadline {};
    std::deque<std::vector<uint8_t>> m_received;  // messages read but not yet taken
    bool m_stale = false;                         // a request failed: drain before the next
    std::atomic<bool> m_trapsLeft {false};        // set by the worker, read by the drain's submitter
};
