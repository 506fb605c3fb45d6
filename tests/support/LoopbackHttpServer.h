#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv::test {

// An HTTP server on 127.0.0.1 for the download tests, on a thread of its own.
// It answers each request by the path of its request line (the query string
// included) from the responses set, else with the answer for the others; it closes the
// connection after each answer. It keeps every request, a posted body too. Every wait has a time limit and the server
// stops when the object goes, so a test never hangs on it.
class LoopbackHttpServer {
public:
    struct Response {
        int status = 200;
        std::string body;
        bool withLength = true;               // sends "Content-Length"
        size_t announcedExtra = 0;            // announces this many bytes more than it sends (a cut body)
        size_t pieceSize = 0;                 // 0: the body in one write
        std::chrono::milliseconds pause {0};  // between pieces; ended by the client hanging up
    };

    // What the server was asked.
    struct Request {
        std::string requestLine;                     // "GET /path HTTP/1.0"
        std::string target;                          // "/path"
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;                            // as "Content-Length" announces it
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    uint16_t port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string address(const std::string& path) const;

    void serve(const std::string& target, Response response);
    // The answer to every target not served by name (404 until set).
    void serveOthers(Response response);
    std::vector<Request> requests() const;

private:
    void run();
    void answer(int connection);

    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::string, Response> m_responses;
    Response m_others {404, ""};
    std::vector<Request> m_requests;
    std::thread m_thread;
};

}  // namespace kv::test
