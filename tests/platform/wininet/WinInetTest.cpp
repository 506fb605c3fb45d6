// The internet client library loaded by name, against a loopback HTTP server.
#include "platform/wininet/WinInetEntries.h"

#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kv::test::LoopbackHttpServer;

class WinInetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_library = LoadLibraryA("Wininet.dll");
        ASSERT_NE(m_library, nullptr) << "the library lies beside the test program";
        // Binds the entries from the loaded module, so each call in the tests goes through m_net
        // and none is linked directly. A failed assertion here keeps the test body from running.
        ASSERT_TRUE(m_net.bind(m_library));
    }
    void TearDown() override { FreeLibrary(m_library); }

    // A sent request for the path with its handles, closed by close().
    struct Exchange {
        // A handle stays null where its step failed, and close() skips it. The caller must close
        // the exchange, since nothing here does so on destruction.
        HINTERNET session = nullptr, connection = nullptr, request = nullptr;
        bool sent = false;
    };
    Exchange send(const std::string& path, const char* agent = "GETINKINI")
    {
        Exchange e;
        // The port travels inside the host name while the port argument stays at its default;
        // RefusesWhatItDoesNotServe shows that giving one in both places is refused.
        std::string host = "127.0.0.1:" + std::to_string(m_server.port());
        e.session = m_net.InternetOpenA(agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        e.connection = m_net.InternetConnectA(
            e.session, host.c_str(), INTERNET_DEFAULT_PORT, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
        // The list of accepted types has no count, so the null entry ends it.
        const char* accept[] = {"*/*", nullptr};
        e.request = m_net.HttpOpenRequestA(e.connection, "GET", path.c_str(), "HTTP/1.0", "", accept,
            INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_EXISTING_CONNECT, 0);
        // Nothing is sent when the request could not be opened, and `sent` then stays false. An
        // HTTP error status still counts as sent.
        e.sent = e.request && m_net.HttpSendRequestA(e.request, nullptr, 0, nullptr, 0);
        return e;
    }
    void close(Exchange& e)
    {
        // Any order: the session first here.
        for (HINTERNET h : {e.session, e.connection, e.request}) {
            if (h) {
                EXPECT_TRUE(m_net.InternetCloseHandle(h));
            }
        }
    }
    // Reads the body in reads of at most `size` bytes; false when a read failed.
    bool readAll(HINTERNET request, DWORD size, std::string& body, std::vector<DWORD>* reads = nullptr)
    {
        std::vector<char> buffer(size);
        // The bound turns a body that never ends into a failure instead of a hang.
        for (int i = 0; i < 100000; ++i) {
            DWORD n = 0;
            // Bytes from earlier reads stay in `body` on failure, which the cut body test relies
            // on.
            if (!m_net.InternetReadFile(request, buffer.data(), size, &n)) return false;
            // Noted before the test for the end, so the list includes the closing read of 0.
            if (reads) reads->push_back(n);
            if (n == 0) return true;
            EXPECT_LE(n, size);
            body.append(buffer.data(), n);
        }
        return false;
    }
    DWORD numberOf(HINTERNET request, DWORD level)
    {
        // The odd starting value shows up in a comparison if the query succeeds without writing a
        // number.
        DWORD value = 0xDEADBEEF, size = sizeof value;
        EXPECT_TRUE(m_net.HttpQueryInfoA(request, level | HTTP_QUERY_FLAG_NUMBER, &value, &size, nullptr));
        EXPECT_EQ(size, sizeof value);
        return value;
    }

    LoopbackHttpServer m_server;
    HMODULE m_library = nullptr;
    WinInetEntries m_net;
};

// Steps through the alphabet by 7 (A, H, O, V, C), and since 7 and 26 share no factor it visits
// all 26 letters before repeating. Lost or swapped pieces therefore show up, unless the shift is a
// multiple of 26.
std::string pattern(size_t size)
{
    std::string body;
    for (size_t i = 0; i < size; ++i)
        body += static_cast<char>('A' + i * 7 % 26);
    return body;
}

TEST_F(WinInetTest, GetsAsHttp10WithTheAgentNameAndReadsTheWholeBody)
{
    m_server.serve("/refillo/retailers.ini", {200, pattern(2000)});
    Exchange e = send("/refillo/retailers.ini");
    ASSERT_TRUE(e.sent);
    EXPECT_EQ(numberOf(e.request, HTTP_QUERY_CONTENT_LENGTH), 2000u);
    EXPECT_EQ(numberOf(e.request, HTTP_QUERY_STATUS_CODE), 200u);
    // The content length as text too.
    char text[8];
    // Two bytes are too few for "2000". The failed query sets size to 5, four digits and the
    // terminator, and that same value then lets the second query succeed.
    DWORD size = 2;
    EXPECT_FALSE(m_net.HttpQueryInfoA(e.request, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, 5u);
    EXPECT_TRUE(m_net.HttpQueryInfoA(e.request, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr));
    EXPECT_STREQ(text, "2000");
    std::string body;
    EXPECT_TRUE(readAll(e.request, 100, body));
    EXPECT_EQ(body, pattern(2000));
    close(e);

    std::vector<LoopbackHttpServer::Request> requests = m_server.requests();
    // One request in all: the header queries and the twenty reads of the body must not contact the
    // server again.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine, "GET /refillo/retailers.ini HTTP/1.0");
    EXPECT_EQ(requests[0].headers["user-agent"], "GETINKINI");
    EXPECT_EQ(requests[0].headers["accept"], "*/*");
}

// A slow server's pieces come back as short reads; an empty body reads 0 at
// once, and a body without a length is read to its end.
TEST_F(WinInetTest, ShortPiecesComeBackAsShortReads)
{
    LoopbackHttpServer::Response slow {200, pattern(300)};
    // 300 bytes in pieces of 7 make 43 pieces, and the pause gives a read the chance to return
    // before the next piece arrives.
    slow.pieceSize = 7;
    slow.pause = std::chrono::milliseconds(5);
    m_server.serve("/slow", slow);
    m_server.serve("/empty", {200, ""});
    LoopbackHttpServer::Response unannounced {200, pattern(50)};
    unannounced.withLength = false;
    m_server.serve("/unannounced", unannounced);

    Exchange e = send("/slow");
    ASSERT_TRUE(e.sent);
    std::string body;
    std::vector<DWORD> reads;
    EXPECT_TRUE(readAll(e.request, 100, body, &reads));
    EXPECT_EQ(body, pattern(300));
    // Full reads would leave four entries, 100, 100, 100 and the closing 0, so more than four
    // proves that some came back short.
    EXPECT_GT(reads.size(), 4u);  // not in three full reads
    close(e);

    e = send("/empty");
    ASSERT_TRUE(e.sent);
    EXPECT_EQ(numberOf(e.request, HTTP_QUERY_CONTENT_LENGTH), 0u);
    body.clear();
    reads.clear();
    EXPECT_TRUE(readAll(e.request, 100, body, &reads));
    EXPECT_EQ(reads, std::vector<DWORD> {0});
    close(e);

    e = send("/unannounced");
    ASSERT_TRUE(e.sent);
    DWORD length = 0, size = sizeof length;
    // Called directly because numberOf expects the header to be there.
    EXPECT_FALSE(
        m_net.HttpQueryInfoA(e.request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HTTP_HEADER_NOT_FOUND));
    body.clear();
    EXPECT_TRUE(readAll(e.request, 100, body));
    EXPECT_EQ(body, pattern(50));
    close(e);
}

TEST_F(WinInetTest, ACutBodyFailsItsLastReadAndAnErrorStatusIsReported)
{
    LoopbackHttpServer::Response cut {200, pattern(40)};
    // 40 bytes are sent but 40 + 60 = 100 are announced, so the connection ends 60 bytes early.
    cut.announcedExtra = 60;
    m_server.serve("/cut", cut);
    m_server.serve("/broken", {500, "no"});

    Exchange e = send("/cut");
    ASSERT_TRUE(e.sent);
    EXPECT_EQ(numberOf(e.request, HTTP_QUERY_CONTENT_LENGTH), 100u);
    std::string body;
    // The bytes that did arrive are delivered first; the failure comes on a later read, so a
    // caller can tell a cut body from a complete one.
    EXPECT_FALSE(readAll(e.request, 1000, body));
    EXPECT_EQ(body, pattern(40));
    close(e);

    e = send("/broken");
    ASSERT_TRUE(e.sent);
    EXPECT_EQ(numberOf(e.request, HTTP_QUERY_STATUS_CODE), 500u);
    close(e);

    // Nothing was served under this path, so the server answers 404, yet the send itself succeeds.
    e = send("/missing");
    ASSERT_TRUE(e.sent);
    EXPECT_EQ(numberOf(e.request, HTTP_QUERY_STATUS_CODE), 404u);
    close(e);
}

TEST_F(WinInetTest, RefusesWhatItDoesNotServe)
{
    HINTERNET session = m_net.InternetOpenA("GETINKINI", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(m_net.InternetAttemptConnect(0), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(m_net.InternetOpenUrlA(session, "http://127.0.0.1/", nullptr, 0, 0, 0), nullptr);
    EXPECT_FALSE(m_net.InternetCheckConnectionA("http://127.0.0.1/", 0, 0));
    // Host names: letters, digits, dots and hyphens, one port at most.
    for (const char* server : {"", "host name", "host/path", "-host", "host:", "host:0", "host:65536", "host:1:2",
             "user@host", "host\r\nX: y"}) {
        SCOPED_TRACE(server);
        // Refused when the connection handle is made, before any network use. 65536 is one above
        // the highest port, and 0 is no port to connect to.
        EXPECT_EQ(m_net.InternetConnectA(session, server, 0, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INVALID_URL));
    }
    // A port in the name and another as the argument contradict each other, so the call is refused
    // rather than one being preferred.
    EXPECT_EQ(
        m_net.InternetConnectA(session, "127.0.0.1:80", 8080, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0), nullptr);
    EXPECT_EQ(m_net.InternetConnectA(session, "127.0.0.1", 0, nullptr, nullptr, 1, 0, 0), nullptr);  // FTP
    HINTERNET connection =
        m_net.InternetConnectA(session, "127.0.0.1", 0, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(m_net.HttpOpenRequestA(connection, "POST", "/x", nullptr, nullptr, nullptr, 0, 0), nullptr);
    for (const char* path : {"x", "/a b", "/a\r\nHost: other", ""}) {
        SCOPED_TRACE(path);
        // A path must start with a slash and hold no blank or line break, as either would change
        // the request line or add a header.
        EXPECT_EQ(m_net.HttpOpenRequestA(connection, "GET", path, nullptr, nullptr, nullptr, 0, 0), nullptr);
    }
    // A handle of the wrong kind, and one closed already.
    EXPECT_EQ(m_net.HttpOpenRequestA(session, "GET", "/x", nullptr, nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_TYPE));
    EXPECT_TRUE(m_net.InternetCloseHandle(connection));
    EXPECT_FALSE(m_net.InternetCloseHandle(connection));
    EXPECT_TRUE(m_net.InternetCloseHandle(session));
    // Opening the valid connection sent nothing either; traffic starts with HttpSendRequestA.
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(WinInetTest, ANonListeningPortFailsTheSend)
{
    // A port that was just free: the server of a second object, gone.
    uint16_t port = 0;
    {
        LoopbackHttpServer gone;
        // The number is copied out before the server goes at the end of the block and gives up the
        // port.
        port = gone.port();
    }
    std::string host = "127.0.0.1:" + std::to_string(port);
    HINTERNET session = m_net.InternetOpenA("GETINKINI", 0, nullptr, nullptr, 0);
    HINTERNET connection =
        m_net.InternetConnectA(session, host.c_str(), 0, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET request = m_net.HttpOpenRequestA(connection, "GET", "/x", "HTTP/1.0", nullptr, nullptr, 0, 0);
    // Opening a request does not connect, so the missing listener shows only at the send.
    ASSERT_NE(request, nullptr);
    EXPECT_FALSE(m_net.HttpSendRequestA(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
    DWORD n = 0;
    char c;
    // A request whose send failed has no body, so the read must fail rather than report an end
    // with 0 bytes.
    EXPECT_FALSE(m_net.InternetReadFile(request, &c, 1, &n));
    for (HINTERNET h : {request, connection, session})
        EXPECT_TRUE(m_net.InternetCloseHandle(h));
}

}  // namespace
