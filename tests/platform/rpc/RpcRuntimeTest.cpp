// The RPC runtime between a server and callers of this process on loopback
// addresses: calls, protocol sequences, bindings, the bound on calls at once,
// the address a server listens on and the frames it refuses.
#include "platform/rpc/HostAddresses.h"
#include "platform/rpc/Rpc.h"
#include "platform/rpc/RpcFrames.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// The input reversed.
void echo(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t* outputLength)
{
    if (*outputLength < inputLength) {
        *outputLength = 0;
        return;
    }
    for (uint32_t i = 0; i < inputLength; ++i)
        output[i] = input[inputLength - 1 - i];
    *outputLength = inputLength;
}

// The address of the caller, as the runtime tells it.
void whoCalls(const uint8_t*, uint32_t, uint8_t* output, uint32_t* outputLength)
{
    std::string caller = kv::rpc::callerAddress();
    *outputLength = static_cast<uint32_t>(std::min<size_t>(caller.size(), *outputLength));
    std::memcpy(output, caller.data(), *outputLength);
}

// Holds every call until kHeld calls are inside at once (or a deadline
// passed), then lets them and all later calls through; counts the most
// inside at once.
constexpr int kHeld = 20;
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    int inside = 0;
    int most = 0;
    bool open = false;
};
Gate g_gate;

void gate(const uint8_t*, uint32_t, uint8_t*, uint32_t* outputLength)
{
    std::unique_lock lock(g_gate.lock);
    g_gate.most = std::max(g_gate.most, ++g_gate.inside);
    if (g_gate.inside >= kHeld) g_gate.open = true;
    g_gate.changed.notify_all();
    g_gate.changed.wait_for(lock, std::chrono::seconds(8), [] { return g_gate.open; });
    --g_gate.inside;
    *outputLength = 0;
}

RPC_INTERFACE interfaceWith(RPC_PROCEDURE procedure)
{
    return RPC_INTERFACE {
        {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x01}, 2, 1,
        procedure};
}

// This process's server on an address and a free port, serving one
// interface until the object goes.
class Serving {
public:
    explicit Serving(const char* address, RPC_PROCEDURE procedure = echo, unsigned maxCalls = 20)
        : m_spec(interfaceWith(procedure))
    {
        m_status = RpcServerUseProtseqEpA("ncacn_ip_tcp", maxCalls, address, "0");
        if (m_status != RPC_S_OK) return;
        m_status = RpcServerRegisterIf(&m_spec);
        m_thread = std::thread([maxCalls] { RpcServerListen(1, maxCalls); });
    }
    ~Serving()
    {
        if (m_thread.joinable()) {
            RpcMgmtStopServerListening();
            m_thread.join();
        }
        RpcServerUnregisterIf(&m_spec);
    }
    Serving(const Serving&) = delete;
    Serving& operator=(const Serving&) = delete;

    RPC_STATUS Status() const { return m_status; }
    std::string Binding(const char* address) const
    {
        return std::string("ncacn_ip_tcp:") + address + "[" + std::to_string(kv::rpc::listeningPort()) + "]";
    }

private:
    RPC_INTERFACE m_spec;
    RPC_STATUS m_status = RPC_S_OK;
    std::thread m_thread;
};

// One call through a string binding; the output, or the status on failure.
RPC_STATUS call(const std::string& stringBinding, const Bytes& input, Bytes& output, uint32_t capacity = 64)
{
    RPC_BINDING_HANDLE binding = nullptr;
    RPC_STATUS status = RpcBindingFromStringBindingA(stringBinding.c_str(), &binding);
    if (status != RPC_S_OK) return status;
    const RPC_INTERFACE iface = interfaceWith(nullptr);
    output.assign(capacity, 0);
    uint32_t length = 0;
    status = RpcCallProcedure(
        binding, &iface, input.data(), static_cast<uint32_t>(input.size()), output.data(), capacity, &length);
    output.resize(length);
    RpcBindingFree(&binding);
    return status;
}

// All the connection's peer sends until it closes (15 s at most).
Bytes readUntilClosed(int fd)
{
    Bytes reply;
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    uint8_t chunk[256];
    while (Clock::now() < deadline) {
        pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, 500) <= 0) continue;
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        reply.insert(reply.end(), chunk, chunk + n);
    }
    return reply;
}

// Sends bytes on a plain connection (closing our side after them) and
// answers all the server sent back before it closed.
Bytes exchangeRaw(uint16_t port, const Bytes& bytes)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    Bytes reply;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        if (!bytes.empty()) ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        reply = readUntilClosed(fd);
    }
    ::close(fd);
    return reply;
}

// A good request frame of the test interface with the input.
Bytes requestFrame(const Bytes& input)
{
    kv::rpc::RequestHeader header;
    const RPC_INTERFACE iface = interfaceWith(nullptr);
    std::copy(std::begin(iface.uuid), std::end(iface.uuid), header.interfaceId.begin());
    header.majorVersion = iface.majorVersion;
    header.minorVersion = iface.minorVersion;
    header.outputCapacity = 64;
    return kv::rpc::writeRequestFrame(header, input);
}

// A connection to the port on 127.0.0.1 from the source address (blocking
// until connected, or started without waiting); -1 when it cannot be made.
int connectFrom(const char* source, uint16_t port, bool wait = true)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_in from {};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
        (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && (wait || errno != EINPROGRESS))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends the frame on the connection and reads all the server answers before
// it closes (15 s at most).
Bytes readReply(int fd, const Bytes& frame)
{
    ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    return readUntilClosed(fd);
}

TEST(RpcRuntimeTest, ACallRunsTheProcedureAndAnswersItsOutput)
{
    Serving server("127.0.0.1");
    ASSERT_EQ(server.Status(), RPC_S_OK);
    EXPECT_EQ(kv::rpc::registeredProtocolSequences(), std::vector<std::string> {"ncacn_ip_tcp"});
    EXPECT_EQ(kv::rpc::listeningAddress(), "127.0.0.1");
    EXPECT_NE(kv::rpc::listeningPort(), 0);

    Bytes output;
    EXPECT_EQ(call(server.Binding("127.0.0.1"), {1, 2, 3}, output), RPC_S_OK);
    EXPECT_EQ(output, (Bytes {3, 2, 1}));
    EXPECT_EQ(call(server.Binding("127.0.0.1"), {}, output, 0), RPC_S_OK);
    EXPECT_TRUE(output.empty());
    // An answer longer than the room the caller gave is not sent.
    EXPECT_EQ(call(server.Binding("127.0.0.1"), {1, 2, 3}, output, 2), RPC_S_OK);
    EXPECT_TRUE(output.empty());
}

TEST(RpcRuntimeTest, OnlyTcpExists)
{
    for (const char* protseq : {"ncacn_nb_nb", "ncacn_nb_tcp", "ncacn_spx", "ncacn_http"}) {
        SCOPED_TRACE(protseq);
        EXPECT_EQ(RpcServerUseProtseqEpA(protseq, 20, "127.0.0.1", "0"), RPC_S_PROTSEQ_NOT_SUPPORTED);
        RPC_BINDING_HANDLE binding = nullptr;
        EXPECT_EQ(RpcBindingFromStringBindingA((std::string(protseq) + ":127.0.0.1[4000]").c_str(), &binding),
            RPC_S_PROTSEQ_NOT_SUPPORTED);
        EXPECT_EQ(binding, nullptr);
    }
    EXPECT_EQ(RpcServerUseProtseqEpA("ncadg_ip_udp", 20, "127.0.0.1", "0"), RPC_S_INVALID_RPC_PROTSEQ);
    EXPECT_TRUE(kv::rpc::registeredProtocolSequences().empty());
    EXPECT_EQ(RpcServerListen(1, 20), RPC_S_NO_PROTSEQS_REGISTERED);
    EXPECT_EQ(RpcMgmtStopServerListening(), RPC_S_NOT_LISTENING);
}

TEST(RpcRuntimeTest, StringBindings)
{
    char* text = nullptr;
    ASSERT_EQ(RpcStringBindingComposeA("ncacn_ip_tcp", "BETA", "", &text), RPC_S_OK);
    EXPECT_STREQ(text, "ncacn_ip_tcp:BETA");
    EXPECT_EQ(RpcStringFreeA(&text), RPC_S_OK);
    EXPECT_EQ(text, nullptr);
    ASSERT_EQ(RpcStringBindingComposeA("ncacn_ip_tcp", "127.0.0.3", "47541", &text), RPC_S_OK);
    EXPECT_STREQ(text, "ncacn_ip_tcp:127.0.0.3[47541]");
    RpcStringFreeA(&text);

    const struct {
        const char* binding;
        RPC_STATUS status;
    } cases[] = {
        {"ncacn_ip_tcp:127.0.0.3[47541]", RPC_S_OK},
        {"ncacn_ip_tcp:127.0.0.3", RPC_S_NO_ENDPOINT_FOUND},  // no endpoint mapper to ask
        {"ncacn_ip_tcp:127.0.0.3[0]", RPC_S_NO_ENDPOINT_FOUND},
        {"ncacn_ip_tcp:127.0.0.3[port]", RPC_S_INVALID_ENDPOINT_FORMAT},
        {"ncacn_ip_tcp:127.0.0.3[70000]", RPC_S_INVALID_ENDPOINT_FORMAT},
        {"ncacn_ip_tcp:127.0.0.3[47541", RPC_S_INVALID_STRING_BINDING},
        {"127.0.0.3[47541]", RPC_S_INVALID_STRING_BINDING},
        {":127.0.0.3[47541]", RPC_S_INVALID_STRING_BINDING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.binding);
        RPC_BINDING_HANDLE binding = nullptr;
        EXPECT_EQ(RpcBindingFromStringBindingA(c.binding, &binding), c.status);
        EXPECT_EQ(binding != nullptr, c.status == RPC_S_OK);
        if (binding) {
            EXPECT_EQ(RpcMgmtSetComTimeout(binding, RPC_C_BINDING_INFINITE_TIMEOUT), RPC_S_OK);
            EXPECT_EQ(RpcMgmtSetComTimeout(binding, RPC_C_BINDING_INFINITE_TIMEOUT + 1), RPC_S_INVALID_TIMEOUT);
            EXPECT_EQ(RpcBindingFree(&binding), RPC_S_OK);
        }
    }
}

TEST(RpcRuntimeTest, MachineNamesResolveThroughTheHostListFirst)
{
    kv::test::TempStateRoot root;
    setenv("KV_HOST_HOSTS", "alpha=127.0.0.2, BETA=127.0.0.3 GAMMA=nowhere gamma=127.0.0.4", 1);
    EXPECT_EQ(kv::rpc::resolveAddress("ALPHA"), "127.0.0.2");
    EXPECT_EQ(kv::rpc::resolveAddress("beta"), "127.0.0.3");
    EXPECT_EQ(kv::rpc::resolveAddress("Gamma"), "127.0.0.4");  // an entry without an address is passed over
    EXPECT_EQ(kv::rpc::resolveAddress("127.0.0.9"), "127.0.0.9");
    EXPECT_EQ(kv::rpc::resolveAddress("localhost"), "127.0.0.1");
    EXPECT_FALSE(kv::rpc::resolveAddress(""));
    unsetenv("KV_HOST_HOSTS");
}

TEST(RpcRuntimeTest, AServerListensOnItsAddressOnlyAndCallsLeaveFromIt)
{
    Serving server("127.0.0.2", whoCalls);
    ASSERT_EQ(server.Status(), RPC_S_OK);
    Bytes output;
    EXPECT_EQ(call(server.Binding("127.0.0.3"), {}, output), RPC_S_SERVER_UNAVAILABLE);
    EXPECT_EQ(call(server.Binding("127.0.0.1"), {}, output), RPC_S_SERVER_UNAVAILABLE);
    ASSERT_EQ(call(server.Binding("127.0.0.2"), {}, output), RPC_S_OK);
    EXPECT_EQ(std::string(output.begin(), output.end()), "127.0.0.2");
    // A second endpoint of the same process is refused while one is registered.
    EXPECT_EQ(RpcServerUseProtseqEpA("ncacn_ip_tcp", 20, "127.0.0.3", "0"), RPC_S_DUPLICATE_ENDPOINT);
}

TEST(RpcRuntimeTest, StoppingReleasesTheEndpoint)
{
    uint16_t port = 0;
    {
        Serving server("127.0.0.1");
        ASSERT_EQ(server.Status(), RPC_S_OK);
        port = kv::rpc::listeningPort();
    }
    EXPECT_EQ(kv::rpc::listeningPort(), 0);
    EXPECT_TRUE(kv::rpc::registeredProtocolSequences().empty());
    Bytes output;
    EXPECT_EQ(call("ncacn_ip_tcp:127.0.0.1[" + std::to_string(port) + "]", {1}, output), RPC_S_SERVER_UNAVAILABLE);
    Serving again("127.0.0.1");
    EXPECT_EQ(again.Status(), RPC_S_OK);
}

TEST(RpcRuntimeTest, ServesTwentyCallsAtOnceAndNoMore)
{
    Serving server("127.0.0.1", gate, 20);
    ASSERT_EQ(server.Status(), RPC_S_OK);
    const uint16_t port = kv::rpc::listeningPort();
    const Bytes request = requestFrame({});
    const Bytes served = kv::rpc::writeReplyFrame(kv::rpc::eReply_Served, {});
    std::atomic<int> succeeded {0};
    std::vector<std::thread> callers;
    // Each from a machine of its own: one machine gets only a few calls at once.
    for (int i = 0; i < kHeld + 1; ++i)
        callers.emplace_back([&, i] {
            int fd = connectFrom(("127.0.0." + std::to_string(10 + i)).c_str(), port);
            if (fd >= 0 && readReply(fd, request) == served) ++succeeded;
            if (fd >= 0) ::close(fd);
        });
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(succeeded, kHeld + 1);
    EXPECT_EQ(g_gate.most, kHeld);
    EXPECT_TRUE(g_gate.open);
}

// 150 connections of one machine that send nothing leave the calls of others
// alone: beyond a few they are closed at once, and those taken are let go
// when their first bytes do not come within two seconds.
TEST(RpcRuntimeTest, IdleConnectionsOfOneMachineDoNotStarveTheCallsOfOthers)
{
    Serving server("127.0.0.1");
    ASSERT_EQ(server.Status(), RPC_S_OK);
    const uint16_t port = kv::rpc::listeningPort();
    std::vector<int> idle;
    for (int i = 0; i < 150; ++i)
        idle.push_back(connectFrom("127.0.0.7", port, false));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const auto start = Clock::now();
    Bytes output;
    EXPECT_EQ(call(server.Binding("127.0.0.1"), {1, 2, 3}, output), RPC_S_OK);
    EXPECT_EQ(output, (Bytes {3, 2, 1}));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));

    // The first idle connection, taken for a call, is closed without an answer.
    ASSERT_GE(idle.front(), 0);
    pollfd p {idle.front(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 4000), 1);
    uint8_t byte = 0;
    EXPECT_EQ(::recv(idle.front(), &byte, 1, MSG_DONTWAIT), 0);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1500));
    for (int fd : idle)
        if (fd >= 0) ::close(fd);
}

TEST(RpcRuntimeTest, UnreadableRequestsAreRefused)
{
    Serving server("127.0.0.1");
    ASSERT_EQ(server.Status(), RPC_S_OK);
    const uint16_t port = kv::rpc::listeningPort();
    kv::rpc::RequestHeader header;
    const RPC_INTERFACE iface = interfaceWith(nullptr);
    std::copy(std::begin(iface.uuid), std::end(iface.uuid), header.interfaceId.begin());
    header.majorVersion = iface.majorVersion;
    header.outputCapacity = 64;
    const Bytes good = kv::rpc::writeRequestFrame(header, Bytes {1, 2});
    const auto changed = [&](size_t at, std::initializer_list<uint8_t> bytes, size_t keep = SIZE_MAX) {
        Bytes frame = good;
        std::copy(bytes.begin(), bytes.end(), frame.begin() + static_cast<ptrdiff_t>(at));
        frame.resize(std::min(keep, frame.size()));
        return frame;
    };
    const Bytes refused = kv::rpc::writeReplyFrame(kv::rpc::eReply_Refused, {});
    const struct {
        const char* what;
        Bytes frame;
    } cases[] = {
        {"nothing", {}},
        {"short", Bytes(good.begin(), good.begin() + 10)},
        {"input cut short", Bytes(good.begin(), good.end() - 1)},
        {"another tag", changed(0, {'X'})},
        {"input longer than 20000", changed(28, {0x21, 0x4E}, kv::rpc::kRequestHeaderSize)},
        {"room longer than 20000", changed(32, {0x21, 0x4E})},
        {"an unknown interface", changed(8, {0x12})},
        {"another major version", changed(24, {3})},
        {"a newer minor version", changed(26, {2})},
        {"a second procedure", changed(6, {1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(exchangeRaw(port, c.frame), refused);
    }
    EXPECT_EQ(exchangeRaw(port, good), kv::rpc::writeReplyFrame(kv::rpc::eReply_Served, Bytes {2, 1}));
}

}  // namespace

TEST(RpcRuntimeTest, StoppingBeforeTheListenFreesTheEndpoint)
{
    // A server that gives up between registering its endpoint and listening
    // must be able to register again, and leave nothing behind for the next.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(RpcServerUseProtseqEpA("ncacn_ip_tcp", 20, "127.0.0.1", "0"), RPC_S_OK);
        EXPECT_EQ(RpcServerUseProtseqEpA("ncacn_ip_tcp", 20, "127.0.0.1", "0"), RPC_S_DUPLICATE_ENDPOINT);
        EXPECT_EQ(RpcMgmtStopServerListening(), RPC_S_OK);
        EXPECT_EQ(RpcMgmtStopServerListening(), RPC_S_NOT_LISTENING);
        EXPECT_EQ(RpcServerListen(1, 20), RPC_S_NO_PROTSEQS_REGISTERED);
    }
    // The next server listens and serves as usual.
    Serving serving("127.0.0.1");
    ASSERT_EQ(serving.Status(), RPC_S_OK);
    Bytes output;
    EXPECT_EQ(call(serving.Binding("127.0.0.1"), {1, 2, 3}, output), RPC_S_OK);
}
