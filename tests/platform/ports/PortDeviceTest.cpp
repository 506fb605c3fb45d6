#include "platform/ports/PortDevice.h"

#include "platform/files/FileHandles.h"
#include "platform/files/PathMapping.h"
#include "platform/win/Handles.h"
#include "tests/support/FakePortDriver.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using kv::test::FakePortDriver;

// Every port-device call gets PORT_TIMEOUT_MS (200 ms here) for the whole exchange.
class PortDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("KV_HOST_PORT_TIMEOUT_MS", "200", 1); }
    void TearDown() override { ::unsetenv("KV_HOST_PORT_TIMEOUT_MS"); }

    static HANDLE Open()
    {
        std::optional<std::filesystem::path> path = kv::platform::hostPathOf("\\\\.\\FAKE0");
        return path ? kv::platform::openPortDevice(*path) : INVALID_HANDLE_VALUE;
    }

    // One read on the handle: what it brought, or nothing when it failed.
    static std::optional<Bytes> ReadOnce(HANDLE device)
    {
        Bytes buffer(64);
        DWORD read = 0;
        BOOL ok = FALSE;
        if (!kv::platform::portDeviceRead(device, buffer.data(), static_cast<DWORD>(buffer.size()), &read, &ok) || !ok)
            return std::nullopt;
        buffer.resize(read);
        return buffer;
    }

    kv::test::TempStateRoot m_root;
};

}  // namespace

TEST_F(PortDeviceTest, AReplyPacedByteByByteMustBeCompleteByTheCallsDeadline)
{
    // Each byte comes well within the time-out; a time-out per byte received
    // would wait for a whole reply however slow.
    const struct {
        const char* name;
        FakePortDriver::Reply reply;
        std::optional<Bytes> read;
    } cases[] = {
        {"complete in 40 ms", {true, Bytes {1, 2, 3}, 0ms, 5ms}, Bytes {1, 2, 3}},
        {"complete in 750 ms", {true, Bytes(20, 0x41), 0ms, 30ms}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePortDriver driver("FAKE0", [&](const FakePortDriver::Request&) { return c.reply; });
        ASSERT_TRUE(driver.Running());
        HANDLE device = Open();
        ASSERT_NE(device, INVALID_HANDLE_VALUE);
        EXPECT_EQ(ReadOnce(device), c.read);
        CloseHandle(device);
    }
}

TEST_F(PortDeviceTest, ALateReplyNeverAnswersTheNextCall)
{
    // The first read is answered after the deadline; later ones at once, each
    // with its own number.
    std::atomic<uint8_t> served {0};
    FakePortDriver driver("FAKE0", [&](const FakePortDriver::Request&) {
        const uint8_t number = ++served;
        return FakePortDriver::Reply {true, Bytes {number}, number == 1 ? 400ms : 0ms, 0ms};
    });
    ASSERT_TRUE(driver.Running());
    HANDLE device = Open();
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadOnce(device), std::nullopt);
    // The connection is out of step: the handle fails rather than hand the
    // first reply to the second call.
    EXPECT_EQ(ReadOnce(device), std::nullopt);
    EXPECT_EQ(served.load(), 1);
    CloseHandle(device);
    ASSERT_TRUE(driver.AwaitReplies(1));

    // The device opened again answers in step.
    device = Open();
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadOnce(device), Bytes {2});
    EXPECT_EQ(ReadOnce(device), Bytes {3});
    CloseHandle(device);
}
