/*
 * Checks which datagrams an SNMP client accepts as the answer to a GET, using real UDP traffic on
 * loopback. Small BER helpers pick the request ID out of the client's request and build a response
 * around it, so that an answer differs from a proper one only where a case wants it to. An agent
 * on a thread of its own receives the request, asks the case for an answer and sends it from the
 * port asked or from another. The agent must be running, and its port set in the environment,
 * before the client sends.
 */
#include "platform/snmp/SnmpClient.h"

#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The two objects differ only in the number before the last, so a client that compared them
// loosely would mix them up.
constexpr const char* kModelOid = "1.3.6.1.4.1.11.2.3.9.4.2.1.1.3.2.0";
constexpr const char* kSerialOid = "1.3.6.1.4.1.11.2.3.9.4.2.1.1.3.3.0";

// BER: a tag, its length (short or two-byte long form) and the content.
Bytes Tlv(uint8_t tag, const Bytes& content)
{
    Bytes out;
    out.reserve(content.size() + 4);
    out.push_back(tag);
    // A length below 0x80 fits in one byte. A longer one is written as 0x82 and two bytes, high
    // byte first: 300 becomes 82 01 2C. Content beyond 65535 bytes would not fit this form.
    if (content.size() >= 0x80) {
        out.push_back(0x82);
        out.push_back(static_cast<uint8_t>(content.size() >> 8));
    }
    out.push_back(static_cast<uint8_t>(content.size()));
    for (uint8_t byte : content)
        out.push_back(byte);
    return out;
}

Bytes OidOf(const std::string& dotted)
{
    std::vector<uint32_t> parts;
    // Each part ends at the next dot or at the end of the text, and stepping past that end stops
    // the loop. An empty part, as after a closing dot, makes stoul throw.
    for (size_t at = 0; at <= dotted.size();) {
        size_t dot = dotted.find('.', at);
        if (dot == std::string::npos) dot = dotted.size();
        parts.push_back(static_cast<uint32_t>(std::stoul(dotted.substr(at, dot - at))));
        at = dot + 1;
    }
    // BER packs the first two numbers into one byte, so 1.3 becomes 1 * 40 + 3 = 43. The text must
    // therefore have at least two parts.
    Bytes out {static_cast<uint8_t>(parts[0] * 40 + parts[1])};
    for (size_t i = 2; i < parts.size(); ++i) {
        // The other numbers are written in groups of seven bits, highest first, with the top bit
        // set on all but the last. 300 gives 0x2C for the low group and 0x82 in front of it.
        Bytes digits {static_cast<uint8_t>(parts[i] & 0x7F)};
        for (uint32_t rest = parts[i] >> 7; rest; rest >>= 7)
            digits.insert(digits.begin(), static_cast<uint8_t>(0x80 | (rest & 0x7F)));
        out.insert(out.end(), digits.begin(), digits.end());
    }
    return Tlv(0x06, out);
}

// Where a BER element's content starts and how long it is; false past the end.
bool Element(const Bytes& in, size_t at, size_t& content, size_t& length)
{
    if (at + 2 > in.size()) return false;
    length = in[at + 1];
    content = at + 2;
    // In the long form the low bits tell how many length bytes follow. After 82 01 2C the length
    // is 300 and the content starts four bytes behind the tag.
    if (length == 0x81 || length == 0x82) {
        const size_t bytes = length & 0x7F;
        if (content + bytes > in.size()) return false;
        length = 0;
        for (size_t i = 0; i < bytes; ++i)
            length = length << 8 | in[content + i];
        content += bytes;
    }
    return content + length <= in.size();
}

// The request ID element of an SNMPv1 request, as it was sent.
Bytes RequestId(const Bytes& request)
{
    size_t content = 0, length = 0, at = 0;
    if (!Element(request, 0, content, length)) return {};  // the message
    // Going to the content enters the message, while going to content plus length, as in the loop
    // below, steps over an element.
    at = content;
    for (int skip = 0; skip < 2; ++skip) {  // version, community
        if (!Element(request, at, content, length)) return {};
        at = content + length;
    }
    if (!Element(request, at, content, length)) return {};  // the PDU
    // The ID is the first element in the PDU. Here content stays at the ID's tag and at receives
    // the start of its value, so the returned bytes are the whole element and can be put into an
    // answer as they are.
    if (!Element(request, content, at, length)) return {};
    return Bytes(
        request.begin() + static_cast<ptrdiff_t>(content), request.begin() + static_cast<ptrdiff_t>(at + length));
}

// The answer to a GET: its request ID, no error, and these objects with texts.
Bytes Answer(const Bytes& requestId, const std::vector<std::pair<std::string, std::string>>& bindings)
{
    Bytes list;
    for (const auto& [object, text] : bindings) {
        // A binding is a sequence (0x30) of the object's ID and its value, here an octet string
        // (0x04).
        Bytes binding = OidOf(object);
        Bytes value = Tlv(0x04, Bytes(text.begin(), text.end()));
        binding.insert(binding.end(), value.begin(), value.end());
        Bytes wrapped = Tlv(0x30, binding);
        list.insert(list.end(), wrapped.begin(), wrapped.end());
    }
    // The client's own request ID is sent back, so the ID cannot be the reason an answer is turned
    // down.
    Bytes pdu = requestId;
    // The two zeros are the error status and error index; the list of bindings follows and may be
    // empty.
    for (const Bytes& part : {Tlv(0x02, {0}), Tlv(0x02, {0}), Tlv(0x30, list)})
        pdu.insert(pdu.end(), part.begin(), part.end());
    // Version 0 stands for SNMPv1. The community is the same text the client is built with, and
    // 0xA2 marks a GET response.
    Bytes message = Tlv(0x02, {0});
    for (const Bytes& part : {Tlv(0x04, Bytes {'m', 'a', 'r', 'b', 'l', 'e'}), Tlv(0xA2, pdu)})
        message.insert(message.end(), part.begin(), part.end());
    return Tlv(0x30, message);
}

// An agent of the test's own on loopback: for each request it receives, the
// answer says what to send, and whether from the port asked or another one.
class FakeAgent {
public:
    struct Answer {
        Bytes datagram;
        bool fromOtherPort = false;
    };
    explicit FakeAgent(std::function<Answer(const Bytes& request)> answer) : m_answer(std::move(answer))
    {
        // Port 0 lets the system pick a free port, and getsockname then tells which one it was.
        m_socket = Bound(0);
        m_other = Bound(0);
        sockaddr_in address {};
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // The thread starts last, when both sockets are bound, because Serve uses them at once.
        m_thread = std::thread([this] { Serve(); });
    }
    ~FakeAgent()
    {
        // The order matters: Serve has to have ended before the sockets it polls are closed.
        m_stop = true;
        m_thread.join();
        ::close(m_socket);
        ::close(m_other);
    }
    int Port() const { return m_port; }
    int Requests() const { return m_requests; }

private:
    static int Bound(int port)
    {
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        return fd;
    }
    void Serve()
    {
        while (!m_stop) {
            pollfd watch {m_socket, POLLIN, 0};
            // The wait is only 5 ms, so the loop soon sees m_stop when no request comes.
            if (::poll(&watch, 1, 5) <= 0) continue;
            Bytes request(1500);
            sockaddr_in client {};
            socklen_t length = sizeof client;
            ssize_t n =
                ::recvfrom(m_socket, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&client), &length);
            if (n <= 0) continue;
            request.resize(static_cast<size_t>(n));
            // The request is counted before its answer goes out, so the count is up to date once
            // the client has that answer.
            ++m_requests;
            Answer answer = m_answer(request);
            ::sendto(answer.fromOtherPort ? m_other : m_socket, answer.datagram.data(), answer.datagram.size(), 0,
                reinterpret_cast<sockaddr*>(&client), length);
        }
    }

    std::function<Answer(const Bytes&)> m_answer;
    int m_socket = -1;
    int m_other = -1;
    int m_port = 0;
    // The test's thread sets the stop flag and reads the count while Serve runs, so both are
    // atomic.
    std::atomic<bool> m_stop {false};
    std::atomic<int> m_requests {0};
    std::thread m_thread;
};

}  // namespace

TEST(SnmpClientTest, TakesOnlyTheAnswerThatNamesTheObjectsAskedForFromTheAgent)
{
    // An answer must name exactly the object asked for, no other and no more. The last row has the
    // right content but comes from another port, so the client passes over it and runs into its
    // timeout.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> bindings;
        bool fromOtherPort;
        SnmpResult result;
    } cases[] = {
        {"the model", {{kModelOid, "Quillmark Q80"}}, false, eSnmp_Success},
        {"the serial's object and value", {{kSerialOid, "SN12345"}}, false, eSnmp_WrongAnswer},
        {"the model and one more object", {{kModelOid, "Quillmark Q80"}, {kSerialOid, "SN12345"}}, false,
            eSnmp_WrongAnswer},
        {"no object", {}, false, eSnmp_WrongAnswer},
        {"the model from another port", {{kModelOid, "Quillmark Q80"}}, true, eSnmp_Timeout},
    };
    kv::test::TempStateRoot root;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda runs on the agent's thread and refers to c. The agent is destroyed at the end
        // of each round, which joins the thread while c still exists.
        FakeAgent agent([&](const Bytes& request) {
            return FakeAgent::Answer {Answer(RequestId(request), c.bindings), c.fromOtherPort};
        });
        ::setenv("KV_HOST_SNMP_PORT", std::to_string(agent.Port()).c_str(), 1);
        CSnmpClient client("127.0.0.1", "marble", "tangerow", 300, 0, 0, 0);
        CSnmpVarBindList list {CSnmpVarBind(kModelOid)};
        EXPECT_EQ(client.Get(list), c.result);
        // One request in every case, the timeout included, means the client did not ask again.
        EXPECT_EQ(agent.Requests(), 1);
        // The list is looked at only after a success, when it holds the agent's value in place of
        // the bare object.
        if (c.result == eSnmp_Success) {
            EXPECT_EQ(list[0].GetType(), eAsn_OctetString);
            EXPECT_STREQ(list[0].GetString(), "Quillmark Q80");
        }
    }
    ::unsetenv("KV_HOST_SNMP_PORT");
}
