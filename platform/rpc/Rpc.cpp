/*
 * Carries one-procedure calls over TCP for both the serving and the calling side, with one
 * connection per call. A server registers an endpoint first; RpcServerListen then turns its own
 * thread into the accept loop and gives accepted connections to call threads, which run
 * serveConnection. The server's state sits in one Server object, whose lock is released while the
 * loop polls and while a procedure runs. A caller makes a binding from a string and passes it to
 * RpcCallProcedure, which connects, sends a request frame and reads the reply against one
 * deadline. Interfaces are kept apart from the endpoint, so they survive a stop and serve the next
 * listen.
 */
#include "platform/rpc/Rpc.h"

#include "platform/rpc/HostAddresses.h"
#include "platform/rpc/RpcFrames.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// A client's binding: where its calls go and how long each may take.
struct RpcBinding {
    // Resolved once, when the binding is made; later calls do not look the name up again.
    std::string address;  // dotted IPv4
    uint16_t port = 0;
    unsigned timeout = RPC_C_BINDING_DEFAULT_TIMEOUT;
};

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kTcp[] = "ncacn_ip_tcp";
// Protocol sequences of the system that this host does not carry.
constexpr const char* kAbsentProtseqs[] = {"ncacn_nb_nb", "ncacn_nb_tcp", "ncacn_spx", "ncacn_http"};
// Connections the system may queue while the accept loop is at its call limit and accepts none.
constexpr int kBacklog = 64;
// A caller's request must arrive, and our reply leave, within this each.
constexpr auto kServerIoTime = std::chrono::seconds(10);
// A caller sends its request as soon as it has connected: a connection whose
// first bytes do not come within this is let go, so that connections that
// send nothing do not keep the calls of others waiting.
constexpr auto kFirstBytesTime = std::chrono::seconds(2);
// Calls served at once for one peer address; a connection beyond them is
// closed at once, so that one machine cannot take every call thread.
constexpr unsigned kMaxCallsPerPeer = 4;
// The accept loop looks at its stop request at least this often.
constexpr int kAcceptPollMs = 1000;
constexpr auto kBaseCallTime = std::chrono::seconds(10);
// Caps the seconds added to kBaseCallTime, so even RPC_C_BINDING_INFINITE_TIMEOUT (10) gives a
// finite deadline: 10 + 9 = 19 seconds. The default step 5 gives 15.
constexpr unsigned kLongestTimeoutStep = 9;

// Tells a known but absent sequence from an unknown one, so callers get different statuses for the
// two. The comparison is exact, letter case included.
RPC_STATUS protseqStatus(const char* protseq)
{
    if (!protseq) return RPC_S_INVALID_RPC_PROTSEQ;
    if (std::strcmp(protseq, kTcp) == 0) return RPC_S_OK;
    for (const char* absent : kAbsentProtseqs)
        if (std::strcmp(protseq, absent) == 0) return RPC_S_PROTSEQ_NOT_SUPPORTED;
    return RPC_S_INVALID_RPC_PROTSEQ;
}

// A descriptor closed when it goes.
class Socket {
public:
    explicit Socket(int fd = -1) : m_fd(fd) { }
    ~Socket()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    // Not copyable, since two owners would close the same descriptor, and the second close could
    // hit an unrelated one that had reused the number.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

int millisecondsLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Under one millisecond counts as 0, which waitReady takes as the deadline reached. The cap
    // keeps the value within an int; waitReady loops, so a longer wait goes on in further rounds.
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60000));
}

// Waits until the non-blocking fd is ready for events; false at the deadline.
bool waitReady(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        int left = millisecondsLeft(deadline);
        if (left == 0) return false;
        pollfd p {fd, events, 0};
        int n = ::poll(&p, 1, left);
        // An error or hang-up on the descriptor also counts as ready; the recv, send or getsockopt
        // that follows reports it.
        if (n > 0) return true;
        // An interrupted or timed-out poll goes round again with the time that is left, so signals
        // do not lengthen the wait.
        if (n < 0 && errno != EINTR) return false;
    }
}

// Reads exactly size bytes, or fails. It tries recv first and waits only when nothing is there.
// The deadline is a fixed point in time, so a peer sending byte by byte does not extend it. A size
// of 0 succeeds without touching the socket.
bool readAll(int fd, uint8_t* data, size_t size, Clock::time_point deadline)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::recv(fd, data + done, size - done, MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n == 0) return false;  // the peer closed early
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (!waitReady(fd, POLLIN, deadline)) return false;
    }
    return true;
}

bool writeAll(int fd, const uint8_t* data, size_t size, Clock::time_point deadline)
{
    size_t done = 0;
    while (done < size) {
        // MSG_NOSIGNAL turns a write to a connection the peer has closed into an error; otherwise
        // SIGPIPE would by default end the whole process.
        ssize_t n = ::send(fd, data + done, size - done, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (!waitReady(fd, POLLOUT, deadline)) return false;
    }
    return true;
}

std::optional<sockaddr_in> socketAddress(const std::string& dotted, uint16_t port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (inet_pton(AF_INET, dotted.c_str(), &address.sin_addr) != 1) return std::nullopt;
    return address;
}

// A port in decimal; empty for anything else. An empty text is port 0.
std::optional<uint16_t> portOf(const char* endpoint)
{
    if (!endpoint || !*endpoint) return 0;
    unsigned long value = 0;
    for (const char* p = endpoint; *p; ++p) {
        // At most five digits are taken, so the value cannot overflow before the range check:
        // "65535" passes, "65536" fails below, and "000080" fails here for its length.
        if (*p < '0' || *p > '9' || p - endpoint >= 5) return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(*p - '0');
    }
    if (value > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(value);
}

// One call's thread and its end mark. The thread sets done under the server's lock as its last
// work, which tells the accept loop that a join will not wait for a call.
struct CallThread {
    std::thread thread;
    bool done = false;
};

// The process's server: the endpoint registered, the interfaces and the calls
// in progress.
struct Server {
    std::mutex lock;
    // Shared by two waits in RpcServerListen, for a free call slot and for the last call to end,
    // so wakers use notify_all.
    std::condition_variable callEnded;  // also: a stop was asked for
    int listenFd = -1;
    std::string address;
    uint16_t port = 0;
    unsigned maxCalls = 0;
    std::vector<std::string> protseqs;
    std::vector<RPC_INTERFACE> interfaces;
    bool listening = false;
    bool stopRequested = false;
    int wake[2] = {-1, -1};  // a byte written wakes the accept loop
    unsigned activeCalls = 0;
    // An entry is removed when its count falls to 0, so the map holds only peers with calls in
    // progress.
    std::map<std::string, unsigned> callsByPeer;  // the calls being served, by peer address
    // A list, because each call thread keeps a reference to its own entry, which must stay in
    // place while others are added and erased.
    std::list<CallThread> calls;
};

Server& server()
{
    // Never destroyed: call threads may still be ending when statics go.
    static Server* s = new Server;
    return *s;
}

thread_local std::string t_caller;

// Finds the interface with the same UUID and major version whose minor version is at least the one
// asked for: a registered 1.3 serves a caller of 1.2 but not of 1.4 or 2.0. It returns a copy, so
// the procedure runs without the lock and an unregistration meanwhile does not disturb the call.
// Procedure number 0 is the only one.
std::optional<RPC_INTERFACE> findInterface(const kv::rpc::RequestHeader& header)
{
    if (header.procedure != 0) return std::nullopt;
    Server& s = server();
    std::lock_guard guard(s.lock);
    for (const RPC_INTERFACE& iface : s.interfaces)
        if (std::memcmp(iface.uuid, header.interfaceId.data(), sizeof iface.uuid) == 0 &&
            iface.majorVersion == header.majorVersion && iface.minorVersion >= header.minorVersion)
            return iface;
    return std::nullopt;
}

// One call: the request is read, the procedure run, and the reply (a refusal
// for anything unreadable or unknown) written back.
void serveConnection(int fd, const std::string& peer)
{
    // Takes over the descriptor, so every way out of this function closes the connection.
    Socket socket(fd);
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + kServerIoTime;
    // The refusal is ready from the start and is replaced only once a procedure has returned with
    // a length that fits, so every failure after the first bytes answers with it.
    std::vector<uint8_t> reply = kv::rpc::writeReplyFrame(kv::rpc::eReply_Refused, {});
    uint8_t head[kv::rpc::kRequestHeaderSize];
    // A peer that stays silent gets no reply. One that starts in time has until 10 seconds after
    // the start, not after its first byte, to deliver the whole request.
    if (!waitReady(fd, POLLIN, start + kFirstBytesTime)) return;
    if (readAll(fd, head, sizeof head, deadline)) {
        std::optional<kv::rpc::RequestHeader> header = kv::rpc::readRequestHeader(head);
        std::optional<RPC_INTERFACE> iface = header ? findInterface(*header) : std::nullopt;
        if (iface && iface->procedure) {
            // readRequestHeader has already held both lengths to kMaxArrayBytes, so a peer cannot
            // make these buffers larger than that.
            std::vector<uint8_t> input(header->inputLength);
            if (readAll(fd, input.data(), input.size(), deadline)) {
                std::vector<uint8_t> output(header->outputCapacity);
                uint32_t length = header->outputCapacity;
                bool answered = true;
                // Set only around the procedure, on this thread alone; a thread the procedure
                // starts itself would see no caller address.
                t_caller = peer;
                try {
                    iface->procedure(input.data(), header->inputLength, output.data(), &length);
                } catch (...) {
                    answered = false;
                }
                t_caller.clear();
                if (answered && length <= output.size())
                    reply = kv::rpc::writeReplyFrame(kv::rpc::eReply_Served, {output.data(), length});
            }
        }
    }
    // The reply gets a fresh time allowance, counted from here, so a long-running procedure does
    // not use up the time for sending its answer.
    writeAll(fd, reply.data(), reply.size(), Clock::now() + kServerIoTime);
}

// Closes the endpoint; needs the server's lock.
void closeEndpoint(Server& s)
{
    if (s.listenFd >= 0) ::close(s.listenFd);
    s.listenFd = -1;
    s.address.clear();
    s.port = 0;
    s.maxCalls = 0;
    s.protseqs.clear();
}

}  // namespace

RPC_STATUS RpcServerUseProtseqEpA(
    const char* protseq, unsigned maxCalls, const char* networkAddress, const char* endpoint)
{
    if (RPC_STATUS status = protseqStatus(protseq); status != RPC_S_OK) return status;
    std::optional<uint16_t> port = portOf(endpoint);
    if (!port) return RPC_S_INVALID_ENDPOINT_FORMAT;
    // The name is resolved before the lock is taken, so a slow resolver does not hold up running
    // calls or a stop.
    std::optional<std::string> address =
        kv::rpc::resolveAddress(networkAddress && *networkAddress ? networkAddress : "127.0.0.1");
    if (!address) return RPC_S_CANT_CREATE_ENDPOINT;
    std::optional<sockaddr_in> where = socketAddress(*address, *port);
    if (!where) return RPC_S_CANT_CREATE_ENDPOINT;

    Server& s = server();
    std::lock_guard guard(s.lock);
    if (s.listenFd >= 0) return RPC_S_DUPLICATE_ENDPOINT;
    // Non-blocking, because the accept loop calls accept4 with the lock held: a connection that
    // vanished after poll must not leave it waiting there.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return RPC_S_CANT_CREATE_ENDPOINT;
    // Lets a restarted server bind its port again while old connections on it are still in
    // TIME_WAIT.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in bound {};
    socklen_t length = sizeof bound;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*where), sizeof *where) != 0 || ::listen(fd, kBacklog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        ::close(fd);
        return RPC_S_CANT_CREATE_ENDPOINT;
    }
    s.listenFd = fd;
    s.address = *address;
    // Taken from the bound socket rather than the argument, since port 0 makes the system choose
    // one. listeningPort reports this value.
    s.port = ntohs(bound.sin_port);
    s.maxCalls = std::max(1u, maxCalls);
    s.protseqs = {kTcp};
    return RPC_S_OK;
}

RPC_STATUS RpcServerRegisterIf(const RPC_INTERFACE* iface)
{
    if (!iface || !iface->procedure) return RPC_S_INVALID_ARG;
    Server& s = server();
    std::lock_guard guard(s.lock);
    for (RPC_INTERFACE& known : s.interfaces)
        if (std::memcmp(known.uuid, iface->uuid, sizeof known.uuid) == 0 && known.majorVersion == iface->majorVersion) {
            // Replaces the whole description, minor version and procedure included. Calls that
            // already hold their copy finish with the old procedure.
            known = *iface;
            return RPC_S_OK;
        }
    try {
        s.interfaces.push_back(*iface);
    } catch (...) {
        return RPC_S_OUT_OF_MEMORY;
    }
    return RPC_S_OK;
}

// Matches UUID and major version and ignores the minor one. It does not wait for calls in
// progress, so the procedure may still be running when this returns.
RPC_STATUS RpcServerUnregisterIf(const RPC_INTERFACE* iface)
{
    if (!iface) return RPC_S_INVALID_ARG;
    Server& s = server();
    std::lock_guard guard(s.lock);
    size_t before = s.interfaces.size();
    std::erase_if(s.interfaces, [&](const RPC_INTERFACE& known) {
        return std::memcmp(known.uuid, iface->uuid, sizeof known.uuid) == 0 &&
            known.majorVersion == iface->majorVersion;
    });
    return s.interfaces.size() < before ? RPC_S_OK : RPC_S_UNKNOWN_IF;
}

RPC_STATUS RpcServerListen(unsigned, unsigned maxCalls)
{
    Server& s = server();
    std::unique_lock lock(s.lock);
    if (s.listening) return RPC_S_ALREADY_LISTENING;
    if (s.listenFd < 0) return RPC_S_NO_PROTSEQS_REGISTERED;
    if (::pipe2(s.wake, O_CLOEXEC | O_NONBLOCK) != 0) return RPC_S_OUT_OF_MEMORY;
    s.listening = true;
    // The smaller bound wins, and 0 here means the registration's: 8 against a registration of 4
    // gives 4, and 0 gives 4 too.
    const unsigned limit = std::max(1u, maxCalls ? std::min(maxCalls, s.maxCalls) : s.maxCalls);
    const int listenFd = s.listenFd;
    const int wakeFd = s.wake[0];
    while (!s.stopRequested) {
        for (auto it = s.calls.begin(); it != s.calls.end();) {
            if (!it->done) {
                ++it;
                continue;
            }
            it->thread.join();  // it has left the lock for good
            it = s.calls.erase(it);
        }
        // At the limit nothing is accepted, and further connections wait in the system's queue.
        // The stop request is part of the condition, or a stop would have to wait for a call to
        // end.
        s.callEnded.wait(lock, [&] { return s.activeCalls < limit || s.stopRequested; });
        if (s.stopRequested) break;
        // Given up during the poll so that calls can finish and a stop can be asked for. The
        // endpoint cannot be closed meanwhile, since a stop leaves that to this loop.
        lock.unlock();
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int ready = ::poll(fds, 2, kAcceptPollMs);
        lock.lock();
        // A timeout also goes back to the top, so ended threads are joined even when no connection
        // comes.
        if (s.stopRequested || ready <= 0 || !(fds[0].revents & POLLIN)) continue;
        sockaddr_in peer {};
        socklen_t length = sizeof peer;
        int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        bool started = false;
        try {
            const std::string caller(text);
            unsigned& peerCalls = s.callsByPeer[caller];
            if (peerCalls < kMaxCallsPerPeer) {
                // Added before the thread starts, as the thread needs its address; taken out again
                // if the thread cannot be created.
                CallThread& entry = s.calls.emplace_back();
                try {
                    // The connection and peer name are captured by value because they outlive this
                    // round. serveConnection closes the connection before the counts go down, so a
                    // slot is free only once its connection is gone.
                    entry.thread = std::thread([fd, caller, &entry] {
                        serveConnection(fd, caller);
                        Server& owner = server();
                        std::lock_guard guard(owner.lock);
                        entry.done = true;
                        --owner.activeCalls;
                        if (auto found = owner.callsByPeer.find(caller);
                            found != owner.callsByPeer.end() && --found->second == 0)
                            owner.callsByPeer.erase(found);
                        owner.callEnded.notify_all();
                    });
                    started = true;
                } catch (...) {
                    s.calls.pop_back();
                }
            }
            // The call thread counts itself out under the lock held here.
            if (started)
                ++peerCalls;
            else if (peerCalls == 0)
                s.callsByPeer.erase(caller);
        } catch (...) { }
        // From a successful start on, the call thread owns the descriptor; it is closed here only
        // when none took it.
        if (started)
            ++s.activeCalls;
        else
            ::close(fd);
    }
    // Closed before waiting, so new callers are turned away while the calls in progress finish.
    closeEndpoint(s);
    s.callEnded.wait(lock, [&] { return s.activeCalls == 0; });
    std::list<CallThread> ended = std::move(s.calls);
    s.calls.clear();
    lock.unlock();
    // Every call has counted itself out, but its thread may still be returning; joining here
    // ensures none outlives the listen.
    for (CallThread& call : ended)
        call.thread.join();
    lock.lock();
    ::close(s.wake[0]);
    ::close(s.wake[1]);
    s.wake[0] = s.wake[1] = -1;
    // Stays true until the threads are joined and the pipe is closed, so a second RpcServerListen
    // cannot overwrite a pipe still in use. Clearing stopRequested lets the next listen run.
    s.listening = false;
    s.stopRequested = false;
    return RPC_S_OK;
}

RPC_STATUS RpcMgmtStopServerListening()
{
    Server& s = server();
    std::lock_guard guard(s.lock);
    if (!s.listening) {
        if (s.listenFd < 0) return RPC_S_NOT_LISTENING;
        // An endpoint registered but not yet listened on is closed here, so it
        // can be registered again; a listen about to start finds none and ends
        // at once.
        closeEndpoint(s);
        return RPC_S_OK;
    }
    // The loop may be in poll or waiting for a free slot, so both the pipe and the condition are
    // signalled. Returns without waiting for calls to end. The byte is never read, so the pipe
    // stays readable until the loop sees the flag.
    s.stopRequested = true;
    if (s.wake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t written = ::write(s.wake[1], &byte, 1);
    }
    s.callEnded.notify_all();
    return RPC_S_OK;
}

RPC_STATUS RpcStringBindingComposeA(
    const char* protseq, const char* networkAddress, const char* endpoint, char** stringBinding)
{
    if (!stringBinding) return RPC_S_INVALID_ARG;
    *stringBinding = nullptr;
    if (!protseq || !*protseq || !networkAddress) return RPC_S_INVALID_ARG;
    std::string text = std::string(protseq) + ":" + networkAddress;
    if (endpoint && *endpoint) text += std::string("[") + endpoint + "]";
    // Allocated with new[] to match the delete[] in RpcStringFreeA; the extra byte holds the
    // terminator.
    char* out = new (std::nothrow) char[text.size() + 1];
    if (!out) return RPC_S_OUT_OF_MEMORY;
    std::memcpy(out, text.c_str(), text.size() + 1);
    *stringBinding = out;
    return RPC_S_OK;
}

RPC_STATUS RpcStringFreeA(char** string)
{
    if (!string) return RPC_S_INVALID_ARG;
    delete[] * string;
    *string = nullptr;
    return RPC_S_OK;
}

// Splits at the first colon and the first bracket after it. In "ncacn_ip_tcp:alpha[4711]" the
// colon is at 12 and the bracket at 18, so the host has 18 - 12 - 1 = 5 characters and the port 24
// - 18 - 2 = 4.
RPC_STATUS RpcBindingFromStringBindingA(const char* stringBinding, RPC_BINDING_HANDLE* binding)
{
    if (!binding) return RPC_S_INVALID_ARG;
    *binding = nullptr;
    if (!stringBinding) return RPC_S_INVALID_STRING_BINDING;
    const std::string text(stringBinding);
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return RPC_S_INVALID_STRING_BINDING;
    if (RPC_STATUS status = protseqStatus(text.substr(0, colon).c_str()); status != RPC_S_OK) return status;
    size_t open = text.find('[', colon);
    std::string host = text.substr(colon + 1, open == std::string::npos ? std::string::npos : open - colon - 1);
    if (open == std::string::npos) return RPC_S_NO_ENDPOINT_FOUND;
    // Also keeps the next length from wrapping below zero: with a closing bracket last, the text
    // is at least two characters longer than open.
    if (text.back() != ']') return RPC_S_INVALID_STRING_BINDING;
    std::string endpoint = text.substr(open + 1, text.size() - open - 2);
    std::optional<uint16_t> port = portOf(endpoint.c_str());
    if (!port) return RPC_S_INVALID_ENDPOINT_FORMAT;
    if (*port == 0) return RPC_S_NO_ENDPOINT_FOUND;
    std::optional<std::string> address = kv::rpc::resolveAddress(host);
    if (!address) return RPC_S_SERVER_UNAVAILABLE;
    auto* made = new (std::nothrow) RpcBinding {*address, *port, RPC_C_BINDING_DEFAULT_TIMEOUT};
    if (!made) return RPC_S_OUT_OF_MEMORY;
    *binding = made;
    return RPC_S_OK;
}

RPC_STATUS RpcMgmtSetComTimeout(RPC_BINDING_HANDLE binding, unsigned timeout)
{
    if (!binding) return RPC_S_INVALID_BINDING;
    if (timeout > RPC_C_BINDING_INFINITE_TIMEOUT) return RPC_S_INVALID_TIMEOUT;
    // Read when a call starts, so it affects later calls and not one already under way.
    binding->timeout = timeout;
    return RPC_S_OK;
}

RPC_STATUS RpcBindingFree(RPC_BINDING_HANDLE* binding)
{
    // The handle is nulled after the delete, so freeing the same variable twice gives a status
    // instead of a second delete.
    if (!binding || !*binding) return RPC_S_INVALID_BINDING;
    delete *binding;
    *binding = nullptr;
    return RPC_S_OK;
}

RPC_STATUS RpcCallProcedure(RPC_BINDING_HANDLE binding, const RPC_INTERFACE* iface, const uint8_t* input,
    uint32_t inputLength, uint8_t* output, uint32_t outputCapacity, uint32_t* outputLength)
{
    if (!binding) return RPC_S_INVALID_BINDING;
    if (!iface || (!input && inputLength) || (!output && outputCapacity) || !outputLength) return RPC_S_INVALID_ARG;
    *outputLength = 0;
    kv::rpc::RequestHeader header;
    std::memcpy(header.interfaceId.data(), iface->uuid, header.interfaceId.size());
    header.majorVersion = iface->majorVersion;
    header.minorVersion = iface->minorVersion;
    header.outputCapacity = outputCapacity;
    const std::vector<uint8_t> frame = kv::rpc::writeRequestFrame(header, {input, inputLength});
    // Empty means the input or the capacity exceeds kMaxArrayBytes; nothing has been sent yet.
    if (frame.empty()) return RPC_S_INVALID_ARG;
    std::optional<sockaddr_in> target = socketAddress(binding->address, binding->port);
    if (!target) return RPC_S_INVALID_BINDING;

    // One deadline covers connecting, sending and receiving, so time lost in one step is missing
    // from the next.
    const Clock::time_point deadline =
        Clock::now() + kBaseCallTime + std::chrono::seconds(std::min(binding->timeout, kLongestTimeoutStep));
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0) return RPC_S_OUT_OF_MEMORY;
    if (std::string source = kv::rpc::listeningAddress(); !source.empty()) {
        // Port 0 lets the system pick a free source port; only the address is fixed.
        std::optional<sockaddr_in> from = socketAddress(source, 0);
        if (!from || ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&*from), sizeof *from) != 0)
            return RPC_S_SERVER_UNAVAILABLE;
    }
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*target), sizeof *target) != 0) {
        if (errno != EINPROGRESS || !waitReady(socket.get(), POLLOUT, deadline)) return RPC_S_SERVER_UNAVAILABLE;
        // Being writable only shows that the connection attempt has ended; SO_ERROR tells whether
        // it succeeded.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return RPC_S_SERVER_UNAVAILABLE;
    }
    if (!writeAll(socket.get(), frame.data(), frame.size(), deadline)) return RPC_S_CALL_FAILED;
    uint8_t head[kv::rpc::kReplyHeaderSize];
    if (!readAll(socket.get(), head, sizeof head, deadline)) return RPC_S_CALL_FAILED;
    std::optional<kv::rpc::ReplyHeader> reply = kv::rpc::readReplyHeader(head, outputCapacity);
    if (!reply) return RPC_S_PROTOCOL_ERROR;
    if (reply->status == kv::rpc::eReply_Refused) return RPC_S_CALL_FAILED_DNE;
    // Goes straight into the caller's buffer, which readReplyHeader has checked is large enough.
    // outputLength is set only after all has arrived, so it stays 0 on failure although output may
    // be partly overwritten.
    if (!readAll(socket.get(), output, reply->outputLength, deadline)) return RPC_S_CALL_FAILED;
    *outputLength = reply->outputLength;
    return RPC_S_OK;
}

namespace kv::rpc {

std::string callerAddress() { return t_caller; }

std::vector<std::string> registeredProtocolSequences()
{
    Server& s = server();
    std::lock_guard guard(s.lock);
    return s.protseqs;
}

// Set from registration on, even before RpcServerListen runs, so outgoing calls already leave from
// this address then.
std::string listeningAddress()
{
    Server& s = server();
    std::lock_guard guard(s.lock);
    return s.listenFd >= 0 ? s.address : std::string();
}

uint16_t listeningPort()
{
    Server& s = server();
    std::lock_guard guard(s.lock);
    return s.listenFd >= 0 ? s.port : 0;
}

}  // namespace kv::rpc
