/*
 * Checks how the Dot4 PML mechanism finds its device in the registry, talks PML through the
 * runtime, keeps traps apart from replies and stops once the channel is closed. A working channel
 * is set up in a fixed order: install copies two libraries into the driver folder, addInterface
 * registers a device path, a PrinterSimulator starts under that device's name, and then the
 * mechanism is constructed. The simulator's log shows what reached the device side. Closing is
 * driven by window messages, so the tests pump their own thread's queue.
 */
#include "toolbox/bus/status/CDot4PMLMechanism.h"

#include "platform/host/HostConfig.h"
#include "platform/registry/Registry.h"
#include "platform/setupapi/SetupApi.h"
#include "tests/support/TempStateRoot.h"
#include "tests/toolbox/bus/status/TestPeers.h"
#include "toolbox/bus/BusEnums.h"
#include "toolbox/bus/pml/CTrapNotifier.h"
#include "toolbox/bus/pml/PMLTypes.h"
#include "toolbox/bus/status/StatusMechanisms.h"

#include "platform/ui/WinUser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// addInterface builds its registry path from this one class, so the USB and the DOT4_ entries sit
// side by side and differ only in their values.
constexpr GUID kUsbPrintClass = {0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};

// Writes the three values of one interface entry: the base name and port number that together give
// a port name, and the device path a lookup returns. The ASSERT inside leaves only this helper, so
// after a failure the calling test runs on without the interface.
void addInterface(const char* subkey, const char* baseName, DWORD portNumber, const char* devicePath)
{
    std::string path = DeviceClassKey(kUsbPrintClass) + "\\" + subkey;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    // The length counts the terminating zero, which REG_SZ data is expected to include.
    RegSetValueExA(key, "Base Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(baseName),
        static_cast<DWORD>(std::strlen(baseName) + 1));
    RegSetValueExA(key, "Port Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&portNumber), 4);
    RegSetValueExA(key, "DevicePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(devicePath),
        static_cast<DWORD>(std::strlen(devicePath) + 1));
    RegCloseKey(key);
}

// The runtime and the device setup library installed in the driver folder.
void install()
{
    fs::path drivers = kv::platform::HostConfig::driverDirectory();
    fs::create_directories(drivers);
    // Overwriting lets the copy succeed when the libraries are already there; copy_file would
    // otherwise report an error.
    for (const char* library : {KVDOT4RT_PATH, SETUPAPI_PATH})
        fs::copy_file(library, drivers / fs::path(library).filename(), fs::copy_options::overwrite_existing);
}

// The value of a request the mechanism did, else empty.
std::optional<std::vector<uint8_t>> execute(CStatusMechanism& mechanism, uint8_t command,
    std::vector<uint8_t> identifier, std::vector<uint8_t> value, uint8_t type)
{
    kv::test::ObjectAnswer answer = kv::test::ExecuteObjectRequest(mechanism, command, identifier, value, type);
    // A request that was done but returned no bytes still gives an engaged optional, so testing
    // the optional asks about completion and not about content.
    if (!answer.done) return std::nullopt;
    return answer.value;
}

// Keeps trap values in order of arrival and drops the identifiers, so a test can compare the exact
// sequence.
class CTrapValues final : public CTrapNotifier {
public:
    int IsPML() const override { return 1; }
    int OnTrap(const uint8_t*, uint32_t, uint32_t value, uint32_t) override
    {
        values.push_back(value);
        return 1;
    }
    std::vector<uint32_t> values;
};

class CDot4PMLMechanismTest : public ::testing::Test {
protected:
    void SetUp() override { m_fixture = kv::test::WritePrinterFixture(m_root.path()); }

    // The printer fixture is written below this root. Simulators and mechanisms are locals of the
    // test bodies, so they are destroyed before it.
    kv::test::TempStateRoot m_root;
    fs::path m_fixture;
};

}  // namespace

// A port name is the base name followed by the number padded to three digits: "DOT4_" and 1 give
// DOT4_001, "USB" and 1 give USB001. Case is ignored, but the unpadded DOT4_1 matches nothing and
// yields an empty path. Both entries use port number 1, so the base name has to decide.
TEST_F(CDot4PMLMechanismTest, FindsTheDeviceByBaseNameAndPortNumber)
{
    install();
    addInterface("0000", "USB", 1, "\\\\.\\USB_PRINT_1");
    addInterface("0001", "DOT4_", 1, "\\\\.\\DOT4_001");
    EXPECT_EQ(FindDot4DevicePath("DOT4_001"), "\\\\.\\DOT4_001");
    EXPECT_EQ(FindDot4DevicePath("dot4_001"), "\\\\.\\DOT4_001");
    EXPECT_EQ(FindDot4DevicePath("DOT4_1"), "");
    EXPECT_EQ(FindDot4DevicePath("USB001"), "\\\\.\\USB_PRINT_1");
}

TEST_F(CDot4PMLMechanismTest, TalksPmlOverTheServiceChannel)
{
    install();
    addInterface("0000", "DOT4_", 1, "\\\\.\\DOT4_001");
    kv::test::PrinterSimulator printer(m_fixture, "DOT4_001");
    ASSERT_TRUE(printer.Running());
    std::unique_ptr<CStatusMechanism> made = CreateStatusMechanism(eStatus_Dot4PML, "DOT4_001", "", "", 0);
    ASSERT_NE(made, nullptr);
    // The cast is unchecked and relies on the factory making this class for eStatus_Dot4PML; the
    // window is reached through it further down.
    auto& mechanism = static_cast<CDot4PMLMechanism&>(*made);
    EXPECT_EQ(mechanism.GetState(), eBidi_Level_Full);
    EXPECT_EQ(mechanism.ResetIO(), 0);

    char id[256];
    uint32_t length = 0;
    ASSERT_EQ(mechanism.GetDeviceID(id, sizeof id, &length, nullptr), 1);
    // The length leaves out any terminating zero; counting one would make this comparison fail.
    EXPECT_EQ(std::string(id, length), "MFG:Korvane;MDL:Quillmark Q80;CMD:PJL,PML;");

    std::optional<std::vector<uint8_t>> value = execute(mechanism, ePMLCommand_Get, {1, 1, 3, 2}, {}, ePMLType_Text);
    ASSERT_TRUE(value);
    // Two symbol set bytes precede the text. The escape \x15 ends there only because Q is no hex
    // digit; a text starting with 0-9 or A-F would be swallowed into it.
    EXPECT_EQ(std::string(value->begin(), value->end()), "\x01\x15Quillmark Q80");
    ASSERT_TRUE(execute(mechanism, ePMLCommand_Set, {1, 1, 2, 6}, {5, 0, 0, 0}, ePMLType_Enumeration));
    // Enumerations are handed over as four bytes, lowest first, so 5 is written and read back as
    // 5, 0, 0, 0.
    EXPECT_EQ(execute(mechanism, ePMLCommand_Get, {1, 1, 2, 6}, {}, ePMLType_Enumeration),
        (std::vector<uint8_t> {5, 0, 0, 0}));

    // A waiting read with nothing to read gives up after ten tries.
    uint8_t buffer[64];
    auto start = std::chrono::steady_clock::now();
    // Running out of tries is no error: the read returns 1 and reports the empty result through
    // the length alone.
    EXPECT_EQ(mechanism.Read(buffer, sizeof buffer, &length, true), 1);
    EXPECT_EQ(length, 0u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));

    // Once the runtime reports the channel closed to the mechanism's window,
    // and the window's thread has dispatched it, nothing reaches the runtime.
    std::string before = printer.Received();
    ASSERT_NE(mechanism.NotificationWindow(), nullptr);
    // Posts by hand what the runtime sends on closing: message 0x501 with 261 in the low word of
    // lParam. Posting only queues it, so the mechanism learns of it in the dispatch loop below.
    ASSERT_TRUE(PostMessageA(mechanism.NotificationWindow(), 0x501, 0, 0x10000 | 261));
    MSG msg {};
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    uint32_t written = 9;
    EXPECT_EQ(mechanism.Write(buffer, 4, &written), 0);
    EXPECT_EQ(mechanism.Read(buffer, sizeof buffer, &length, false), 0);
    EXPECT_EQ(printer.Received(), before);
}

TEST_F(CDot4PMLMechanismTest, ATrapJustBeforeAReplyIsNotJoinedWithIt)
{
    // One read of the channel takes every byte that waits: the trap and the
    // reply behind it arrive in one buffer.
    install();
    addInterface("0000", "DOT4_", 1, "\\\\.\\DOT4_001");
    kv::test::PrinterSimulator printer(m_fixture, "DOT4_001");
    ASSERT_TRUE(printer.Running());
    CDot4PMLMechanism mechanism("DOT4_001");
    ASSERT_EQ(mechanism.GetState(), eBidi_Level_Full);
    CTrapValues notifier;
    ASSERT_TRUE(kv::test::ExecuteObjectRequest(
        mechanism, ePMLCommand_EnableTrap, {1, 4, 1, 5, 1, 1}, {}, ePMLType_Enumeration, &notifier)
                    .done);

    // The second round shows that the first left nothing behind in the channel. Both gets must
    // return the object's own 4, not the trap's 7 or 8.
    for (uint32_t value : {7u, 8u}) {
        ASSERT_TRUE(printer.Control("trap 1.4.1.5.1.1 " + std::to_string(value)));
        kv::test::ObjectAnswer answer = kv::test::ExecuteObjectRequest(
            mechanism, ePMLCommand_Get, {1, 1, 2, 6}, {}, ePMLType_Enumeration, &notifier);
        ASSERT_TRUE(answer.done);
        EXPECT_EQ(answer.value, (std::vector<uint8_t> {4, 0, 0, 0}));
    }
    EXPECT_EQ(notifier.values, (std::vector<uint32_t> {7, 8}));
    EXPECT_NE(printer.Received().find("write 87 00"), std::string::npos);
}

TEST_F(CDot4PMLMechanismTest, WithoutTheRuntimeOrTheDeviceThePortStaysClosed)
{
    addInterface("0000", "DOT4_", 1, "\\\\.\\DOT4_001");
    kv::test::PrinterSimulator printer(m_fixture, "DOT4_001");
    // The device is registered and its simulator runs, so the missing libraries are what keeps
    // this port closed. It must be constructed before install is called.
    CDot4PMLMechanism noRuntime("DOT4_001");
    EXPECT_EQ(noRuntime.GetState(), eBidi_Level_Unknown);
    char id[64];
    uint32_t length = 0;
    EXPECT_EQ(noRuntime.GetDeviceID(id, sizeof id, &length, nullptr), 0);

    install();
    // Now the libraries are in place, but only DOT4_001 is registered, so the lookup has nothing
    // for this name.
    CDot4PMLMechanism otherPort("DOT4_002");
    EXPECT_EQ(otherPort.GetState(), eBidi_Level_Unknown);
    uint8_t buffer[8] = {};
    EXPECT_EQ(otherPort.Write(buffer, sizeof buffer, &length), 0);
}

TEST_F(CDot4PMLMechanismTest, ADeviceThatGoesAwayClosesTheChannelThroughTheWindow)
{
    install();
    addInterface("0000", "DOT4_", 1, "\\\\.\\DOT4_001");
    // Held by pointer so that the printer can be destroyed in mid-test while the mechanism lives
    // on.
    auto printer = std::make_unique<kv::test::PrinterSimulator>(m_fixture, "DOT4_001");
    ASSERT_TRUE(printer->Running());
    CDot4PMLMechanism mechanism("DOT4_001");
    ASSERT_EQ(mechanism.GetState(), eBidi_Level_Full);
    printer.reset();
    uint8_t buffer[16];
    uint32_t length = 0;
    EXPECT_EQ(mechanism.Read(buffer, sizeof buffer, &length, false), 0);
    // The runtime told the window; the notification waits for its thread.
    MSG msg {};
    // The filter takes only message 0x501 for this window; it has to be in the queue already,
    // because PeekMessage does not wait.
    ASSERT_TRUE(PeekMessageA(&msg, mechanism.NotificationWindow(), 0x501, 0x501, PM_REMOVE));
    EXPECT_EQ(msg.lParam & 0xFFFF, 261);
    DispatchMessageA(&msg);
    EXPECT_EQ(mechanism.Write(buffer, 4, &length), 0);
}
