/*
 * Asks for the device ID of the printer on a local port, where the port is a file in the state
 * root's "devices" directory. A regular file stands for a printer whose ID is the file's content,
 * and a Unix socket stands for a port driver that has to be asked. The cases cover both, along
 * with port names that lead to no device. Replies are measured by the returned count, not by a
 * NUL.
 */
#include "platform/ports/PortIo.h"

#include "platform/ports/PortDevice.h"

#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class PortIoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_root.path() / "devices");
        // The file is named without a colon and in upper case, so "LPT1:" and "lpt1:" both have to
        // be reduced to this name.
        kv::test::writeFileBytes(m_root.path() / "devices" / "LPT1", kId);
    }

    static constexpr const char* kId = "MFG:Korvane;MDL:KV Quillmark Q30;CMD:PCL3,PJL;";
    kv::test::TempStateRoot m_root;
};

TEST_F(PortIoTest, ReadsTheDeviceIdOfThePrinterOnALocalPort)
{
    for (const char* port : {"LPT1:", "LPT1", "lpt1:"}) {
        for (DWORD code : {IOCTL_PAR_QUERY_DEVICE_ID, kPortDeviceIdAlternate}) {
            SCOPED_TRACE(std::string(port) + " " + std::to_string(code));
            char reply[259] = {};
            // Starts at a wrong value, so a call that forgets to set the count fails the
            // comparison.
            DWORD returned = 99;
            ASSERT_TRUE(QueryPortDeviceId(port, code, reply, sizeof reply, &returned));
            EXPECT_EQ(std::string(reply, returned), kId);
        }
    }
    // A short buffer takes the start of the reply.
    char reply[8];
    DWORD returned = 0;
    ASSERT_TRUE(QueryPortDeviceId("LPT1:", IOCTL_PAR_QUERY_DEVICE_ID, reply, sizeof reply, &returned));
    // All eight bytes carry text: a cut reply has no NUL and is not an error, unlike a short
    // buffer in many other calls.
    EXPECT_EQ(std::string(reply, returned), "MFG:Korv");
}

TEST_F(PortIoTest, PortsWithoutADeviceAndOtherQueriesFail)
{
    // The name exists but is a directory, so it must answer like an empty port.
    std::filesystem::create_directories(m_root.path() / "devices" / "COM1");
    const struct {
        const char* port;
        DWORD code;
        LONG error;
    } cases[] = {
        {"LPT2:", IOCTL_PAR_QUERY_DEVICE_ID, ERROR_FILE_NOT_FOUND},  // nothing on the port
        {"COM1:", IOCTL_PAR_QUERY_DEVICE_ID, ERROR_FILE_NOT_FOUND},  // not a device file
        {"FILE:", IOCTL_PAR_QUERY_DEVICE_ID, ERROR_FILE_NOT_FOUND},
        {"\\\\server\\queue", IOCTL_PAR_QUERY_DEVICE_ID, ERROR_FILE_NOT_FOUND},
        {"..\\LPT1", IOCTL_PAR_QUERY_DEVICE_ID, ERROR_FILE_NOT_FOUND},
        {"", IOCTL_PAR_QUERY_DEVICE_ID, ERROR_FILE_NOT_FOUND},
        {"LPT1:", 0x182000, ERROR_INVALID_FUNCTION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        char reply[32];
        // A failed call has to reset this to 0, so that a caller who ignores the result does not
        // read stale bytes.
        DWORD returned = 7;
        SetLastError(0);
        EXPECT_FALSE(QueryPortDeviceId(c.port, c.code, reply, sizeof reply, &returned));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
        EXPECT_EQ(returned, 0u);
    }
    DWORD returned = 0;
    EXPECT_FALSE(QueryPortDeviceId(nullptr, IOCTL_PAR_QUERY_DEVICE_ID, nullptr, 0, &returned));
    // A null buffer with a size other than 0 is a caller's mistake, even though the port is good.
    EXPECT_FALSE(QueryPortDeviceId("LPT1:", IOCTL_PAR_QUERY_DEVICE_ID, nullptr, 4, &returned));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A port driver on a device socket that answers one device-ID control with
// the ID after its 2-byte length, and records the control code it was asked.
class PortDriverPeer {
public:
    // Binds and listens before the thread starts, so a query made right after construction can
    // already connect and waits in the backlog until it is accepted. If either step fails, no
    // thread is started.
    PortDriverPeer(const std::filesystem::path& path, std::string id) : m_id(std::move(id))
    {
        m_listen = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The structure is zeroed and the copy stops one byte short, so the path always ends in a
        // NUL.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listen, 1) != 0)
            return;
        m_thread = std::thread([this] { Serve(); });
    }
    // Serve blocks in accept until a client connects, so a test has to make its query before this
    // object goes out of scope, or the join will not return.
    ~PortDriverPeer()
    {
        if (m_thread.joinable()) m_thread.join();
        ::close(m_listen);
    }
    // Set before the reply is sent, so it holds the asked code once the query has its answer.
    uint32_t code = 0;

private:
    void Serve()
    {
        int client = ::accept(m_listen, nullptr, nullptr);
        if (client < 0) return;
        uint8_t header[kPortRequestHeaderSize];
        // A stream socket may deliver the header in pieces; MSG_WAITALL waits for the whole of it.
        if (::recv(client, header, sizeof header, MSG_WAITALL) == sizeof header) {
            const kv::platform::PortRequestHeader request = kv::platform::decodePortRequestHeader(header);
            code = request.code;
            // The device id: its length (big-endian, itself included), then the text.
            const size_t total = m_id.size() + 2;
            // The 33-character ID used below gives a total of 35, sent as the bytes 0x00 and 0x23.
            std::vector<uint8_t> id {static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total)};
            id.insert(id.end(), m_id.begin(), m_id.end());
            // The capacity from the request goes into the encoding, so the reply is made for the
            // room the caller has.
            const std::vector<uint8_t> reply = kv::platform::encodePortReply(true, id, request.capacity);
            ::send(client, reply.data(), reply.size(), 0);
        }
        ::close(client);
    }

    std::string m_id;
    int m_listen = -1;
    std::thread m_thread;
};

}  // namespace

TEST_F(PortIoTest, APortDriverIsAskedWithItsDeviceIdControl)
{
    const std::string id = "MFG:Korvane;MDL:KV QUILLMARK Q80;";
    // The socket sits where the query looks for LPT3, so the same call reaches a driver instead of
    // a file.
    PortDriverPeer driver(m_root.path() / "devices" / "LPT3", id);
    char reply[259] = {};
    DWORD returned = 0;
    ASSERT_TRUE(QueryPortDeviceId("LPT3:", IOCTL_PAR_QUERY_DEVICE_ID, reply, sizeof reply, &returned));
    // The two length bytes sent by the driver must be gone from the result.
    EXPECT_EQ(std::string(reply, returned), id);
    // The caller's code is not passed on: the query asks the driver with 0x182000, a code that
    // callers themselves are refused in the case above.
    EXPECT_EQ(driver.code, 0x182000u);
}
