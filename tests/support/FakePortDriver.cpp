/*
 * Plays a device driver behind a Unix socket placed at the host path of the device name. One
 * thread accepts connections, reads a request from each that has data, passes it to the handler
 * and sends the encoded reply. Because that thread does everything, a handler or a delayed reply
 * holds up the other connections. The stop flag is checked in the waiting loops, and the reply
 * counter lets a test wait until its requests were served.
 */
#include "tests/support/FakePortDriver.h"

#include "platform/files/PathMapping.h"
#include "platform/ports/PortDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kv::test {
namespace {

constexpr int kPollMs = 5;
// Checked before the input buffer is sized; a request that announces more than 65536 bytes loses
// its connection.
constexpr uint32_t kMaxInput = 1u << 16;

}  // namespace

FakePortDriver::FakePortDriver(const std::string& device, Handler handler) : m_handler(std::move(handler))
{
    std::optional<std::filesystem::path> path = kv::platform::hostPathOf("\\\\.\\" + device);
    if (!path) return;
    m_path = *path;
    std::filesystem::create_directories(m_path.parent_path());
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminator too, hence >=, and the copy below relies on this
    // check.
    if (m_path.native().size() >= sizeof address.sun_path) return;
    std::strcpy(address.sun_path, m_path.c_str());
    ::unlink(m_path.c_str());
    // Non-blocking, so that a client which vanishes between poll and accept cannot hang the
    // thread.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return;
    }
    if (::pipe2(m_wake, O_CLOEXEC) != 0) {
        ::close(fd);
        return;
    }
    // Set only once every step has succeeded. The thread starts last because it uses the listener
    // and the wake pipe from its first turn.
    m_listener = fd;
    m_thread = std::thread([this] { Serve(); });
}

FakePortDriver::~FakePortDriver()
{
    // The flag goes up before the wake byte, so the woken thread finds it set. The thread must be
    // joined before the descriptors are closed, or it could poll a number that is already reused.
    m_stop = true;
    if (m_wake[1] >= 0) {
        const ssize_t woken = ::write(m_wake[1], "", 1);
        (void)woken;
    }
    if (m_thread.joinable()) m_thread.join();
    for (int fd : m_wake)
        if (fd >= 0) ::close(fd);
    if (m_listener >= 0) {
        ::close(m_listener);
        ::unlink(m_path.c_str());
    }
}

bool FakePortDriver::Pause(std::chrono::milliseconds time) const
{
    const auto end = std::chrono::steady_clock::now() + time;
    while (!m_stop && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !m_stop;
}

// Counts replies since construction, not since this call, and gives up after 5000 sleeps of one
// millisecond.
bool FakePortDriver::AwaitReplies(int count) const
{
    for (int i = 0; i < 5000 && m_replies < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_replies >= count;
}

void FakePortDriver::Serve()
{
    std::vector<int> clients;
    while (!m_stop) {
        // The listener and the wake pipe take places 0 and 1, so clients start at 2. The loop over
        // them walks this copy, which lets it erase from the client list; a client accepted in
        // this turn is served in the next.
        std::vector<pollfd> watched {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        for (int fd : clients)
            watched.push_back({fd, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), kPollMs) <= 0) continue;
        if (watched[0].revents & POLLIN) {
            int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                clients.push_back(client);
                ++m_connections;
            }
        }
        for (size_t i = 2; i < watched.size(); ++i) {
            if (!(watched[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (ServeOne(watched[i].fd)) continue;
            ::close(watched[i].fd);
            std::erase(clients, watched[i].fd);
        }
    }
    for (int fd : clients)
        ::close(fd);
}

// One request and its reply; false when the connection is to be closed.
bool FakePortDriver::ServeOne(int fd)
{
    // A stream may deliver a request in pieces, so this gathers exactly the asked length. It polls
    // in short slices to notice a stop even when the client sends nothing more.
    const auto receive = [&](uint8_t* data, size_t length) {
        while (length) {
            pollfd watch {fd, POLLIN, 0};
            if (m_stop) return false;
            if (::poll(&watch, 1, kPollMs) <= 0) continue;
            ssize_t n = ::recv(fd, data, length, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data += n;
            length -= static_cast<size_t>(n);
        }
        return true;
    };
    uint8_t header[kPortRequestHeaderSize];
    if (!receive(header, sizeof header)) return false;
    const kv::platform::PortRequestHeader decoded = kv::platform::decodePortRequestHeader(header);
    Request request;
    request.op = decoded.op;
    request.code = decoded.code;
    request.capacity = decoded.capacity;
    const uint32_t length = decoded.inputLength;
    if (length > kMaxInput) return false;
    request.input.resize(length);
    if (length && !receive(request.input.data(), length)) return false;

    Reply reply = m_handler(request);
    const std::vector<uint8_t> bytes = kv::platform::encodePortReply(reply.success, reply.output, request.capacity);
    if (!Pause(reply.delay)) return false;
    // A gap sends the reply byte by byte with a pause before each byte but the first: 10 bytes
    // with a gap of 2 ms take at least 18 ms. Without a gap the whole reply is offered in one
    // send.
    const size_t step = reply.gap.count() > 0 ? 1 : bytes.size();
    bool sent = true;
    for (size_t at = 0; sent && at < bytes.size(); at += step) {
        if (at > 0 && !Pause(reply.gap)) return false;
        // Without MSG_NOSIGNAL, a client that has hung up would raise SIGPIPE and could end the
        // test process.
        sent = ::send(fd, bytes.data() + at, std::min(step, bytes.size() - at), MSG_NOSIGNAL) > 0;
    }
    ++m_replies;
    return sent;
}

}  // namespace kv::test
