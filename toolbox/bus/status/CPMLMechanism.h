#pragma once
#include "toolbox/bus/BusApi.h"
#include "toolbox/bus/queue/CStatusMechanism.h"

#include <cstdint>
#include <memory>
#include <span>

class CTrapNotifier;
class CValueCodec;

// A mechanism that speaks PML messages over a byte transport (a local port or
// a DOT4 channel): requests are written, replies read back, and printer traps
// that arrive in between go to the request's notifier and are acknowledged.
class KVBUS_API CPMLMechanism : public CStatusMechanism {
public:
    static constexpr uint32_t kMessageBufferSize = 1024;

    explicit CPMLMechanism(const char* portName);
    ~CPMLMechanism() override;

    // Gets (0), sets (4), enables (5) and disables (6) trap objects, with a
    // PMLObjectRequest payload; drains traps with the 8, 8 payload. The
    // answer (value and length, or a negative status as the length) goes back
    // into the payload.
    [[nodiscard]] bool Execute(CBusRequest& request) override;

    // Reads and acknowledges the traps that wait, without waiting for more.
    // The last read's result.
    virtual int PollTraps(CTrapNotifier* notifier);

    // Writes one request and reads until its reply, handing traps that arrive
    // first to the notifier. With reply, capacity and valueType given, the
    // reply's value length or a negative error; without them 0 once a reply
    // arrived. -9 when the write or a read failed.
    virtual int32_t Transact(CTrapNotifier* notifier, std::span<const uint8_t> message, uint32_t replyCapacity,
        uint8_t* reply, uint8_t* valueType);

    // One transport read: 1 on success with the byte count in *length. With
    // wait, a transport that has nothing is asked again until data comes or
    // the mechanism's time-out passes.
    virtual int Read(uint8_t* buffer, uint32_t size, uint32_t* length, bool wait) = 0;
    // One transport write: 1 only when all bytes were written.
    virtual int Write(const uint8_t* buffer, uint32_t size, uint32_t* length) = 0;

protected:
    CValueCodec* Codec() const { return m_codec.get(); }

private:
    bool ExecuteObject(CBusRequest& request);
    bool AcknowledgeTrap(std::span<const uint8_t> message, CTrapNotifier* notifier);

    std::unique_ptr<CValueCodec> m_codec;
};
