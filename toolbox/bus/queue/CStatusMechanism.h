#pragma once
#include "toolbox/bus/BusApi.h"

#include <atomic>
#include <cstdint>

class CBusRequest;

// How a connected printer is reached: carries single requests to it. Requests
// are performed one at a time on the worker thread of the queue that serves
// the mechanism.
class KVBUS_API CStatusMechanism {
public:
    static constexpr uint32_t kDefaultTimeoutMs = 20000;
    static constexpr uint32_t kNameSize = 256;

    // name is the port name, or the remote host; cut to 255 characters.
    explicit CStatusMechanism(const char* name = nullptr);
    virtual ~CStatusMechanism() = default;
    CStatusMechanism(const CStatusMechanism&) = delete;
    CStatusMechanism& operator=(const CStatusMechanism&) = delete;

    // Hands the request to the bus manager's queue and waits for it; true when
    // the queue performed it and its result is non-zero.
    [[nodiscard]] virtual bool Submit(CBusRequest& request);

    // Performs one request; runs on the queue's worker thread.
    [[nodiscard]] virtual bool Execute(CBusRequest& request) = 0;

    // The printer's IEEE 1284 device ID into buffer (size bytes) with its
    // length; shareName matters to the remote mechanism only. 0 on failure.
    virtual int GetDeviceID(char* buffer, uint32_t size, uint32_t* length, const char* shareName);

    // Resets the I/O path; 0 where there is none to reset.
    virtual int ResetIO() { return 0; }

    // Milliseconds a submitted request may take.
    virtual uint32_t GetTimeout() const { return kDefaultTimeoutMs; }

    // The bidirectional level of the link (eBidi_Level_None .. _Full).
    virtual uint32_t GetState() const { return m_linkState; }

    // True when the last trap drain ended at its time budget while the
    // printer was still sending: more traps may wait for the next one.
    virtual bool TrapsLeft() const { return false; }

    const char* GetName() const { return m_name; }

protected:
    // Refreshed on the worker while callers ask for it.
    std::atomic<uint32_t> m_linkState {1};

private:
    char m_name[kNameSize] = {};
};
