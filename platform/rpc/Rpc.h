#pragma once
// The RPC runtime: interfaces of one procedure each, which takes an input
// array and answers an output array, called across machines over TCP in the
// frames of RpcFrames.h, one connection per call. Only the protocol sequence
// "ncacn_ip_tcp" (IPv4) exists; the others the system knows ("ncacn_nb_nb",
// "ncacn_nb_tcp", "ncacn_spx", "ncacn_http") fail where they are named. There
// is no endpoint mapper: a server listens on the address and port it is given,
// and a caller names the port in its binding.
//
// One server per process. Calls are served on call threads, at most the
// maximum number of calls at once; a connection beyond that waits to be
// accepted. A peer address gets a few calls at once, and a connection beyond
// them is closed at once; a connection whose request does not start within a
// short time is closed. Each call, on either side, ends within its deadline.
#include <cstdint>
#include <string>
#include <vector>

using RPC_STATUS = long;
inline constexpr RPC_STATUS RPC_S_OK = 0;
inline constexpr RPC_STATUS RPC_S_OUT_OF_MEMORY = 14;
inline constexpr RPC_STATUS RPC_S_INVALID_ARG = 87;
inline constexpr RPC_STATUS RPC_S_INVALID_STRING_BINDING = 1700;
inline constexpr RPC_STATUS RPC_S_INVALID_BINDING = 1702;
inline constexpr RPC_STATUS RPC_S_PROTSEQ_NOT_SUPPORTED = 1703;
inline constexpr RPC_STATUS RPC_S_INVALID_RPC_PROTSEQ = 1704;
inline constexpr RPC_STATUS RPC_S_INVALID_ENDPOINT_FORMAT = 1706;
inline constexpr RPC_STATUS RPC_S_NO_ENDPOINT_FOUND = 1708;
inline constexpr RPC_STATUS RPC_S_INVALID_TIMEOUT = 1709;
inline constexpr RPC_STATUS RPC_S_ALREADY_LISTENING = 1713;
inline constexpr RPC_STATUS RPC_S_NO_PROTSEQS_REGISTERED = 1714;
inline constexpr RPC_STATUS RPC_S_NOT_LISTENING = 1715;
inline constexpr RPC_STATUS RPC_S_UNKNOWN_IF = 1717;
inline constexpr RPC_STATUS RPC_S_CANT_CREATE_ENDPOINT = 1720;
inline constexpr RPC_STATUS RPC_S_SERVER_UNAVAILABLE = 1722;
inline constexpr RPC_STATUS RPC_S_CALL_FAILED = 1726;
inline constexpr RPC_STATUS RPC_S_CALL_FAILED_DNE = 1727;
inline constexpr RPC_STATUS RPC_S_PROTOCOL_ERROR = 1728;
inline constexpr RPC_STATUS RPC_S_DUPLICATE_ENDPOINT = 1740;

// Communication time-outs of a binding, from the shortest to none; the call
// deadline grows with the value (RpcMgmtSetComTimeout).
inline constexpr unsigned RPC_C_BINDING_MIN_TIMEOUT = 0;
inline constexpr unsigned RPC_C_BINDING_DEFAULT_TIMEOUT = 5;
inline constexpr unsigned RPC_C_BINDING_INFINITE_TIMEOUT = 10;

struct RpcBinding;
using RPC_BINDING_HANDLE = RpcBinding*;

// The procedure of an interface, run on a call thread of the server: output
// has room for *outputLength bytes (the capacity the caller asked for), and
// the procedure sets *outputLength to the bytes it answers. An exception
// escaping it refuses the call.
using RPC_PROCEDURE = void (*)(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t* outputLength);

// An interface: its UUID (the bytes in the order of its text), its version
// and, on the server, its procedure.
struct RPC_INTERFACE {
    uint8_t uuid[16];
    uint16_t majorVersion;
    uint16_t minorVersion;
    RPC_PROCEDURE procedure;
};

// Server.
// Listens for protseq on networkAddress (a dotted address or a name resolved
// as kv::rpc::resolveAddress does; null or empty: 127.0.0.1) and the port
// endpoint (decimal; null, empty or "0": a free port), serving at most
// maxCalls calls at once. The registration lasts for one RpcServerListen: when
// it returns, the endpoint is closed.
RPC_STATUS RpcServerUseProtseqEpA(
    const char* protseq, unsigned maxCalls, const char* networkAddress, const char* endpoint);
// Registers (or replaces) the interface of the description's UUID and major version;
// the description is copied.
RPC_STATUS RpcServerRegisterIf(const RPC_INTERFACE* iface);
RPC_STATUS RpcServerUnregisterIf(const RPC_INTERFACE* iface);
// Serves calls on the registered endpoint until RpcMgmtStopServerListening;
// returns once the calls in progress have ended. maxCalls bounds the calls at
// once together with the registration's bound.
RPC_STATUS RpcServerListen(unsigned minCallThreads, unsigned maxCalls);
// Makes RpcServerListen end; an endpoint registered but not listened on is
// closed instead. RPC_S_NOT_LISTENING when there is neither.
RPC_STATUS RpcMgmtStopServerListening();

// Client.
// "protseq:networkAddress" with "[endpoint]" when one is given; free it with
// RpcStringFreeA.
RPC_STATUS RpcStringBindingComposeA(
    const char* protseq, const char* networkAddress, const char* endpoint, char** stringBinding);
RPC_STATUS RpcStringFreeA(char** string);
// A binding from a string binding: the protocol sequence must exist, the
// address resolve and the port be given.
RPC_STATUS RpcBindingFromStringBindingA(const char* stringBinding, RPC_BINDING_HANDLE* binding);
// 0 (RPC_C_BINDING_MIN_TIMEOUT) to 10 (RPC_C_BINDING_INFINITE_TIMEOUT). A
// call on the binding, connection and reply included, ends within 10 seconds
// plus one second per step, at most 19 seconds however long it is set.
RPC_STATUS RpcMgmtSetComTimeout(RPC_BINDING_HANDLE binding, unsigned timeout);
RPC_STATUS RpcBindingFree(RPC_BINDING_HANDLE* binding);
// One call of the interface's procedure: the input goes out, and the answer
// (at most outputCapacity bytes) comes back into output with its length. A
// call leaves from the address this process's server listens on, if it
// listens, so that the server called sees the address it knows this machine by.
RPC_STATUS RpcCallProcedure(RPC_BINDING_HANDLE binding, const RPC_INTERFACE* iface, const uint8_t* input,
    uint32_t inputLength, uint8_t* output, uint32_t outputCapacity, uint32_t* outputLength);

namespace kv::rpc {

// The dotted address of the machine whose call the calling thread is serving;
// empty outside a call.
std::string callerAddress();

// The server as it stands, for the services that report it and for tests:
// the protocol sequences registered, and the address and port listened on
// (empty and 0 when nothing is registered).
std::vector<std::string> registeredProtocolSequences();
std::string listeningAddress();
uint16_t listeningPort();

}  // namespace kv::rpc
