/*
 * Checks the installer helper's monitor, port and printer-detection calls against a spooler state
 * prepared by the shared fixture. The port calls are compared with the list of a new machine, once
 * fetched by index and once as a single joined text. Fetching by index is a protocol with memory:
 * one call takes the list, later calls read from it and a last one releases it, so a test has to
 * release before it can list afresh. Detection works on files that play the part of devices.
 */
#include "setup/KVSetup.h"

#include "tests/setup/SetupTestSupport.h"
#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace kv::test {
namespace {

// The order counts: the ports are compared by index below, and the joined list expects the same
// sequence.
const std::vector<std::string> kFreshPorts = {"LPT1:", "LPT2:", "LPT3:", "COM1:", "COM2:", "COM3:", "COM4:", "FILE:"};

class PortFunctionsTest : public SpoolerTest {
protected:
    // A printer on a local port: its device answers the device-ID query.
    void attachPrinter(const std::string& device, const std::string& deviceId)
    {
        // The device file carries the port's name without the colon, LPT2 for "LPT2:", and its
        // content is the device ID the query returns.
        std::filesystem::create_directories(m_root.path() / "devices");
        writeFileBytes(m_root.path() / "devices" / device, deviceId);
    }
};

TEST_F(PortFunctionsTest, MonitorsAreAddedOnceAndDeleted)
{
    // Adding a monitor that is there already, in whatever case, counts as success, while another
    // environment or a missing argument does not.
    const struct {
        const char* library;
        const char* name;
        const char* environment;
        int32_t result;
    } adds[] = {
        {"kvlangmon.dll", "KV Language Monitor", nullptr, 1},
        {"kvlangmon.dll", "KV Language Monitor", nullptr, 1},  // installed already
        {"kvlangmon.dll", "kv language monitor", "Windows NT x86", 1},
        {"kvlangmon.dll", "KV Other Monitor", "Windows 3.1", 0},
        {"kvlangmon.dll", nullptr, nullptr, 0},
        {nullptr, "KV Other Monitor", nullptr, 0},
    };
    for (const auto& a : adds) {
        SCOPED_TRACE(a.name ? a.name : "(null)");
        EXPECT_EQ(KVAddMonitor(a.library, a.name, a.environment), a.result);
    }
    EXPECT_TRUE(SpoolerControl::state().findMonitor(u"KV Language Monitor"));
    EXPECT_EQ(KVDeleteMonitor("KV Language Monitor"), 1);
    // The failure of this second deletion shows that the repeated adds above made one monitor, not
    // several.
    EXPECT_EQ(KVDeleteMonitor("KV Language Monitor"), 0);
    EXPECT_EQ(KVDeleteMonitor("Local Port"), 0);  // its ports use it
    EXPECT_EQ(KVDeleteMonitor(nullptr), 0);
}

TEST_F(PortFunctionsTest, PortsAreServedOneByOneFromTheKeptList)
{
    uint32_t count = 0;
    char port[MAX_PATH] = {};
    // The index 0xFFFFFFFF takes the list and answers the number of ports instead of a name.
    ASSERT_EQ(KVGetPort(port, sizeof port, 0xFFFFFFFF, &count), 1);
    ASSERT_EQ(count, kFreshPorts.size());
    // Ports added meanwhile do not change the kept list.
    SpoolerControl::putPort({u"USB001", u"Local Port", u"Local Port", PORT_TYPE_WRITE});
    // Starts at a value no list here has, so the 0 must have been written by the call.
    uint32_t again = 99;
    ASSERT_EQ(KVGetPort(port, sizeof port, 0xFFFFFFFF, &again), 1);
    EXPECT_EQ(again, 0u);  // listed already
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT_EQ(KVGetPort(port, sizeof port, i, &count), 1);
        EXPECT_EQ(port, kFreshPorts[i]);
    }
    // A name that does not fit, or an index past the list, is a failure.
    EXPECT_EQ(KVGetPort(port, 5, 0, &count), 0);
    // With 8 ports the index is 9 and the count passed is 13. The refusal must therefore come from
    // the kept list, not from the caller's number; an index of exactly 8 would mean release.
    uint32_t tooMany = count + 5;
    EXPECT_EQ(KVGetPort(port, sizeof port, count + 1, &tooMany), 0);

    ASSERT_EQ(KVGetPort(port, sizeof port, count, &count), 1);  // releases the list
    ASSERT_EQ(KVGetPort(port, sizeof port, 0xFFFFFFFF, &count), 1);
    EXPECT_EQ(count, kFreshPorts.size() + 1);
    // Releases the second list as well, so that none stays kept for a later test.
    ASSERT_EQ(KVGetPort(port, sizeof port, count, &count), 1);
    EXPECT_EQ(KVGetPort(port, sizeof port, 0, nullptr), 0);
}

TEST_F(PortFunctionsTest, PortNamesAreListedWithACommaAfterEach)
{
    char buffer[128];
    // The old text has 83 characters, 84 bytes with its terminator. The new list takes 8 times 6,
    // that is 48, so the bytes from 48 up to 84 must all be zero.
    std::strcpy(buffer, "old text that is longer than the new list would be, so it must be cleared first....");
    ASSERT_EQ(KVEnumPorts(buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "LPT1:,LPT2:,LPT3:,COM1:,COM2:,COM3:,COM4:,FILE:,");
    EXPECT_EQ(std::string(buffer + std::strlen(buffer), buffer + 84), std::string(84 - std::strlen(buffer), '\0'));

    // A list that does not fit leaves the buffer as it was.
    char small[20] = "keep";
    EXPECT_EQ(KVEnumPorts(small, sizeof small), 0);
    EXPECT_STREQ(small, "keep");
    EXPECT_EQ(KVEnumPorts(nullptr, 100), 0);
}

TEST_F(PortFunctionsTest, APrinterIsDetectedByTheModelInItsDeviceId)
{
    attachPrinter("LPT1", "MFG:Other;MDL:Other Printer;");
    attachPrinter("LPT2", "MFG:Korvane;CMD:PCL3,PJL;MDL:KV Quillmark Q30;CLS:PRINTER;");
    // Its last part equals the name of a device that answers, yet the port reported must remain
    // the local "LPT2:".
    SpoolerControl::putPort({u"\\\\server\\LPT2", u"Local Port", u"Local Port", PORT_TYPE_WRITE});
    const struct {
        const char* model;
        int32_t alternate;
        int32_t result;
        const char* port;
    } cases[] = {
        {"KV Quillmark Q30", 0, 0, "LPT2:"},
        {"kv quillmark q30", 1, 0, "LPT2:"},
        {"Other Printer", 0, 0, "LPT1:"},
        {"KV Quillmark Q80", 0, -1, ""},
        {nullptr, 0, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model ? c.model : "(null)");
        char port[MAX_PATH] = {};
        EXPECT_EQ(DetectPrinterExistence(port, sizeof port, c.model, c.alternate), c.result);
        EXPECT_STREQ(port, c.port);
    }
    // Found, but with nowhere to put the port name, or too little room: not reported.
    EXPECT_EQ(DetectPrinterExistence(nullptr, 0, "KV Quillmark Q30", 0), -1);
    // "LPT2:" has five characters and needs a sixth byte for its terminator.
    char port[5] = {};
    EXPECT_EQ(DetectPrinterExistence(port, sizeof port, "KV Quillmark Q30", 0), -1);
    EXPECT_STREQ(port, "");
}

}  // namespace
}  // namespace kv::test
