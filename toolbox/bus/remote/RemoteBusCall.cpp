/*
 * Makes one synchronous RPC call to the bus of another machine. RemoteBusCall checks the names,
 * claims the target in a process-wide set, serializes the record, builds a binding from protocol,
 * target and port, and takes the reply back into the same record. The claim lasts until the call
 * returns, so a second call to that target meanwhile fails at once. Callers learn separately
 * whether the exchange succeeded and whether the target stayed silent.
 */
#include "toolbox/bus/remote/RemoteBusCall.h"

#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"
#include "platform/kvcommon/CSString.h"
#include "platform/rpc/RpcFrames.h"
#include "toolbox/bus/remote/ItbRecord.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// The pseudo-host under which the network printers are listed; no bus runs there.
constexpr char kNetworkPrintersHost[] = "KV_Network_Printers";
// NetBIOS names hold at most 15 characters.
constexpr size_t kNetBiosNameLimit = 15;
// The fields a call's data keeps its names in, terminator included.
constexpr size_t kTargetField = 128;
constexpr size_t kProtocolField = 32;
constexpr size_t kEndpointField = 44;

// One outgoing call per target: guards the targets called just now, upper case.
std::mutex g_callLock;
std::set<std::string> g_callsInFlight;

// Holds a target's place in the set for the lifetime of the object. Names are put in upper case
// first, so two spellings of one host that differ only in case compete for the same place.
class InFlight {
public:
    explicit InFlight(const char* target) : m_target(target)
    {
        for (char& c : m_target)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::lock_guard guard(g_callLock);
        m_claimed = g_callsInFlight.insert(m_target).second;
    }
    ~InFlight()
    {
        // An object that failed to claim must not erase the entry, which belongs to the call still
        // running.
        if (!m_claimed) return;
        std::lock_guard guard(g_callLock);
        g_callsInFlight.erase(m_target);
    }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
    bool Claimed() const { return m_claimed; }

private:
    std::string m_target;
    bool m_claimed = false;
};

bool fits(const char* text, size_t field) { return std::strlen(text) < field; }

}  // namespace

const char* ItbProtocolSequence(uint32_t bit)
{
    switch (bit) {
    case eItbProtocol_IpTcp:
        return kProtseqIpTcp;
    case eItbProtocol_NbNb:
        return kProtseqNbNb;
    case eItbProtocol_NbTcp:
        return kProtseqNbTcp;
    case eItbProtocol_Spx:
        return "ncacn_spx";
    case eItbProtocol_Http:
        return "ncacn_http";
    default:
        return nullptr;
    }
}

RPC_INTERFACE ItbInterface(RPC_PROCEDURE procedure)
{
    return RPC_INTERFACE {
        {0x75, 0x41, 0xfc, 0x90, 0xb0, 0xbc, 0x11, 0xd1, 0xb2, 0x91, 0x08, 0x00, 0x09, 0x9b, 0x09, 0x41}, 1, 0,
        procedure};
}

int RemoteBusCall(ItbRecord& record, const char* target, const char* protocol, const char* endpoint, int* result,
    unsigned timeout, bool* unanswered)
{
    if (result) *result = 0;
    if (unanswered) *unanswered = false;
    if (!target || !protocol || !result || !*target) return 0;
    if (CSiStrcmpi(target, kNetworkPrintersHost) == 0) return 0;
    const bool netBios = std::strcmp(protocol, kProtseqNbNb) == 0 || std::strcmp(protocol, kProtseqNbTcp) == 0;
    if (netBios && std::strlen(target) >= kNetBiosNameLimit) return 0;
    // Without an endpoint the port of this process's own server is used; when that gives 0 there
    // is no port to call, and the test below refuses it.
    std::string port = endpoint && *endpoint ? std::string(endpoint) : std::to_string(kv::rpc::listeningPort());
    if (!fits(target, kTargetField) || !fits(protocol, kProtocolField) || port.size() >= kEndpointField || port == "0")
        return 0;

    try {
        InFlight call(target);
        if (!call.Claimed()) return 0;
        std::vector<uint8_t> input;
        input.reserve(kItbRecordSize);
        kv::platform::ByteWriter writer(input);
        PutItbRecord(record, writer);

        char* text = nullptr;
        RPC_BINDING_HANDLE binding = nullptr;
        std::vector<uint8_t> output(kv::rpc::kMaxArrayBytes);
        uint32_t outputLength = 0;
        const RPC_INTERFACE iface = ItbInterface();
        // The steps stop at the first failure, so text or binding may still be null afterwards;
        // the clean-up below tests each.
        const bool bound = RpcStringBindingComposeA(protocol, target, port.c_str(), &text) == RPC_S_OK &&
            RpcBindingFromStringBindingA(text, &binding) == RPC_S_OK &&
            RpcMgmtSetComTimeout(binding, timeout) == RPC_S_OK;
        // Stays in place when no binding was made, so that case passes through the same clean-up
        // and then fails on the status.
        RPC_STATUS status = RPC_S_INVALID_BINDING;
        if (bound)
            status = RpcCallProcedure(binding, &iface, input.data(), static_cast<uint32_t>(input.size()), output.data(),
                static_cast<uint32_t>(output.size()), &outputLength);
        if (text) RpcStringFreeA(&text);
        if (binding) RpcBindingFree(&binding);
        // Only these two statuses count as silence. Any other failure, or a binding that could not
        // be made, says nothing about whether the machine is alive.
        if (unanswered) *unanswered = bound && (status == RPC_S_SERVER_UNAVAILABLE || status == RPC_S_CALL_FAILED);
        if (status != RPC_S_OK || outputLength != kItbRecordSize) return 0;

        auto reply = std::make_unique<ItbRecord>();
        kv::platform::ByteReader reader(std::span<const uint8_t>(output.data(), outputLength));
        if (!GetItbRecord(reader, *reply)) return 0;
        // The reply is decoded into a record of its own and copied last, so each failure before
        // this leaves the caller's record unchanged.
        record = *reply;
        *result = 1;
        return 1;
    } catch (...) {
        return 0;
    }
}
