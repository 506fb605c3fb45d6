/*
 * Handles one connection at a time: run() waits for a client or the wake pipe, and answer() reads
 * one request, records it, picks a response and sends it before the next client is accepted. The
 * responses and the recorded requests are shared with the test's thread under m_mutex, which is
 * held just for the copying and not during network waits. The destructor wakes the thread, joins
 * it and then closes the descriptors it used.
 */
#include "tests/support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace kv::test {

namespace {

// Limits each single wait for data, not the whole request: a client that sends one byte every four
// seconds is still read.
constexpr int kRequestWaitMs = 5000;
// Caps the head and the body separately. The head's size is tested before each read of up to 4096
// bytes, so a head can end up to 4095 bytes above the cap.
constexpr size_t kMaxRequestBytes = 64 * 1024;

bool sendAll(int fd, const char* data, size_t size)
{
    // send() may take a part of the data, so the rest is offered again. MSG_NOSIGNAL makes a
    // client that hung up show as an error here; otherwise SIGPIPE would by default end the test
    // process.
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string lowerCase(std::string text)
{
    // The parameter is unsigned char because tolower() is undefined for negative values, which a
    // plain char above 127 can have.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

const char* reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves the port at 0, so bind() takes a free one and servers in parallel
    // tests do not collide. getsockname() then writes the chosen port back into addr.
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listener, 16) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC) != 0)
        throw std::runtime_error("the loopback HTTP server cannot listen");
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { run(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The byte is not read by anyone, so the pipe stays readable: it first ends a pause inside
    // answer() and then the poll in run(). The waits for request data do not watch the pipe, so
    // the join can take as long as their time limit.
    if (m_wake[1] >= 0) (void)!::write(m_wake[1], "x", 1);
    if (m_thread.joinable()) m_thread.join();
    for (int fd : {m_listener, m_wake[0], m_wake[1]})
        if (fd >= 0) ::close(fd);
}

std::string LoopbackHttpServer::address(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void LoopbackHttpServer::serve(const std::string& target, Response response)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_responses[target] = std::move(response);
}

void LoopbackHttpServer::serveOthers(Response response)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_others = std::move(response);
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void LoopbackHttpServer::run()
{
    for (;;) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Tested before the listener, so a stop wins over a client that is already waiting.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        answer(connection);
        ::close(connection);
    }
}

void LoopbackHttpServer::answer(int connection)
{
    // The request head, up to its empty line.
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestBytes) {
        pollfd fd = {connection, POLLIN, 0};
        if (::poll(&fd, 1, kRequestWaitMs) <= 0) return;
        char chunk[4096];
        ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
        if (n <= 0) return;
        head.append(chunk, static_cast<size_t>(n));
    }
    Request request;
    size_t lineEnd = head.find("\r\n");
    request.requestLine = head.substr(0, lineEnd);
    size_t firstSpace = request.requestLine.find(' ');
    // "GET /a HTTP/1.0" has its spaces at 3 and 6, which gives a target of 6 - 3 - 1 = 2
    // characters. Without a second space the count becomes huge and substr() takes the rest of the
    // line; without a first one the target stays empty.
    size_t secondSpace = request.requestLine.find(' ', firstSpace + 1);
    if (firstSpace != std::string::npos)
        request.target = request.requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    for (size_t at = lineEnd + 2; at < head.size();) {
        size_t end = head.find("\r\n", at);
        if (end == std::string::npos || end == at) break;
        std::string line = head.substr(at, end - at);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            size_t value = line.find_first_not_of(' ', colon + 1);
            // Spaces before the value are dropped, and a value of nothing but spaces becomes
            // empty. A header sent twice keeps its last value.
            request.headers[lowerCase(line.substr(0, colon))] = value == std::string::npos ? "" : line.substr(value);
        }
        at = end + 2;
    }
    // The body that came with the head, and the rest of what its length
    // announces.
    size_t bodyAt = head.find("\r\n\r\n") + 4;
    request.body = head.substr(std::min(bodyAt, head.size()));
    auto announced = request.headers.find("content-length");
    size_t bodyLength = announced == request.headers.end() ? 0 : std::strtoul(announced->second.c_str(), nullptr, 10);
    bodyLength = std::min(bodyLength, kMaxRequestBytes);
    while (request.body.size() < bodyLength) {
        pollfd fd = {connection, POLLIN, 0};
        if (::poll(&fd, 1, kRequestWaitMs) <= 0) break;
        char chunk[4096];
        ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        request.body.append(chunk, static_cast<size_t>(n));
    }
    // Drops bytes beyond the announced length, so a request without "Content-Length" is recorded
    // with an empty body. A body cut short by a timeout or hang-up keeps what arrived.
    request.body.resize(std::min(request.body.size(), bodyLength));
    Response response;
    {
        // The request is recorded before the reply goes out, so a client that has its reply finds
        // its request in requests(). The response is copied so that a slow send does not block
        // serve().
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
        auto found = m_responses.find(request.target);
        response = found != m_responses.end() ? found->second : m_others;
    }
    std::string reply = "HTTP/1.0 " + std::to_string(response.status) + " " + reasonOf(response.status) + "\r\n";
    if (response.withLength)
        reply += "Content-Length: " + std::to_string(response.body.size() + response.announcedExtra) + "\r\n";
    reply += "Connection: close\r\n\r\n";
    if (!sendAll(connection, reply.data(), reply.size())) return;
    // A body of 10 bytes with pieceSize 4 goes out as 4, 4 and 2. The minimum of 1 keeps the step
    // above zero for an empty body.
    size_t piece = response.pieceSize ? response.pieceSize : std::max<size_t>(response.body.size(), 1);
    for (size_t at = 0; at < response.body.size(); at += piece) {
        if (at > 0 && response.pause.count() > 0) {
            // The pause ends early when the server stops or the client hangs up.
            pollfd fds[2] = {{m_wake[0], POLLIN, 0}, {connection, POLLIN, 0}};
            int ready = ::poll(fds, 2, static_cast<int>(response.pause.count()));
            if (ready != 0) return;
        }
        if (!sendAll(connection, response.body.data() + at, std::min(piece, response.body.size() - at))) return;
    }
}

}  // namespace kv::test
