#include "platform/ports/PortIo.h"

#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

class PortIoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_root.path() / "devices");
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
            DWORD returned = 99;
            ASSERT_TRUE(QueryPortDeviceId(port, code, reply, sizeof reply, &returned));
            EXPECT_EQ(std::string(reply, returned), kId);
        }
    }
    // A short buffer takes the start of the reply.
    char reply[8];
    DWORD returned = 0;
    ASSERT_TRUE(QueryPortDeviceId("LPT1:", IOCTL_PAR_QUERY_DEVICE_ID, reply, sizeof reply, &returned));
    EXPECT_EQ(std::string(reply, returned), "MFG:Korv");
}

TEST_F(PortIoTest, PortsWithoutADeviceAndOtherQueriesFail)
{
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
        DWORD returned = 7;
        SetLastError(0);
        EXPECT_FALSE(QueryPortDeviceId(c.port, c.code, reply, sizeof reply, &returned));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
        EXPECT_EQ(returned, 0u);
    }
    DWORD returned = 0;
    EXPECT_FALSE(QueryPortDeviceId(nullptr, IOCTL_PAR_QUERY_DEVICE_ID, nullptr, 0, &returned));
    EXPECT_FALSE(QueryPortDeviceId("LPT1:", IOCTL_PAR_QUERY_DEVICE_ID, nullptr, 4, &returned));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
