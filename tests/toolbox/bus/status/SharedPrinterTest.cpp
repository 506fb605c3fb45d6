// A printer shared by another machine, watched through that machine's bus.
// One bus plays both machines: its inter-bus server listens on 127.0.0.2,
// which the host list calls BETA (this machine's own name), and the printer
// on LPT1: is shared as "laser"; the port \\BETA\laser reaches it over RPC,
// as a watching machine's bus would, and event changes come back the same way.
#include "platform/bytes/ByteWriter.h"
#include "platform/kvcommon/PerCIS.h"
#include "platform/rpc/Rpc.h"
#include "platform/ui/WinUser.h"
#include "tests/support/TempStateRoot.h"
#include "tests/toolbox/bus/status/TestPeers.h"
#include "toolbox/bus/Bus.h"
#include "toolbox/bus/BusEnums.h"
#include "toolbox/bus/EventType.h"
#include "toolbox/bus/RemoteBusServer.h"
#include "toolbox/bus/pml/RemoteBusRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kSharedRealName = "KV Quillmark Q30/Q80";
constexpr UINT kSharedTrapMessage = 1031;
constexpr auto kTrapDeadline = std::chrono::seconds(5);

// Builds the port entry that both sides share. The rest stays zero, including the share and remote
// names, which the caller fills in for its side; the two tags mark the ends of the structure.
PrinterPortInfo sharedPortEntry(const char* port)
{
    PrinterPortInfo p {};
    p.HeadTag = kPortInfoHeadTag;
    std::strcpy(p.FriendlyName, "Quill");
    std::strcpy(p.RealName, kSharedRealName);
    std::strcpy(p.PortName, port);
    p.TailTag = kPortInfoTailTag;
    return p;
}

LRESULT sharedTrapWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The class is registered once per process because the static is initialised on the first call
// only; registering the same name again would fail. Returns null if the class or the window can't
// be made.
HWND makeSharedTrapWindow()
{
    static bool registered = [] {
        WNDCLASSA wc {};
        wc.lpfnWndProc = sharedTrapWindowProc;
        wc.lpszClassName = "KvSharedTrapWindow";
        return RegisterClassA(&wc) != 0;
    }();
    if (!registered) return nullptr;
    return CreateWindowExA(0, "KvSharedTrapWindow", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// Waits (within the deadline) for a trap message to the window.
bool trapArrives(HWND window)
{
    const auto deadline = std::chrono::steady_clock::now() + kTrapDeadline;
    MSG msg {};
    while (std::chrono::steady_clock::now() < deadline) {
        // The filter lets only the trap message through. Removing it from the queue matters
        // because a second wait would otherwise succeed on the message of the first event.
        if (PeekMessageA(&msg, window, kSharedTrapMessage, kSharedTrapMessage, PM_REMOVE)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Fills a fixed-size name field. Unused bytes are zero, but a name as long as the field leaves no
// terminating zero, and a longer one is cut; one case below depends on a full field.
template <size_t N>
void putName(std::array<char, N>& field, const std::string& name)
{
    field.fill(0);
    std::memcpy(field.data(), name.data(), std::min(name.size(), N));
}

// A query record as another machine's bus sends it.
std::unique_ptr<RemoteBusRecord> queryRecord(uint32_t id, uint32_t resultSize, const std::string& share)
{
    RemoteQueryData query;
    query.queryId = id;
    query.resultSize = resultSize;
    putName(query.shareName, share);
    std::vector<uint8_t> bytes;
    kv::platform::ByteWriter writer(bytes);
    // The query is serialised first and then copied into the record's fixed data array, so
    // dataSize must be set to tell how much of that array counts.
    PutRemoteQueryData(query, writer);
    auto record = std::make_unique<RemoteBusRecord>();
    record->kind = eRemoteBus_Query;
    std::copy(bytes.begin(), bytes.end(), record->data.begin());
    record->dataSize = static_cast<uint32_t>(bytes.size());
    return record;
}

class SharedPrinterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("KV_HOST_COMPUTERNAME", "BETA", 1);
        ::setenv("KV_HOST_HOSTS", "BETA=127.0.0.2,GAMMA=127.0.0.3", 1);
        m_fixture = kv::test::WriteQuillmarkFixture(
            m_root.path() / "printer", "MFG:Korvane;MDL:KV QUILLMARK Q30;CMD:PJL,PML;", 1);
        bus = Bus::Instance();
        ASSERT_NE(bus, nullptr);
        LONG error = 0;
        PerToolbox store(&error);
        ASSERT_EQ(error, ERROR_SUCCESS);
        // The address and port must be stored before the status system starts, because the
        // inter-bus server takes them at its start; the last check confirms the address in use.
        ASSERT_TRUE(store.StoreStr("itb_address", "127.0.0.2"));
        ASSERT_EQ(bus->INIWriteInt("itb_port", 0), 1);  // a free port
        ASSERT_EQ(bus->StartStatusSystem(), 1);
        ASSERT_EQ(kv::rpc::listeningAddress(), "127.0.0.2");
    }
    // gtest also calls this after a failed SetUp, hence the null check. The bus is a single shared
    // instance, so it is stopped and then deleted to keep its state from reaching the next test.
    void TearDown() override
    {
        if (bus) bus->StopStatusSystem();
        Bus::DeleteInstance();
        ::unsetenv("KV_HOST_COMPUTERNAME");
        ::unsetenv("KV_HOST_HOSTS");
    }

    // The sharing side: LPT1:, shared as "laser", connected.
    uint32_t ShareLpt1()
    {
        // The simulator has to be running before Connect, which looks for the printer at once. Its
        // device name is the one LPT1: maps to. A failure here or in Connect gives ticket 0, which
        // the tests assert against.
        m_printer = std::make_unique<kv::test::PrinterSimulator>(m_fixture, "KVProtocol0", 4, 2048);
        if (!m_printer->Running()) return 0;
        PrinterPortInfo entry = sharedPortEntry("LPT1:");
        entry.Shared = 1;
        std::strcpy(entry.ShareName, "laser");
        uint32_t ticket = bus->GetTicket(&entry);
        DiscoverInfo info {};
        if (bus->Connect(ticket, &info, "Quill", "LPT1:", kSharedRealName) != CONNECT_OK) return 0;
        return ticket;
    }

    // Declared first so that it is destroyed last, after the printer simulator whose fixture lies
    // under this root.
    kv::test::TempStateRoot m_root;
    std::filesystem::path m_fixture;
    std::unique_ptr<kv::test::PrinterSimulator> m_printer;
    Bus* bus = nullptr;
};

}  // namespace

// Follows one share from both ends: a local ticket owns the printer, and a remote ticket reaches
// the same printer through the server. Queries on the two must agree, and a change polled on the
// local ticket must reach the window registered on the remote one.
TEST_F(SharedPrinterTest, ThePortOfTheShareConnectsQueriesAndReceivesTheEventChanges)
{
    uint32_t local = ShareLpt1();
    ASSERT_NE(local, 0u);

    PrinterPortInfo entry = sharedPortEntry("\\\\BETA\\laser");
    // The host and share names are given separately as well as inside the port name.
    std::strcpy(entry.RemoteHostName, "BETA");
    std::strcpy(entry.RemoteSharedName, "laser");
    uint32_t remote = bus->GetTicket(&entry);
    ASSERT_NE(remote, 0u);
    DiscoverInfo info {};
    ASSERT_EQ(bus->Connect(remote, &info, "Quill", "\\\\BETA\\laser", kSharedRealName), CONNECT_OK);
    // The protocol and mechanism show that the connection went over RPC, while the model is the
    // one from the simulated printer's own device ID.
    EXPECT_STREQ(info.DetectedProtocol, "ncacn_ip_tcp");
    EXPECT_STREQ(info.DetectedModel, "KV QUILLMARK Q30");
    EXPECT_EQ(info.PortType, ePort_LShared);
    EXPECT_EQ(info.StatusMechanism, eStatus_Remote);

    // The printer's own record, read on the sharing side, answers the watcher.
    std::vector<uint8_t> near(168, 0xEE), far(168, 0xDD);
    // The two buffers start with different fill bytes, so they can only be equal afterwards if
    // both queries wrote all 168 bytes.
    ASSERT_EQ(bus->QueryPrinter(local, 101, 0, near.data(), 168), 1);
    ASSERT_EQ(bus->QueryPrinter(remote, 101, 0, far.data(), 168), 1);
    EXPECT_EQ(far, near);

    HWND window = makeSharedTrapWindow();
    ASSERT_NE(window, nullptr);
    // The bus identifies a window by a 32-bit number. DisableTrap below is given the same number
    // and message as EnableTrap.
    const auto windowNumber = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
    ASSERT_EQ(bus->EnableTrap(remote, windowNumber, kSharedTrapMessage, nullptr, 1, nullptr, nullptr, nullptr), 1);
    // Reads the current event of a ticket. The zeroed record keeps a failed query from returning
    // stale data.
    auto currentEvent = [&](uint32_t ticket) {
        EventRecord record {};
        EXPECT_EQ(bus->QueryPrinter(ticket, 204, 0, &record, sizeof record), 1);
        return record.EventType;
    };
    ASSERT_TRUE(m_printer->Control("trap 1.4.1.3.2.2 32"));
    // The poll is made on the local ticket, yet the window was registered on the remote one, so
    // the message proves that the change travelled through the server.
    EXPECT_EQ(bus->PollForTraps(local), 1);
    ASSERT_TRUE(trapArrives(window));
    EXPECT_EQ(currentEvent(remote), static_cast<uint32_t>(EVENT_MEDIA_OUT));

    // Setting the object back to 0 is a change as well, so a second message must arrive. The check
    // after it only requires that the event is no longer media out.
    ASSERT_TRUE(m_printer->Control("trap 1.4.1.3.2.2 0"));
    EXPECT_EQ(bus->PollForTraps(local), 1);
    ASSERT_TRUE(trapArrives(window));
    EXPECT_NE(currentEvent(remote), static_cast<uint32_t>(EVENT_MEDIA_OUT));

    // The watcher is taken down first: its trap, its connection and its ticket, and only then the
    // sharing side's ticket. The window goes last because trap messages are addressed to it.
    EXPECT_EQ(bus->DisableTrap(remote, windowNumber, kSharedTrapMessage, nullptr, 1, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(bus->Disconnect(remote), 1);
    EXPECT_EQ(bus->ClearTicket(remote), 1);
    EXPECT_EQ(bus->ClearTicket(local), 1);
    DestroyWindow(window);
}

TEST_F(SharedPrinterTest, RecordsThatAreNotWhatTheyClaimGetResultZeroAndLeaveNoTicketTaken)
{
    uint32_t local = ShareLpt1();
    ASSERT_NE(local, 0u);

    // Builds a trap registration as another machine would send it, with the machine, share and
    // protocol left open so that a case can falsify one of them.
    auto registration = [](const std::string& machine, const std::string& share, const std::string& protocol) {
        RemoteTrapData trap;
        trap.flag = 1;
        trap.constant = 1;
        putName(trap.computerName, machine);
        putName(trap.shareName, share);
        putName(trap.protocolSequence, protocol);
        std::vector<uint8_t> bytes;
        kv::platform::ByteWriter writer(bytes);
        PutRemoteTrapData(trap, writer);
        auto record = std::make_unique<RemoteBusRecord>();
        record->kind = eRemoteBus_TrapRegistration;
        std::copy(bytes.begin(), bytes.end(), record->data.begin());
        record->dataSize = static_cast<uint32_t>(bytes.size());
        return record;
    };
    // Builds an event operation whose machine name may differ from the address it comes from.
    auto eventOperation = [](const std::string& machine, const std::string& share) {
        RemoteEventData event;
        event.operation = 3;  // clear
        event.trapClass = 1;
        putName(event.computerName, machine);
        putName(event.shareName, share);
        std::vector<uint8_t> bytes;
        kv::platform::ByteWriter writer(bytes);
        PutRemoteEventData(event, writer);
        auto record = std::make_unique<RemoteBusRecord>();
        record->kind = eRemoteBus_Event;
        std::copy(bytes.begin(), bytes.end(), record->data.begin());
        record->dataSize = static_cast<uint32_t>(bytes.size());
        return record;
    };
    // Exactly as long as the field, so the name has no terminating zero.
    const std::string fullName(sizeof(RemoteQueryData::shareName), 'l');

    struct Case {
        const char* what;
        std::unique_ptr<RemoteBusRecord> record;
        const char* peer;
    };
    // The first case is the valid one, and the loop finds it by its position, so it must stay in
    // front. The query cases after it change one thing each, which ties a refusal to that one
    // thing.
    std::vector<Case> cases;
    cases.push_back({"the query answered", queryRecord(101, 168, "laser"), "127.0.0.2"});
    cases.push_back({"a query of size 135", queryRecord(101, 168, "laser"), "127.0.0.2"});
    // Only the size is changed after the record was built, so its contents are still those of a
    // valid query.
    cases.back().record->dataSize = 135;
    cases.push_back({"a result size the table does not give", queryRecord(101, 167, "laser"), "127.0.0.2"});
    // The ID and size fit an event record, which the other test reads locally with query 204, but
    // the server does not answer that ID.
    cases.push_back({"an id outside the printer's range", queryRecord(204, 296, "laser"), "127.0.0.2"});
    cases.push_back({"a share name filling its field", queryRecord(101, 168, fullName), "127.0.0.2"});
    cases.push_back({"a share nobody has", queryRecord(101, 168, "other"), "127.0.0.2"});
    cases.push_back(
        {"a registration claiming another machine", registration("GAMMA", "laser", "ncacn_ip_tcp"), "127.0.0.2"});
    cases.push_back(
        {"a registration from an unknown address", registration("BETA", "laser", "ncacn_ip_tcp"), "127.0.0.9"});
    cases.push_back({"a registration over NetBIOS", registration("BETA", "laser", "ncacn_nb_nb"), "127.0.0.2"});
    cases.push_back({"an event operation claiming another machine", eventOperation("GAMMA", "laser"), "127.0.0.2"});
    cases.push_back({"a request of kind 5", queryRecord(101, 168, "laser"), "127.0.0.2"});
    cases.back().record->kind = 5;
    cases.push_back({"a data size above the record", queryRecord(101, 168, "laser"), "127.0.0.2"});
    cases.back().record->dataSize = 6001;

    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool answers = &c == &cases.front();
        // The record is answered in place: the handler overwrites its result and data size, and a
        // refusal leaves both at 0.
        HandleRemoteBusRequest(*c.record, c.peer);
        EXPECT_EQ(c.record->result, answers ? 1u : 0u);
        EXPECT_EQ(c.record->dataSize, answers ? 168u : 0u);
    }
    // Every ticket the requests took was cleared: the fixture's own is the last.
    EXPECT_EQ(bus->ClearTicket(local), 1);
    // The second clear fails only if no other ticket is left for this one to stand for, so a
    // ticket leaked by any of the requests would show up here.
    EXPECT_EQ(bus->ClearTicket(local), 0);
}

// Does not use the fixture, because each row needs a fresh bus that reads its settings at the
// start.
TEST(InterBusSettingsTest, TheProtocolSwitchesDecideWhatRegistersAndBadValuesAreWrittenBack)
{
    const struct {
        uint16_t ipTcp, nbNb;
        std::vector<std::string> registered;
    } cases[] = {
        {1, 0, {"ncacn_ip_tcp"}},
        {1, 1, {"ncacn_ip_tcp"}},  // NetBIOS does not exist here: it never registers
        {0, 1, {}},
        {0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "itb_ip_tcp " << c.ipTcp << ", itb_nb_nb " << c.nbNb);
        // The root comes before the bus, so the settings of one row are not seen by the next.
        kv::test::TempStateRoot root;
        Bus* bus = Bus::Instance();
        ASSERT_NE(bus, nullptr);
        ASSERT_EQ(bus->INIWriteInt("itb_ip_tcp", c.ipTcp), 1);
        ASSERT_EQ(bus->INIWriteInt("itb_nb_nb", c.nbNb), 1);
        ASSERT_EQ(bus->INIWriteInt("itb_port", 0), 1);
        // Neither 12 nor 5 is accepted for these settings, and starting the status system replaces
        // both with 0.
        ASSERT_EQ(bus->INIWriteInt("itb_timeout", 12), 1);
        ASSERT_EQ(bus->INIWriteInt("itb_preferred", 5), 1);
        // The status system starts whether or not other machines can call.
        EXPECT_EQ(bus->StartStatusSystem(), 1);
        EXPECT_EQ(kv::rpc::registeredProtocolSequences(), c.registered);
        EXPECT_EQ(kv::rpc::listeningAddress(), c.registered.empty() ? "" : "127.0.0.1");
        EXPECT_EQ(bus->StartInterBusMan(), c.registered.empty() ? 0 : 1);
        // The default of 7 differs from the expected 0, so the 0 must be the value written back
        // and not the fallback for a missing setting.
        EXPECT_EQ(bus->INIReadInt("itb_timeout", 7), 0);
        EXPECT_EQ(bus->INIReadInt("itb_preferred", 7), 0);
        // Stopping must take the registrations away before the instance is deleted; the check
        // between the two confirms it.
        bus->StopStatusSystem();
        EXPECT_TRUE(kv::rpc::registeredProtocolSequences().empty());
        Bus::DeleteInstance();
    }
}

// Calls the exchange function directly with raw bytes, so the frame checks are tested apart from
// the RPC transport.
TEST_F(SharedPrinterTest, TheServerAnswersOnlyWholeBusRequestFrames)
{
    uint32_t local = ShareLpt1();
    ASSERT_NE(local, 0u);
    // A frame as another machine sends it: kind, payload length, then the
    // 10000 payload bytes, little-endian; the payload a whole bus record.
    auto frame = [](uint32_t kind, uint32_t length, const RemoteBusRecord& record) {
        std::vector<uint8_t> payload;
        kv::platform::ByteWriter recordWriter(payload);
        PutRemoteBusRecord(record, recordWriter);
        // The record is shorter than the payload, so zeros fill the rest up to the fixed 10000
        // bytes.
        payload.resize(10000, 0);
        std::vector<uint8_t> bytes;
        kv::platform::ByteWriter writer(bytes);
        writer.writeU32(kind);
        writer.writeU32(length);
        writer.writeBytes(payload.data(), payload.size());
        return bytes;
    };
    std::unique_ptr<RemoteBusRecord> query = queryRecord(101, 168, "laser");
    // The header takes 8 bytes, which makes 10008 in all, while the length field gives only the
    // 6016 bytes of the record.
    const std::vector<uint8_t> good = frame(2, 6016, *query);
    ASSERT_EQ(good.size(), 10008u);

    struct Case {
        const char* what;
        std::vector<uint8_t> input;
        uint32_t room;
    };
    // These frames keep the valid header and differ only in their total size, by one byte down and
    // one byte up.
    std::vector<uint8_t> shortFrame(good.begin(), good.end() - 1);
    std::vector<uint8_t> longFrame = good;
    longFrame.push_back(0);
    const Case cases[] = {
        {"a whole query", good, 10008},
        {"one byte short", shortFrame, 10008},
        {"one byte long", longFrame, 10008},
        {"kind 3", frame(3, 6016, *query), 10008},
        {"payload length 6015", frame(2, 6015, *query), 10008},
        {"payload length 10001", frame(2, 10001, *query), 10008},
        {"no room for the answer", good, 10007},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool answers = &c == &cases[0];
        std::vector<uint8_t> output(10008, 0xEE);
        // The length goes in as the room for the answer and comes out as the number of bytes
        // written, so 0 means that the frame was refused. A room of 10007 is one byte too little.
        uint32_t length = c.room;
        ItbExchangeServer(c.input.data(), static_cast<uint32_t>(c.input.size()), output.data(), &length);
        EXPECT_EQ(length, answers ? 10008u : 0u);
        if (!answers) continue;
        // Same kind and length; the record answered with result 1 and the
        // 168 bytes of query 101.
        EXPECT_EQ(std::vector<uint8_t>(output.begin(), output.begin() + 8),
            (std::vector<uint8_t> {2, 0, 0, 0, 0x80, 0x17, 0, 0}));
        // Both offsets skip the 8 header bytes: the result sits at byte 8 of the record and the
        // data size at byte 6012. Both values fit in one byte, so checking the lowest one is
        // enough.
        EXPECT_EQ(output[8 + 8], 1);
        EXPECT_EQ(output[8 + 6012], 168);
    }
    EXPECT_EQ(bus->ClearTicket(local), 1);
    // A second success would mean that a frame had left a ticket behind.
    EXPECT_EQ(bus->ClearTicket(local), 0);
}
