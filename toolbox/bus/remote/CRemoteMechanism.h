#pragma once
#include "toolbox/bus/queue/CStatusMechanism.h"

#include <cstdint>
#include <memory>

struct RemoteBusRecord;

// Reaches a printer through the bus of the machine that shares it: each
// request is a RemoteBusRecord that the inter-bus manager's worker sends to
// that bus (RemoteBusCall) and replaces by its answer. The mechanism is held
// by shared pointers, and every request it queues holds it too, so a request
// still queued when its channel or registration goes never outlives it.
class CRemoteMechanism final : public CStatusMechanism, public std::enable_shared_from_this<CRemoteMechanism> {
public:
    // Room of a request's payload; the record takes its first 6016 bytes.
    static constexpr uint32_t kRequestCapacity = 10240;

    // remoteHost: the machine, by name or dotted address; protocol: the RPC
    // protocol sequence it is reached by (cut to 31 characters).
    CRemoteMechanism(const char* remoteHost, const char* protocol);

    // To the inter-bus manager's queue instead of the bus manager's.
    [[nodiscard]] bool Submit(CBusRequest& request) override;
    // The request's payload must be a whole RemoteBusRecord; the answer of the
    // other bus replaces it when it is an answer to the same kind of request.
    // True when the answer's result is non-zero.
    [[nodiscard]] bool Execute(CBusRequest& request) override;
    // The device ID of the printer the other machine shares as shareName
    // (query 136 there).
    int GetDeviceID(char* buffer, uint32_t size, uint32_t* length, const char* shareName) override;

    const char* ProtocolSequence() const { return m_protocol; }
    // Whether the machine has answered none of this process's calls for the
    // inter-bus manager's expiry time.
    bool Expired() const;

    // Sends one record to the other bus. With wait, waits for the answer,
    // which replaces record, and answers whether its result is non-zero;
    // without, queues the record behind the earlier ones and answers whether
    // it was queued (the mechanism must then be held by a shared pointer).
    [[nodiscard]] bool Send(RemoteBusRecord& record, bool wait);
    // One status query of the printer the other machine shares as shareName:
    // 1 with the result record in result when the other bus answered one of
    // exactly size bytes; else 0 and result unchanged.
    int RemoteQuery(uint16_t queryId, uint8_t* result, uint32_t size, const char* shareName);

private:
    char m_protocol[32] = {};
};

// A remote mechanism for type eStatus_Remote; null for other types or when
// the host is missing or empty.
std::shared_ptr<CRemoteMechanism> CreateRemoteMechanism(uint32_t type, const char* remoteHost, const char* protocol);
