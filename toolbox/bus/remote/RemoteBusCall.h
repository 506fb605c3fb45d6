#pragma once
#include "platform/rpc/Rpc.h"

#include <cstdint>

struct ItbRecord;

// The protocol sequences a bus may be reached by, with their bits in the
// protocol mask of the inter-bus settings. Only the first exists here.
enum ItbProtocol : uint32_t {
    eItbProtocol_IpTcp = 1,
    eItbProtocol_NbNb = 2,
    eItbProtocol_NbTcp = 4,
    eItbProtocol_Spx = 8,
    eItbProtocol_Http = 16,
};
inline constexpr char kProtseqIpTcp[] = "ncacn_ip_tcp";
inline constexpr char kProtseqNbNb[] = "ncacn_nb_nb";
inline constexpr char kProtseqNbTcp[] = "ncacn_nb_tcp";
// The protocol sequence of a single bit; null for anything else.
const char* ItbProtocolSequence(uint32_t bit);

// The inter-bus interface, 7541fc90-b0bc-11d1-b291-0800099b0941 version 1.0:
// its one procedure takes an ItbRecord and answers it, the answering bus's
// result filled in. procedure is the server's routine (null for callers).
RPC_INTERFACE ItbInterface(RPC_PROCEDURE procedure = nullptr);

// One call to the bus of another machine: the record goes to target over the
// protocol sequence and comes back answered. endpoint is the port the other
// bus listens on; empty, it is the port this machine's bus serves on.
// timeout is the binding's communication time-out (RpcMgmtSetComTimeout). 1
// with the answer in record and *result 1; 0 with record unchanged and
// *result 0 when the target is the network printers' pseudo-host, a NetBIOS
// name is too long, a name does not fit its field, another call of this
// process to the same target is in flight (refused at once, not waited for),
// or the binding, the call or the answer fails. *unanswered, when given, tells
// whether the call went out and the target did not answer it (could not be
// reached, or let its deadline pass).
int RemoteBusCall(ItbRecord& record, const char* target, const char* protocol, const char* endpoint, int* result,
    unsigned timeout, bool* unanswered = nullptr);
