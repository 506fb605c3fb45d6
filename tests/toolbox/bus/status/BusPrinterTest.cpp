// The bus against simulated printers: connecting, the status queries with
// their record bytes, and traps delivered to windows and named events.
#include "platform/registry/Registry.h"
#include "platform/spooler/SpoolerControl.h"
#include "platform/spooler/Winspool.h"
#include "platform/threads/Sync.h"
#include "platform/ui/WinUser.h"
#include "tests/support/TempStateRoot.h"
#include "tests/toolbox/bus/status/TestPeers.h"
#include "toolbox/bus/Bus.h"
#include "toolbox/bus/BusEnums.h"
#include "toolbox/bus/EventType.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr const char* kRealName = "KV Quillmark Q30/Q80";
// 1030 is WM_USER + 6, in the range that Windows leaves to a window class for its own messages.
constexpr UINT kTrapMessage = 1030;

// Days from 1 January 1994 to the local date some days ahead, and that date.
struct AheadDate {
    // The form in which the fixture stores an expiry date; the bus has to turn it back into the
    // day, month and year below.
    uint32_t days;
    uint16_t day, month, year;
};

// Counts calendar days: the local date is treated as a plain date without a time of day, so time
// zones and clock changes cannot shift the difference. 1 January 1994 itself is day 0 and 1
// January 1995 is day 365.
AheadDate daysAhead(int ahead)
{
    using namespace std::chrono;
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0, hence the two corrections.
    sys_days today = year_month_day {year {local.tm_year + 1900}, month {static_cast<unsigned>(local.tm_mon + 1)},
        day {static_cast<unsigned>(local.tm_mday)}};
    sys_days target = today + days {ahead};
    year_month_day date {target};
    return {static_cast<uint32_t>((target - sys_days {year {1994} / January / 1}).count()),
        static_cast<uint16_t>(static_cast<unsigned>(date.day())),
        static_cast<uint16_t>(static_cast<unsigned>(date.month())),
        static_cast<uint16_t>(static_cast<int>(date.year()))};
}

// Golden result records written from the record layouts.
class Record {
public:
    // Starts from zeros, so a test states just the bytes that are set and thereby claims that the
    // others come back as 0.
    explicit Record(size_t size) : m_bytes(size, 0) { }
    Record& u8(size_t at, uint8_t v)
    {
        // The checked access throws on an offset beyond the record, so a wrong layout fails the
        // test instead of writing past the buffer. The other setters end up here as well.
        m_bytes.at(at) = v;
        return *this;
    }
    // Low byte first: the year 2004 is 0x07D4 and is stored as D4 07.
    Record& u16(size_t at, uint16_t v)
    {
        u8(at, static_cast<uint8_t>(v));
        return u8(at + 1, static_cast<uint8_t>(v >> 8));
    }
    // Two halves, low one first: 0x20000038 is stored as 38 00 00 20.
    Record& u32(size_t at, uint32_t v)
    {
        u16(at, static_cast<uint16_t>(v));
        return u16(at + 2, static_cast<uint16_t>(v >> 16));
    }
    // Writes no terminator, as the zero fill supplies it. Zeros inside the string are copied too,
    // because the loop goes by the string's size.
    Record& text(size_t at, const std::string& t)
    {
        for (size_t i = 0; i < t.size(); ++i)
            u8(at + i, static_cast<uint8_t>(t[i]));
        return *this;
    }
    const Bytes& bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
};

// Has nothing to do with traps: the tests take the messages from the queue themselves and do not
// dispatch them here.
LRESULT kvTrapWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The window class is registered once per process, by the initialiser of the static, because a
// second registration under the same name would fail; later tests reuse it. A failed registration
// yields null. The window has no visible style and serves just as a message target.
HWND makeTrapWindow()
{
    static bool registered = [] {
        WNDCLASSA wc {};
        wc.lpfnWndProc = kvTrapWindowProc;
        wc.lpszClassName = "KvBusTrapWindow";
        return RegisterClassA(&wc) != 0;
    }();
    if (!registered) return nullptr;
    return CreateWindowExA(0, "KvBusTrapWindow", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// EnableTrap takes the window as a 32-bit number. The upper half of a 64-bit handle is dropped,
// which Windows allows for because its window handles carry 32 significant bits.
uint32_t handleNumber(HWND window) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)); }

// The trap messages waiting for a window, with their wParams.
std::vector<WPARAM> takeTrapMessages(HWND window)
{
    std::vector<WPARAM> classes;
    MSG msg {};
    // Both ends of the filter are the trap message, so other messages stay in the queue. Taking
    // the messages out makes the next call report just what came since, and the length of the
    // result tells how often the window was told.
    while (PeekMessageA(&msg, window, kTrapMessage, kTrapMessage, PM_REMOVE))
        classes.push_back(msg.wParam);
    return classes;
}

PrinterPortInfo portEntry(const char* printer, const char* port)
{
    PrinterPortInfo p {};
    p.HeadTag = kPortInfoHeadTag;
    std::strcpy(p.FriendlyName, printer);
    std::strcpy(p.RealName, kRealName);
    std::strcpy(p.PortName, port);
    p.TailTag = kPortInfoTailTag;
    return p;
}

// Gives each test a fresh bus with the status system running and a printer fixture on disk, but no
// printer yet: a simulator starts when ConnectLpt1 is called or the test makes its own. Tests go
// from ticket to Connect to queries or traps, then Disconnect and ClearTicket.
class BusPrinterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Five days ahead is inside the ten days for which a supply is reported as expiring, and
        // leaves room should midnight pass during the test.
        m_near = daysAhead(5);
        m_fixture = kv::test::WriteQuillmarkFixture(
            m_root.path() / "printer", "MFG:Korvane;MDL:KV QUILLMARK Q30;CMD:PJL,PML;", m_near.days);
        bus = Bus::Instance();
        ASSERT_NE(bus, nullptr);
        ASSERT_EQ(bus->StartStatusSystem(), 1);
    }
    void TearDown() override
    {
        // The test framework calls TearDown even after a failed SetUp, so the pointer can be null
        // here.
        if (bus) bus->StopStatusSystem();
        Bus::DeleteInstance();
    }

    // A connected ticket for LPT1:, served by a simulator of the fixture.
    uint32_t ConnectLpt1(DiscoverInfo& info)
    {
        // The simulator must be up before Connect, which asks the printer for its device ID.
        // KVProtocol0 is the device behind LPT1:.
        m_printer = std::make_unique<kv::test::PrinterSimulator>(m_fixture, "KVProtocol0", 4, 2048);
        // 0 stands for failure and is not a valid ticket; callers assert on it before going on.
        if (!m_printer->Running()) return 0;
        PrinterPortInfo entry = portEntry("Quill", "LPT1:");
        uint32_t ticket = bus->GetTicket(&entry);
        if (bus->Connect(ticket, &info, "Quill", "LPT1:", kRealName) != CONNECT_OK) return 0;
        return ticket;
    }

    // Checks the buffer as well as the answer. A refused query must leave the fill pattern
    // untouched, and after a successful one a byte that the bus forgot to write shows as 0xEE
    // where the golden record has another value.
    std::optional<Bytes> Query(uint32_t ticket, uint16_t id, uint32_t size, uint32_t parameter = 0)
    {
        Bytes buffer(size, 0xEE);
        if (!bus->QueryPrinter(ticket, id, parameter, buffer.data(), size)) {
            EXPECT_EQ(buffer, Bytes(size, 0xEE)) << "a failed query " << id << " wrote into the buffer";
            return std::nullopt;
        }
        return buffer;
    }

    // Comes before the simulator in the class, so the directory is removed after the simulator has
    // ended.
    kv::test::TempStateRoot m_root;
    AheadDate m_near {};
    fs::path m_fixture;
    // Ends after TearDown has stopped the bus, since members are destroyed later than that.
    std::unique_ptr<kv::test::PrinterSimulator> m_printer;
    Bus* bus = nullptr;
};

}  // namespace

TEST_F(BusPrinterTest, ConnectsToAPrinterOnALocalPort)
{
    DiscoverInfo info {};
    uint32_t ticket = ConnectLpt1(info);
    ASSERT_NE(ticket, 0u);
    EXPECT_STREQ(info.FriendlyName, "Quill");
    EXPECT_STREQ(info.PortName, "LPT1:");
    EXPECT_STREQ(info.RealName, kRealName);
    // The model comes from the MDL part of the device ID, and the real name is the one found for
    // that model.
    EXPECT_STREQ(info.DetectedModel, "KV QUILLMARK Q30");
    EXPECT_STREQ(info.DetectedRealName, kRealName);
    EXPECT_STREQ(info.DetectedProtocol, "");
    EXPECT_EQ(info.PortType, ePort_LocalLPT);
    EXPECT_EQ(info.PrintServer, ePServer_None);
    EXPECT_EQ(info.IO_Bidi_Level, eBidi_Level_Full);
    EXPECT_EQ(info.StatusMechanism, eStatus_LocalPML);

    // Connecting again, even with other names, answers what was found.
    DiscoverInfo again {};
    EXPECT_EQ(bus->Connect(ticket, &again, "Other", "LPT2:", "KV Quillmark Q80 PS"), CONNECT_OK);
    // Compares the whole structure, which works because both were zeroed before Connect filled
    // them.
    EXPECT_EQ(std::memcmp(&again, &info, sizeof info), 0);
    EXPECT_EQ(bus->Disconnect(ticket), 1);
    // The ticket outlives the disconnection but answers no queries until it is connected again,
    // and it still has to be cleared.
    EXPECT_EQ(bus->QueryPrinter(ticket, 204, 0, &again, sizeof(EventRecord)), 0);
    EXPECT_EQ(bus->ClearTicket(ticket), 1);
}

TEST_F(BusPrinterTest, APrinterRestartedWhileATicketIsHeldAnswersTheNextQuery)
{
    DiscoverInfo info {};
    uint32_t ticket = ConnectLpt1(info);
    ASSERT_NE(ticket, 0u);
    // Makes the context open a connection, so that there is one to go stale.
    ASSERT_TRUE(Query(ticket, 110, 240));

    // Switched off and on again: the connection the context holds is dead,
    // and the next query opens a new one.
    m_printer.reset();
    // The old simulator is dropped first because plain assignment would build the new one while
    // the old one still held the device KVProtocol0.
    m_printer = std::make_unique<kv::test::PrinterSimulator>(m_fixture, "KVProtocol0", 4, 2048);
    ASSERT_TRUE(m_printer->Running());
    std::optional<Bytes> model = Query(ticket, 110, 240);
    ASSERT_TRUE(model);
    // The name starts at offset 40 and the zeros behind it end the string.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(model->data() + 40)), "Quillmark Q30");
    EXPECT_EQ(bus->Disconnect(ticket), 1);
    EXPECT_EQ(bus->ClearTicket(ticket), 1);
}

TEST_F(BusPrinterTest, ConnectionResultsFollowTheDeviceId)
{
    // The cases go from a full match to none: both MDL and MODEL name the model, a known model
    // other than the requested one still connects, an unknown one is reported without a real name,
    // and an ID without a model fails earlier, at discovery.
    const struct {
        const char* deviceId;
        const char* realName;
        uint32_t result;
        const char* model;
        const char* detectedRealName;
    } cases[] = {
        {"MFG:X;MDL:KV QUILLMARK Q30;CMD:PCL;", kRealName, CONNECT_OK, "KV QUILLMARK Q30", kRealName},
        {"MFG:X;MODEL:KV QUILLMARK Q30;CMD:PCL;", kRealName, CONNECT_OK, "KV QUILLMARK Q30", kRealName},
        {"MFG:X;MDL:KV QUILLMARK Q80;", kRealName, CONNECT_OK_DIFFERENT_MODEL, "KV QUILLMARK Q80",
            "KV Quillmark Q80 PCL 5C"},
        {"MFG:X;MDL:Model 9;CMD:PCL;", kRealName, CONNECT_FAIL_UNSUPPORTED_MODEL, "Model 9", ""},
        {"MFG:X;CMD:PCL;", kRealName, CONNECT_FAIL_DISCOVER_MODEL, "", ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deviceId);
        std::string device = "KVProtocol" + std::to_string(n);
        // The increment happens here, after the device name was made: the first case uses
        // KVProtocol0 with LPT1:, the second KVProtocol1 with LPT2:. A fresh port per case keeps
        // one case's findings from answering the next, since a context remembers what it detected.
        std::string port = "LPT" + std::to_string(++n) + ":";
        fs::path fixture = kv::test::WriteQuillmarkFixture(m_root.path() / device, c.deviceId, 1);
        kv::test::PrinterSimulator printer(fixture, device, 4, 2048);
        ASSERT_TRUE(printer.Running());
        PrinterPortInfo entry = portEntry("Quill", port.c_str());
        uint32_t ticket = bus->GetTicket(&entry);
        DiscoverInfo info {};
        EXPECT_EQ(bus->Connect(ticket, &info, "Quill", port.c_str(), c.realName), c.result);
        EXPECT_STREQ(info.DetectedModel, c.model);
        EXPECT_STREQ(info.DetectedRealName, c.detectedRealName);
        bus->Disconnect(ticket);
        bus->ClearTicket(ticket);
    }

    // No device ID is read on a serial port.
    PrinterPortInfo entry = portEntry("Quill", "COM1:");
    uint32_t ticket = bus->GetTicket(&entry);
    DiscoverInfo info {};
    EXPECT_EQ(bus->Connect(ticket, &info, "Quill", "COM1:", kRealName), CONNECT_FAIL_DISCOVER_MODEL);
    EXPECT_EQ(info.PortType, ePort_LocalCOM);
    // Without a place for the result the answer is the plain failure, not the discovery failure of
    // the call before.
    EXPECT_EQ(bus->Connect(ticket, nullptr, "Quill", "COM1:", kRealName), CONNECT_FAIL);
    // A printer shared by a machine that neither the host list nor the resolver knows is not reached.
    PrinterPortInfo shared = portEntry("Quill", "\\\\srv\\laser");
    std::strcpy(shared.RemoteHostName, "srv");
    std::strcpy(shared.RemoteSharedName, "laser");
    ticket = bus->GetTicket(&shared);
    EXPECT_EQ(bus->Connect(ticket, &info, "Quill", "\\\\srv\\laser", kRealName), CONNECT_FAIL_DISCOVER_MODEL);
    // The port's type and the remote host are filled in even though the connection fails.
    EXPECT_EQ(info.PortType, ePort_LShared);
    EXPECT_STREQ(info.RemoteHostName, "srv");
}

// Compares whole records byte by byte, so stray data in unused fields fails as well. The expected
// records are built first, then one table pairs each query id with its size and its record, or
// with nothing where the query must fail.
TEST_F(BusPrinterTest, EveryQueryAnswersItsRecord)
{
    DiscoverInfo info {};
    uint32_t ticket = ConnectLpt1(info);
    ASSERT_NE(ticket, 0u);

    // Must equal the device ID that SetUp writes into the fixture, for query 136 returns it whole.
    const std::string deviceId = "MFG:Korvane;MDL:KV QUILLMARK Q30;CMD:PJL,PML;";
    // Four supplies lie in parallel arrays: the expiry flags from offset 2 and the days, months
    // and years from 142, 150 and 158 in steps of 2, the texts from 14 in steps of 32. So the
    // fourth supply's flag is at 2 + 6 and its text at 14 + 96 = 110.
    Record supply(168);
    // Some texts hold a part number, a zero and the expiry in days since 1 January 1994: 4000 is
    // 14 December 2004, the 14, 12 and 2004 below. Supplies without a date, or with 0, leave
    // zeros. The literals are split because "\04000" would be read as an octal escape, and their
    // lengths are given because the string would otherwise end at the inner zero.
    supply
        .u16(2 + 6, 1)  // only the fourth supply expires within ten days
        .u8(10, 1)
        .u8(11, 2)
        .u8(12, 3)
        .u8(13, 1)
        .text(14,
            std::string("KV-15\0"
                        "4000",
                10))
        .text(46, "KV-23")
        .text(78,
            std::string("KV-78\0"
                        "0",
                7))
        .text(110, std::string("KV-25\0", 6) + std::to_string(m_near.days))
        .u16(142, 14)
        .u16(150, 12)
        .u16(158, 2004)
        .u16(142 + 6, m_near.day)
        .u16(150 + 6, m_near.month)
        .u16(158 + 6, m_near.year);
    // Query 109 gathers what 110, 111, 112 and 114 give singly. The word at offset 4 has one bit
    // for each value found: 2, 4, 1 and 16, together 23.
    Record hardware(240);
    hardware.u32(4, 1 | 2 | 4 | 16)
        .text(8, "SN12345")
        .text(40, "Quillmark Q30")
        .text(104, "FW 2.17")
        .text(172, "BOD-7");
    // Query 116 likewise gathers the fields that 117, 118, 119, 120, 122 and 133 return one at a
    // time.
    Record engine(200);
    engine.u32(4, 4711).u16(8, 1).u16(10, 1).text(12, "Ready").text(76, "report.doc").text(156, "unsupported");
    Record deviceRecord(262);
    // The text starts at offset 1 and its length is kept separately at 258.
    deviceRecord.text(1, deviceId).u16(258, static_cast<uint16_t>(deviceId.size()));
    // An empty event record is whatever InitEventRecord makes of it, so it is not assumed to be
    // all zeros.
    EventRecord empty {};
    InitEventRecord(&empty);
    Bytes emptyEvent(reinterpret_cast<uint8_t*>(&empty), reinterpret_cast<uint8_t*>(&empty) + sizeof empty);
    // The answer to query 205 for parameter 2, which comes back at offset 4.
    Record jam(296);
    jam.u8(0, 'a').u32(4, 2).u32(8, 160).u32(12, 3).u32(16, 0x20000038).u32(20, 1).u8(294, 'b');
    // This data depends on the machine the test runs on, so the expected bytes are taken from the
    // bus instead of being written out.
    Bytes machine(reinterpret_cast<const uint8_t*>(bus->GetMachineData()),
        reinterpret_cast<const uint8_t*>(bus->GetMachineData()) + sizeof(MachineData));

    // A record of zeros and a missing one are different results: the first is a query that
    // succeeds without a value, the second one that is refused.
    const struct {
        uint16_t id;
        uint32_t size;
        std::optional<Bytes> expected;  // none: the query fails
        uint32_t parameter = 0;
    } cases[] = {
        {101, 168, supply.bytes()},
        {102, 16, Record(16).u8(1, 80).u8(2, 60).u8(3, 40).u8(4, 20).u16(6 + 6, 1).bytes()},
        {103, 12, Record(12).u16(2, 1).u16(4, 2).u16(6, 3).u16(8, 4).bytes()},
        {104, 24, Record(24).u32(4, 12000).u32(8, 13000).u32(12, 14000).u32(16, 15000).bytes()},
        {105, 16, std::nullopt},  // no table has the legacy media rows
        {106, 16, Bytes(16, 0)},
        {107, 16, std::nullopt},
        {108, 16, std::nullopt},  // row 23 is only in MIB table 1
        {109, 240, hardware.bytes()},
        {110, 240, Record(240).u32(4, 2).text(40, "Quillmark Q30").bytes()},
        {111, 240, Record(240).u32(4, 4).text(104, "FW 2.17").bytes()},
        {112, 240, Record(240).u32(4, 1).text(8, "SN12345").bytes()},
        {113, 240, Bytes(240, 0)},  // row 3 is not in table 2048: the value stays 0
        {114, 240, Record(240).u32(4, 16).text(172, "BOD-7").bytes()},
        {115, 8, Record(8).u16(2, 900).bytes()},
        {116, 200, engine.bytes()},
        {117, 200, Record(200).u32(4, 4711).bytes()},
        {118, 200, Record(200).u16(8, 1).bytes()},
        {119, 200, Record(200).text(12, "Ready").bytes()},
        {120, 200, Record(200).text(76, "report.doc").bytes()},
        {121, 200, std::nullopt},
        {122, 200, Record(200).text(156, "unsupported").bytes()},
        {123, 32, Record(32).text(8, "unsupported").bytes()},
        {124, 32, Bytes(32, 0)},
        {125, 1024, std::nullopt},  // the NVRAM rows are only in table 256
        {126, 8, std::nullopt},
        {127, 16, Record(16).u32(8, 1 | 2).bytes()},
        {128, 16, std::nullopt},
        {129, 42, std::nullopt},  // no panel lines in table 2048
        {130, 8, std::nullopt},
        {131, 8, std::nullopt},
        {132, 32, Record(32).text(8, "unsupported").bytes()},
        {133, 200, Record(200).u16(10, 1).bytes()},
        {134, 8, std::nullopt},
        {135, 4, std::nullopt},
        {136, 262, deviceRecord.bytes()},
        {137, 8, Record(8).u16(2, 80).u16(4, 60).bytes()},
        {138, 514, Record(514).text(1, "\x01\x02\x03\x04").u8(257, 0xAA).u8(258, 0xBB).bytes()},
        {139, 18, Record(18).text(1, "BOD-7").bytes()},
        {140, 18, std::nullopt},
        {143, 24, Record(24).text(12, "TRI").bytes()},
        {144, 24, Record(24).u32(4, 1).bytes()},
        {145, 514, std::nullopt},
        {141, 24, std::nullopt},
        {142, 24, std::nullopt},
        {300, 24, std::nullopt},
        {202, 250, machine},
        {204, 296, emptyEvent},
        {205, 296, jam.bytes(), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        std::optional<Bytes> answer = Query(ticket, c.id, c.size, c.parameter);
        // Fatal, because the comparison below reads both sides and must not do so when just one of
        // them holds a record.
        ASSERT_EQ(answer.has_value(), c.expected.has_value());
        if (answer) {
            EXPECT_EQ(*answer, *c.expected);
        }
        // A buffer of any other size is refused before the printer is asked.
        EXPECT_FALSE(Query(ticket, c.id, c.size + 1).has_value());
        EXPECT_FALSE(Query(ticket, c.id, c.size - 1).has_value());
    }
    // The size is right here, so it is the null buffer that is refused.
    EXPECT_EQ(bus->QueryPrinter(ticket, 101, 0, nullptr, 168), 0);

    // Write id 600 sets the power mode object; others are refused.
    uint32_t mode = 2;
    EXPECT_EQ(bus->SetValue(ticket, 600, &mode, sizeof mode), 1);
    // The answer 1 tells what the bus thinks; the simulator's log shows that the write really
    // arrived at the printer.
    EXPECT_NE(m_printer->Received().find("write 04 00 04 01 01 05 02 04 01 02"), std::string::npos)
        << m_printer->Received();
    EXPECT_EQ(bus->SetValue(ticket, 601, &mode, sizeof mode), 0);
    EXPECT_EQ(bus->SetValue(ticket, 600, nullptr, 4), 0);
}

// Registers a window and a named event for the same class, then plays changes, a repeated poll, an
// unwatched object and the two removals. Traps are fetched by PollForTraps, so after each Control
// call the test polls before it looks at the window and the event.
TEST_F(BusPrinterTest, ATrapReachesAWindowAndANamedEventOncePerChange)
{
    DiscoverInfo info {};
    uint32_t ticket = ConnectLpt1(info);
    ASSERT_NE(ticket, 0u);
    HWND window = makeTrapWindow();
    ASSERT_NE(window, nullptr);
    // A registration names either a window with its message or an event. DisableTrap later needs
    // the same values to find it.
    ASSERT_EQ(bus->EnableTrap(ticket, handleNumber(window), kTrapMessage, nullptr, 1, nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(bus->EnableTrap(ticket, 0, 0, "KvBusTrapEvent", 1, nullptr, nullptr, nullptr), 1);
    HANDLE event = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, "KvBusTrapEvent");
    ASSERT_NE(event, nullptr);
    // Registering by itself announces nothing.
    EXPECT_TRUE(takeTrapMessages(window).empty());
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);

    auto currentEvent = [&] {
        EventRecord record {};
        EXPECT_EQ(bus->QueryPrinter(ticket, 204, 0, &record, sizeof record), 1);
        return record.EventType;
    };
    // Paper out: bit 0x20 of the tray bits adds EVENT_MEDIA_OUT.
    ASSERT_TRUE(m_printer->Control("trap 1.4.1.3.2.2 32"));
    EXPECT_EQ(bus->PollForTraps(ticket), 1);
    // Exactly one message, whose wParam is the class of the registration.
    EXPECT_EQ(takeTrapMessages(window), std::vector<WPARAM> {1});
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    // The first wait used up the signal, so a second one finds the event reset.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_EQ(currentEvent(), static_cast<uint32_t>(EVENT_MEDIA_OUT));
    // Starts at 9 so that the 0 expected below proves the value was written.
    uint32_t lastClass = 0, second = 9;
    EXPECT_EQ(bus->GetLastTrap(ticket, &lastClass, &second), 1);
    EXPECT_EQ(lastClass, 1u);
    EXPECT_EQ(second, 0u);

    // A poll with nothing new changes nothing.
    EXPECT_EQ(bus->PollForTraps(ticket), 1);
    EXPECT_TRUE(takeTrapMessages(window).empty());
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);

    // Cleared: the event goes.
    ASSERT_TRUE(m_printer->Control("trap 1.4.1.3.2.2 0"));
    EXPECT_EQ(bus->PollForTraps(ticket), 1);
    // Going back to paper in is a change too, and both listeners hear it.
    EXPECT_EQ(takeTrapMessages(window), std::vector<WPARAM> {1});
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(currentEvent(), static_cast<uint32_t>(EVENT_NO_EVENTS));

    // A trap of an object that is not watched changes nothing.
    ASSERT_TRUE(m_printer->Control("trap 1.1.3.2 5"));
    EXPECT_EQ(bus->PollForTraps(ticket), 1);
    EXPECT_TRUE(takeTrapMessages(window).empty());

    // The window's registration goes; the named event still hears.
    ASSERT_EQ(bus->DisableTrap(ticket, handleNumber(window), kTrapMessage, nullptr, 1, nullptr, nullptr, nullptr), 1);
    ASSERT_TRUE(m_printer->Control("trap 1.4.1.3.2.2 32"));
    EXPECT_EQ(bus->PollForTraps(ticket), 1);
    EXPECT_TRUE(takeTrapMessages(window).empty());
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);

    // The last class-1 registration stops the trap watching and clears the
    // persistent events, announcing it.
    ASSERT_EQ(bus->DisableTrap(ticket, 0, 0, "KvBusTrapEvent", 1, nullptr, nullptr, nullptr), 1);
    // The last trap said paper out, so this can be empty only because the removal cleared the
    // event.
    EXPECT_EQ(currentEvent(), static_cast<uint32_t>(EVENT_NO_EVENTS));
    // With no registration left to watch for, polling answers 0.
    EXPECT_EQ(bus->PollForTraps(ticket), 0);
    // The printer has been told as well: the write that ends the watching is in the simulator's
    // log.
    EXPECT_NE(m_printer->Received().find("write 06 00 06 01 04 01 03 02 02"), std::string::npos);
    CloseHandle(event);
    DestroyWindow(window);
    bus->Disconnect(ticket);
    bus->ClearTicket(ticket);
}

// Registrations belong to the ticket's context and not to the connection: they survive Disconnect
// and are set up again by the next Connect. The simulator runs throughout, so the test concerns
// the bus's bookkeeping and not a restarted printer.
TEST_F(BusPrinterTest, TrapRegistrationsKeptOverADisconnectionWatchTheNextConnection)
{
    DiscoverInfo info {};
    uint32_t ticket = ConnectLpt1(info);
    ASSERT_NE(ticket, 0u);
    ASSERT_EQ(bus->EnableTrap(ticket, 0, 0, "KvBusTrapKept", 1, nullptr, nullptr, nullptr), 1);
    HANDLE event = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, "KvBusTrapKept");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(bus->Disconnect(ticket), 1);
    // Nothing is registered again after this, so the signal below must come from the registration
    // made before.
    ASSERT_EQ(bus->Connect(ticket, &info, "Quill", "LPT1:", kRealName), static_cast<uint32_t>(CONNECT_OK));

    // The registration made before still hears the printer's traps.
    ASSERT_TRUE(m_printer->Control("trap 1.4.1.3.2.2 32"));
    EXPECT_EQ(bus->PollForTraps(ticket), 1);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);

    // A second registration that comes and goes leaves the first one watching.
    ASSERT_EQ(bus->EnableTrap(ticket, 0, 0, "KvBusTrapBrief", 1, nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(bus->DisableTrap(ticket, 0, 0, "KvBusTrapBrief", 1, nullptr, nullptr, nullptr), 1);
    EventRecord current {};
    ASSERT_EQ(bus->QueryPrinter(ticket, 204, 0, &current, sizeof current), 1);
    // The paper is still out: removing a registration clears the events only when it was the last
    // of its class.
    EXPECT_EQ(current.EventType, static_cast<uint32_t>(EVENT_MEDIA_OUT));
    ASSERT_TRUE(m_printer->Control("trap 1.4.1.3.2.2 0"));
    EXPECT_EQ(bus->PollForTraps(ticket), 1);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);

    // Now the last one goes, and the poll that follows answers 0.
    ASSERT_EQ(bus->DisableTrap(ticket, 0, 0, "KvBusTrapKept", 1, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(bus->PollForTraps(ticket), 0);
    CloseHandle(event);
    bus->Disconnect(ticket);
    bus->ClearTicket(ticket);
}

// Covers the refusals first, then which events reach which class. One window holds registrations
// for two classes, and the wParam of a message tells which of them was heard.
TEST_F(BusPrinterTest, TrapRegistrationsNeedAConnectedTicketAndAUsableClass)
{
    PrinterPortInfo entry = portEntry("Quill", "LPT1:");
    uint32_t unconnected = bus->GetTicket(&entry);
    // The ticket exists but was not connected, and that is enough for a refusal.
    EXPECT_EQ(bus->EnableTrap(unconnected, 5, kTrapMessage, nullptr, 1, nullptr, nullptr, nullptr), 0);
    bus->ClearTicket(unconnected);

    DiscoverInfo info {};
    uint32_t ticket = ConnectLpt1(info);
    ASSERT_NE(ticket, 0u);
    HWND window = makeTrapWindow();
    EXPECT_EQ(bus->EnableTrap(ticket, handleNumber(window), kTrapMessage, nullptr, 0x20, nullptr, nullptr, nullptr), 0);
    // Class 0x40 is accepted but never hears class 1 or 1024.
    EXPECT_EQ(bus->EnableTrap(ticket, handleNumber(window), kTrapMessage, nullptr, 0x40, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(bus->EnableTrap(ticket, 0, 0, "KvBusTrapHeld", 1, nullptr, nullptr, nullptr), 1);
    // A jam is a class-1 event. The window is registered just for class 0x40 at this point, so its
    // queue must stay empty.
    EXPECT_EQ(bus->AddEvent(ticket, EVENT_MEDIA_JAM, nullptr, 0), 1);
    EXPECT_TRUE(takeTrapMessages(window).empty());
    // A registration with another machine but no share is local.
    EXPECT_EQ(
        bus->EnableTrap(ticket, handleNumber(window), kTrapMessage, nullptr, 1024, "OTHERPC", "ncacn_ip_tcp", ""), 1);
    EventRecord transient {};
    // The record has to be initialised before SetEventInfo fills in its event, since the whole of
    // it is handed to the bus.
    InitEventRecord(&transient);
    SetEventInfo(transient, EventInfo {EVENT_PAGE_EJECT, 10, 0, 0, 0});
    EXPECT_EQ(bus->AddEvent(ticket, EVENT_PAGE_EJECT, &transient, sizeof transient), 1);
    // One message, from the class-1024 registration; the one for class 0x40 on the same window
    // stays silent.
    EXPECT_EQ(takeTrapMessages(window), std::vector<WPARAM> {1024});
    DestroyWindow(window);
    bus->ClearTicket(ticket);
}

// The same queries as on a local port, answered over SNMP. The port exists as a registry key of
// the port monitor and as a spooler port, and both must be in place before Connect, which finds
// the printer's address through them.
TEST_F(BusPrinterTest, ANetworkPrinterAnswersThroughTheAgent)
{
    fs::path fixture =
        kv::test::WriteQuillmarkFixture(m_root.path() / "agentfixture", "MFG:Korvane;MDL:KV QUILLMARK Q30;", 1);
    kv::test::SnmpAgent agent(m_root.path() / "agent", "marble.2", fixture);
    ASSERT_EQ(agent.Error(), "");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                  "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\KV Standard TCP/IP Port\\Ports\\IP_127.0.0.1",
                  0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const char address[] = "127.0.0.1";
    DWORD portNumber = 9101;
    RegSetValueExA(key, "HostName", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
    // The size counts the terminating zero, 10 bytes for this address. The host name is left
    // empty, so the address is what identifies the printer.
    RegSetValueExA(key, "IPAddress", 0, REG_SZ, reinterpret_cast<const BYTE*>(address), sizeof address);
    RegSetValueExA(key, "PortNumber", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&portNumber), 4);
    RegCloseKey(key);
    kv::platform::SpoolerControl::putPort(
        {u"IP_127.0.0.1", u"KV Standard TCP/IP Port", u"KV Standard TCP/IP Port", PORT_TYPE_WRITE});

    PrinterPortInfo entry = portEntry("Quill Net", "IP_127.0.0.1");
    uint32_t ticket = bus->GetTicket(&entry);
    DiscoverInfo info {};
    ASSERT_EQ(bus->Connect(ticket, &info, "Quill Net", "IP_127.0.0.1", kRealName), CONNECT_OK);
    EXPECT_EQ(info.PortType, ePort_SNMP);
    // The address from the registry, not the name of the port.
    EXPECT_STREQ(info.SNMPPortName, "127.0.0.1");
    EXPECT_STREQ(info.SNMPCommunityName, "marble.2");
    EXPECT_EQ(info.SNMPAddressType, eSnmpAddr_TcpIp);
    EXPECT_EQ(info.PrintServer, ePServer_KVLinkwarde);
    EXPECT_EQ(info.IO_Bidi_Level, eBidi_Level_Full);
    EXPECT_EQ(info.StatusMechanism, eStatus_NetworkPML);

    std::optional<Bytes> model = Query(ticket, 110, 240);
    ASSERT_TRUE(model.has_value());
    // The record equals the one that the local printer gives for query 110: the way to the printer
    // does not show in the answer.
    EXPECT_EQ(*model, Record(240).u32(4, 2).text(40, "Quillmark Q30").bytes());
    std::optional<Bytes> pages = Query(ticket, 117, 200);
    ASSERT_TRUE(pages.has_value());
    EXPECT_EQ(*pages, Record(200).u32(4, 4711).bytes());
    // SNMP printers are polled, not trapped.
    EXPECT_EQ(bus->EnableTrap(ticket, 0, 0, "KvBusNetEvent", 1, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(bus->PollForTraps(ticket), 1);
    // The fixture's supplies are unchanged (its change set holds 15): the
    // registration used to map the zero of a value never read, two or more
    // changed supplies, to event 115, the paper trough out of line.
    EventRecord current {};
    EXPECT_EQ(bus->QueryPrinter(ticket, 204, 0, &current, sizeof current), 1);
    EXPECT_EQ(current.EventType, static_cast<uint32_t>(EVENT_NO_EVENTS));
    bus->Disconnect(ticket);
    bus->ClearTicket(ticket);
}

// The printer keeps one bit per supply, set while the supply is unchanged, so 15 means that none
// of the four has changed. The registration comes first, since without it the bus would not watch
// the object.
TEST_F(BusPrinterTest, ChangedSuppliesRaiseTheirEventsAndAreAcknowledged)
{
    DiscoverInfo info {};
    uint32_t ticket = ConnectLpt1(info);
    ASSERT_NE(ticket, 0u);
    ASSERT_EQ(bus->EnableTrap(ticket, 0, 0, "KvBusSupplyEvent", 1, nullptr, nullptr, nullptr), 1);
    auto currentEvent = [&] {
        EventRecord record {};
        EXPECT_EQ(bus->QueryPrinter(ticket, 204, 0, &record, sizeof record), 1);
        return record.EventType;
    };
    // Supply 0 changed (bit 0 clear); its source 1 is neither 2 nor 3: a new
    // maker's supply. The change is acknowledged by writing 15 back.
    ASSERT_TRUE(m_printer->Control("trap 1.4.1.5.1.8 14"));
    EXPECT_EQ(bus->PollForTraps(ticket), 1);
    EXPECT_EQ(currentEvent(), static_cast<uint32_t>(EVENT_AGENT_SUPPLY1_NEW_KV));
    // The written value ends in 0F, the 15 that marks the four supplies as unchanged again.
    EXPECT_NE(m_printer->Received().find("write 04 00 06 01 04 01 05 01 08 20 01 0F"), std::string::npos);
    // Two changed supplies: event 115 for new supplies in general, and the
    // supplies' own events go.
    ASSERT_TRUE(m_printer->Control("trap 1.4.1.5.1.8 12"));
    EXPECT_EQ(bus->PollForTraps(ticket), 1);
    EXPECT_EQ(currentEvent(), 115u);
    // Event 115 is taken away by hand here. That no event remains afterwards shows that the first
    // supply's own event was really removed and not just hidden behind 115.
    EXPECT_EQ(bus->DeleteEvent(ticket, 115), 1);
    EXPECT_EQ(currentEvent(), static_cast<uint32_t>(EVENT_NO_EVENTS));
    ASSERT_EQ(bus->DisableTrap(ticket, 0, 0, "KvBusSupplyEvent", 1, nullptr, nullptr, nullptr), 1);
    bus->Disconnect(ticket);
    bus->ClearTicket(ticket);
}
