/*
 * Drives the Bus singleton through its public calls, with a fresh instance and a temporary state
 * root for each test. Most of it concerns tickets: numbers that stand for a printer context,
 * counted by reference, where a successful GetTicket adds a reference and ClearTicket takes one
 * away. When the last reference is gone the number is dead and later calls with it fail. The
 * remaining tests cover event tables, capability data, job times, settings, port and path parsing,
 * the helper programs and the library's entry point.
 */
#include "toolbox/bus/Bus.h"

#include "platform/kvcommon/CISStringList.h"
#include "platform/kvcommon/CSList.h"
#include "platform/modules/Modules.h"
#include "platform/registry/Registry.h"
#include "tests/support/TempStateRoot.h"
#include "toolbox/bus/BusFunctions.h"
#include "toolbox/bus/EventType.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Builds an intact entry, with both tags set and its texts terminated. Shared stays 0 even when a
// share name is passed; a test that wants a shared printer has to set it as well.
PrinterPortInfo portEntry(const char* printer, const char* port, const char* share = "")
{
    PrinterPortInfo p {};
    p.HeadTag = kPortInfoHeadTag;
    std::strcpy(p.FriendlyName, printer);
    std::strcpy(p.RealName, "KV Quillmark Q30/Q80");
    std::strcpy(p.ShareName, share);
    std::strcpy(p.PortName, port);
    p.TailTag = kPortInfoTailTag;
    return p;
}

class BusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bus = Bus::Instance();
        ASSERT_NE(bus, nullptr);
    }
    // Deletes the instance together with any tickets a test left open, so each test starts without
    // contexts.
    void TearDown() override { Bus::DeleteInstance(); }

    kv::test::TempStateRoot m_root;
    Bus* bus = nullptr;
};

}  // namespace

TEST_F(BusTest, InstanceIsASingletonWithTheMachinesIdentity)
{
    EXPECT_EQ(Bus::Instance(), bus);
    const MachineData* machine = bus->GetMachineData();
    EXPECT_GT(std::strlen(machine->ComputerName), 0u);
    EXPECT_GT(std::strlen(machine->JobID), 0u);
    // A length below the array's size means that the terminator lies inside the field.
    EXPECT_LT(std::strlen(machine->JobID), sizeof machine->JobID);
}

TEST_F(BusTest, InstanceHandleKeepsTheFirstHandle)
{
    HMODULE first = Bus::GetInstanceHandle();
    ASSERT_NE(first, nullptr);  // recorded when the library was loaded
    // The address of a local variable serves as a second handle that is not null and differs from
    // the real one; SetInstanceHandle has to ignore it.
    int other = 0;
    Bus::SetInstanceHandle(&other);
    EXPECT_EQ(Bus::GetInstanceHandle(), first);
}

// The port, not the printer, identifies a context, and case does not count: Quill B on lpt1: joins
// Quill A on LPT1:.
TEST_F(BusTest, EntriesForOnePortShareOneTicket)
{
    PrinterPortInfo first = portEntry("Quill A", "LPT1:");
    PrinterPortInfo second = portEntry("Quill B", "lpt1:");
    PrinterPortInfo other = portEntry("Quill C", "USB001");
    uint32_t ticket = bus->GetTicket(&first);
    ASSERT_NE(ticket, 0u);
    EXPECT_EQ(bus->GetTicket(&second), ticket);
    uint32_t otherTicket = bus->GetTicket(&other);
    EXPECT_NE(otherTicket, 0u);
    EXPECT_NE(otherTicket, ticket);

    // Two references: the first clear keeps the context, the second ends it.
    EXPECT_EQ(bus->ClearTicket(ticket), 1);
    // ResetIO serves as a probe here: it answers 1 while the context exists and 0 once the last
    // reference is gone.
    EXPECT_EQ(bus->ResetIO(ticket), 1);
    EXPECT_EQ(bus->ClearTicket(ticket), 1);
    EXPECT_EQ(bus->ResetIO(ticket), 0);
    EXPECT_EQ(bus->ClearTicket(ticket), 0);
    EXPECT_EQ(bus->GetTicket(nullptr), 0u);

    // A new context for the same port gets a fresh number.
    uint32_t again = bus->GetTicket(&first);
    EXPECT_NE(again, 0u);
    // Numbers are not reused at once, so a caller still holding the old ticket cannot reach the
    // new context by mistake.
    EXPECT_NE(again, ticket);
}

TEST_F(BusTest, DamagedEntriesGetNoTicket)
{
    PrinterPortInfo headless = portEntry("Quill", "LPT1:");
    headless.HeadTag = 0;
    PrinterPortInfo tailless = portEntry("Quill", "LPT1:");
    tailless.TailTag = 0;
    PrinterPortInfo unterminated = portEntry("Quill", "LPT1:");
    // Fills the whole field so that it has no terminator while both tags remain valid; the entry
    // must be refused on its text alone.
    std::memset(unterminated.PortName, 'x', sizeof unterminated.PortName);
    // The cast gives the null the same pointer type as the other elements, which the braced list
    // needs to deduce its type.
    for (PrinterPortInfo* entry : {&headless, &tailless, &unterminated, static_cast<PrinterPortInfo*>(nullptr)})
        EXPECT_EQ(bus->GetTicket(entry), 0u);
}

TEST_F(BusTest, TicketsAreFoundByNamesWithoutCreatingContexts)
{
    PrinterPortInfo shared = portEntry("Quill A", "LPT1:", "quill");
    shared.Shared = 1;
    PrinterPortInfo remote = portEntry("Quill R", "\\\\OTHERHOST\\remote");
    std::strcpy(remote.RemoteSharedName, "remote");
    std::strcpy(remote.RemoteHostName, "OTHERHOST");
    // A lookup by name finds existing contexts only. Before the first entry is registered, the
    // same name that succeeds below answers 0.
    EXPECT_EQ(bus->GetTicket("Quill A", nullptr, nullptr, nullptr, nullptr), 0u);
    uint32_t ticket = bus->GetTicket(&shared);
    ASSERT_NE(ticket, 0u);
    uint32_t remoteTicket = bus->GetTicket(&remote);
    ASSERT_NE(remoteTicket, 0u);

    // A successful lookup hands out a reference just as registering does, and names match without
    // regard to case.
    EXPECT_EQ(bus->GetTicket("quill a", "lpt1:", nullptr, nullptr, nullptr), ticket);
    EXPECT_EQ(bus->GetTicketFromLocalShare("QUILL"), ticket);
    EXPECT_EQ(bus->GetTicketFromRemoteShare("remote", "otherhost"), remoteTicket);
    EXPECT_EQ(bus->GetTicketFromLocalShare("nobody"), 0u);
    EXPECT_EQ(bus->GetTicketFromLocalShare(nullptr), 0u);
    EXPECT_EQ(bus->GetTicketFromRemoteShare("remote", nullptr), 0u);
    // The names given must all match: the printer is known, but not on this port. A null argument
    // is simply not compared.
    EXPECT_EQ(bus->GetTicket("Quill A", "LPT2:", nullptr, nullptr, nullptr), 0u);

    // Three references of the local context were handed out: three clears end it.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bus->ClearTicket(ticket), 1) << i;
    EXPECT_EQ(bus->ClearTicket(ticket), 0);
    // Two references to clear here: one from registering the entry and one from the lookup by
    // remote share. The failed lookups in between added none.
    EXPECT_EQ(bus->ClearTicket(remoteTicket), 1);
    EXPECT_EQ(bus->ClearTicket(remoteTicket), 1);
    EXPECT_EQ(bus->ClearTicket(remoteTicket), 0);
}

// Other machines ask by share name: only a printer this machine shares under
// that name answers, never one it does not share (whose share name is empty)
// nor one it watches on another machine; and the printer another machine
// shares is found by the address that machine's name resolves to.
TEST_F(BusTest, SharesAreFoundOnlyForPrintersSharedHereAndRemoteHostsByAddress)
{
    ::setenv("KV_HOST_HOSTS", "BETA=127.0.0.3", 1);
    PrinterPortInfo unshared = portEntry("Quill U", "LPT2:");
    PrinterPortInfo marked = portEntry("Quill M", "LPT3:", "named");  // a share name, but not shared
    // A printer on another machine that also carries a local share name and the shared mark.
    // Asking for "relay" must still fail, because this machine does not own the printer.
    PrinterPortInfo relay = portEntry("Quill V", "\\\\127.0.0.3\\laser", "relay");
    relay.Shared = 1;
    std::strcpy(relay.RemoteSharedName, "laser");
    std::strcpy(relay.RemoteHostName, "127.0.0.3");
    // The order matters below: tickets[2] is the relay, the one context that a remote lookup may
    // find.
    uint32_t tickets[] = {bus->GetTicket(&unshared), bus->GetTicket(&marked), bus->GetTicket(&relay)};
    for (uint32_t ticket : tickets)
        ASSERT_NE(ticket, 0u);

    const struct {
        const char* share;
        uint32_t expected;
    } local[] = {{"", 0}, {"named", 0}, {"relay", 0}, {"laser", 0}};
    for (const auto& c : local) {
        SCOPED_TRACE(c.share);
        EXPECT_EQ(bus->GetTicketFromLocalShare(c.share), c.expected);
    }
    // Empty text is no wildcard. It must not match the empty share fields of the unshared printer,
    // whichever form of the lookup is used.
    EXPECT_EQ(bus->GetTicket(nullptr, nullptr, "", nullptr, nullptr), 0u);
    EXPECT_EQ(bus->GetTicket(nullptr, nullptr, nullptr, "", ""), 0u);

    // The relay was registered with a numeric host. "beta" reaches it because KV_HOST_HOSTS maps
    // BETA to that same number, whereas GAMMA has no entry there.
    const struct {
        const char* share;
        const char* host;
        uint32_t expected;
    } remote[] = {
        {"laser", "127.0.0.3", tickets[2]},
        {"LASER", "beta", tickets[2]},  // the printer reached by the sharer's address
        {"laser", "GAMMA", 0},
        {"", "BETA", 0},
        {"laser", "", 0},
        {"", "", 0},
    };
    for (const auto& c : remote) {
        SCOPED_TRACE(std::string(c.share) + " on " + c.host);
        uint32_t found = bus->GetTicketFromRemoteShare(c.share, c.host);
        EXPECT_EQ(found, c.expected);
        // Gives back the reference that the lookup took, so the loop leaves the context's count as
        // it found it.
        if (found) bus->ClearTicket(found);
    }
    for (uint32_t ticket : tickets)
        EXPECT_EQ(bus->ClearTicket(ticket), 1);
    ::unsetenv("KV_HOST_HOSTS");
}

TEST_F(BusTest, UnknownTicketsFailEveryTicketOperation)
{
    PrinterPortInfo entry = portEntry("Quill", "LPT1:");
    uint32_t issued = bus->GetTicket(&entry);
    ASSERT_NE(issued, 0u);
    EventRecord record;
    InitEventRecord(&record);
    DiscoverInfo discover {};
    uint8_t result[296] = {};
    // The sevens reveal whether a failed GetLastTrap writes to its outputs.
    uint32_t words[2] = {7, 7};
    // Zero is what GetTicket returns on failure, and the other number was not issued. A live
    // context exists meanwhile, so a call that fell back to some existing printer would be caught.
    for (uint32_t ticket : {0u, issued + 1000u}) {
        SCOPED_TRACE(ticket);
        EXPECT_EQ(bus->Connect(ticket, &discover, "Quill", "LPT1:", "KV Quillmark Q30/Q80"), CONNECT_FAIL);
        EXPECT_EQ(bus->Disconnect(ticket), 0);
        EXPECT_EQ(bus->ResetIO(ticket), 0);
        EXPECT_EQ(bus->PollForTraps(ticket), 0);
        EXPECT_EQ(bus->QueryPrinter(ticket, 204, 0, result, sizeof result), 0);
        EXPECT_EQ(bus->SetValue(ticket, 1, result, 1), 0);
        EXPECT_EQ(bus->GetLastTrap(ticket, &words[0], &words[1]), 0);
        EXPECT_EQ(bus->AddEvent(ticket, 2, nullptr, 0), 0);
        EXPECT_EQ(bus->AddEvent(ticket, 2, &record, sizeof record), 0);
        EXPECT_EQ(bus->DeleteEvent(ticket, 2), 0);
        EXPECT_EQ(bus->ClearEventList(ticket), 0);
        EXPECT_EQ(bus->RespondToEvent(ticket, &record, sizeof record), 0);
        EXPECT_EQ(bus->EnableTrap(ticket, 1, 1030, nullptr, 1, nullptr, nullptr, nullptr), 0);
    }
    EXPECT_EQ(words[0], 7u);
}

// A context cleared by one thread while another was still reading its last
// trap used to be freed under the reader.
TEST_F(BusTest, ACallKeepsItsContextAliveWhileAnotherThreadClearsTheTicket)
{
    PrinterPortInfo entry = portEntry("Quill", "LPT1:");
    // Two hundred rounds give the two threads many chances to overlap at different points; a
    // single round could pass by luck.
    for (int round = 0; round < 200; ++round) {
        uint32_t ticket = bus->GetTicket(&entry);
        ASSERT_NE(ticket, 0u);
        std::atomic<bool> started {false};
        std::thread reader([&] {
            uint32_t trapClass = 0, second = 0;
            started = true;
            // Reads until the ticket is refused. The loop ends because the main thread clears the
            // one reference, so a second GetTicket for this entry would leave it spinning.
            while (bus->GetLastTrap(ticket, &trapClass, &second) == 1) { }
        });
        // Waits until the reader is running, so that the clear is likely to fall between or into
        // its reads.
        while (!started)
            std::this_thread::yield();
        EXPECT_EQ(bus->ClearTicket(ticket), 1);
        // The lambda captures this round's variables by reference, so the thread has to finish
        // before they go out of scope.
        reader.join();
        // The stale ticket answers failure.
        uint32_t trapClass = 0, second = 0;
        EXPECT_EQ(bus->GetLastTrap(ticket, &trapClass, &second), 0);
        EXPECT_EQ(bus->ResetIO(ticket), 0);
    }
}

TEST_F(BusTest, AnUnconnectedTicketAnswersOnlyWhatNeedsNoPrinter)
{
    PrinterPortInfo entry = portEntry("Quill", "COM1:");
    uint32_t ticket = bus->GetTicket(&entry);
    ASSERT_NE(ticket, 0u);
    // Without a DiscoverInfo there is nothing to connect with, so Connect fails even though the
    // ticket is good. Disconnect and ResetIO below still succeed on a context that was not
    // connected.
    EXPECT_EQ(bus->Connect(ticket, nullptr, "Quill", "COM1:", "KV Quillmark Q30/Q80"), CONNECT_FAIL);
    EXPECT_EQ(bus->Disconnect(ticket), 1);
    EXPECT_EQ(bus->ResetIO(ticket), 1);
    EXPECT_EQ(bus->PollForTraps(ticket), 0);
    // The nines have to be replaced: with no trap received, the call succeeds and reports trap
    // class 0, which differs from the untouched outputs of an unknown ticket.
    uint32_t trapClass = 9, second = 9;
    EXPECT_EQ(bus->GetLastTrap(ticket, &trapClass, &second), 1);
    EXPECT_EQ(trapClass, 0u);
    EXPECT_EQ(bus->GetLastTrap(ticket, nullptr, &second), 0);
    // Event requests need a connected printer with its event table.
    EXPECT_EQ(bus->AddEvent(ticket, EVENT_MEDIA_JAM, nullptr, 0), 0);
    // The 0xCC filling shows that a failed query leaves the caller's buffer alone.
    std::vector<uint8_t> buffer(296, 0xCC);
    EXPECT_EQ(bus->QueryPrinter(ticket, 204, 0, buffer.data(), 296), 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>(296, 0xCC));
}

TEST_F(BusTest, EventRecordsMustBe296BytesLong)
{
    PrinterPortInfo entry = portEntry("Quill", "LPT1:");
    uint32_t ticket = bus->GetTicket(&entry);
    EventRecord record;
    InitEventRecord(&record);
    // The lengths 295 and 297 enclose the record's 296 bytes; being one byte off in either
    // direction is refused.
    EXPECT_EQ(bus->AddEvent(ticket, 2, &record, 295), 0);
    EXPECT_EQ(bus->AddEvent(ticket, 2, &record, 297), 0);
    EXPECT_EQ(bus->RespondToEvent(ticket, &record, 295), 0);
    EXPECT_EQ(bus->RespondToEvent(ticket, nullptr, 296), 0);
}

TEST_F(BusTest, EventInfoFallsBackToTheDefaultRow)
{
    // Type 2 occurs twice, to show that the first match wins, and the type 0 row stands in the
    // middle, where a count of 1 hides it.
    const EventInfo table[] = {{2, 160, 3, 0x20000038, 1}, {0, 5, 1, 9, 0}, {2, 1, 1, 1, 1}};
    const struct {
        uint32_t type;
        uint16_t count;
        EventInfo expected;
    } cases[] = {
        {2, 3, {2, 160, 3, 0x20000038, 1}},  // the first row of the type
        {0, 3, {0, 5, 1, 9, 0}},
        {0, 1, {0, 0, 0, 0, 1}},    // only the first count rows are searched
        {140, 3, {0, 5, 1, 9, 0}},  // out of range counts as type 0
        {0xFFFFFFFF, 1, {0, 0, 0, 0, 1}},
        {77, 3, {77, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EventInfo out {};
        ASSERT_EQ(Bus::GetEventInfo(table, c.count, c.type, &out), 1);
        // EventInfo consists of five 32-bit numbers without gaps, so comparing memory compares
        // exactly the values.
        EXPECT_EQ(std::memcmp(&out, &c.expected, sizeof out), 0);
    }
    EventInfo out {};
    EXPECT_EQ(Bus::GetEventInfo(nullptr, 1, 2, &out), 0);
    EXPECT_EQ(Bus::GetEventInfo(table, 1, 2, nullptr), 0);
}

TEST_F(BusTest, LoadsTheEventTableOfARealName)
{
    uint32_t size = 0;
    // The first call has no buffer and just asks for the size: it returns 0 yet fills in 1560,
    // which is 78 rows of 20 bytes. Callers must not take that 0 as a sign that the table is
    // absent.
    EXPECT_EQ(bus->LoadEventTable("KV Quillmark Q80 PS", nullptr, &size), 0);
    ASSERT_EQ(size, 1560u);
    std::vector<EventInfo> rows(size / sizeof(EventInfo));
    // A separate variable for the buffer that is one byte too small, so that size still holds 1560
    // for the real load.
    uint32_t small = size - 1;
    EXPECT_EQ(bus->LoadEventTable("KV Quillmark Q80 PS", rows.data(), &small), 0);
    ASSERT_EQ(bus->LoadEventTable("KV Quillmark Q80 PS", rows.data(), &size), 1);
    EXPECT_EQ(rows[0].EventType, 2u);
    EXPECT_EQ(rows[0].ErrorCode, 0x20000038u);
    EXPECT_EQ(rows[77].EventType, 139u);

    // For an unknown printer the size is left as it was, which tells this failure from a size
    // request.
    uint32_t untouched = 123;
    EXPECT_EQ(bus->LoadEventTable("No Such Printer", nullptr, &untouched), 0);
    EXPECT_EQ(untouched, 123u);
    EXPECT_EQ(bus->LoadEventTable("KV Quillmark Q80 PS", rows.data(), nullptr), 0);
}

TEST_F(BusTest, MibTypeAndSupportedRealNamesComeFromTheCapabilityData)
{
    uint32_t mib = 0;
    EXPECT_EQ(bus->GetPMLMIB("kv quillmark q30/q80", &mib), 1);
    EXPECT_EQ(mib, 2048u);
    // An unknown printer is not an error: the call returns 1 and sets the type to 0, so a caller
    // has to look at the value and not only at the result.
    EXPECT_EQ(bus->GetPMLMIB("No Such Printer", &mib), 1);
    EXPECT_EQ(mib, 0u);
    EXPECT_EQ(bus->GetPMLMIB("KV Quillmark Q30/Q80", nullptr), 0);

    CISStringList names;
    EXPECT_EQ(bus->GetAllSupportedRealNames(&names), 4);
    // Positions count from 1: with four names in the list, Find(4) gives the last one.
    EXPECT_STREQ(names.Find(3), "KV Quillmark Q80 PS");
    EXPECT_STREQ(names.Find(4), "KV Quillmark Q80 Colour");
    EXPECT_EQ(bus->GetAllSupportedRealNames(nullptr), 0);
}

TEST_F(BusTest, JobTimesComeFromTheLocalTime)
{
    const char* previous = std::getenv("TZ");
    // The text is copied because the setenv below may invalidate the pointer that getenv returned.
    std::string saved = previous ? previous : "";
    setenv("TZ", "UTC", 1);
    // Makes the time functions take up the new zone; the same is needed after the variable is
    // restored at the end.
    tzset();
    JobTime time {};
    ASSERT_EQ(bus->ConvertTimeToJobTime(&time, 951782400), 1);  // 2000-02-29 00:00:00 UTC
    EXPECT_EQ(time.Month, 2);
    EXPECT_EQ(time.Day, 29);
    EXPECT_EQ(time.Year, 2000);
    EXPECT_EQ(time.Hour, 0);
    // The largest signed 32-bit time is 03:14:07 on 19 January 2038 in UTC, which gives the 7
    // seconds checked below. Negative times are refused.
    ASSERT_EQ(bus->ConvertTimeToJobTime(&time, 0x7FFFFFFF), 1);
    EXPECT_EQ(time.Year, 2038);
    EXPECT_EQ(time.Second, 7);
    EXPECT_EQ(bus->ConvertTimeToJobTime(&time, -1), 0);
    EXPECT_EQ(bus->ConvertTimeToJobTime(nullptr, 0), 0);
    ASSERT_EQ(bus->GetCurrentJobTime(&time), 1);
    EXPECT_GE(time.Year, 2024);
    EXPECT_EQ(bus->GetCurrentJobTime(nullptr), 0);
    // A zone that was not set before is removed again rather than set to empty text, because an
    // empty TZ has a meaning of its own.
    if (previous)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(BusTest, SettingsAreKeptInTheToolboxStore)
{
    EXPECT_EQ(bus->INIReadInt("itb_timeout", 30), 30);
    EXPECT_EQ(bus->INIWriteInt("itb_timeout", 45), 1);
    // The stored 45 beats the default of 30, and the name is found although its case differs.
    EXPECT_EQ(bus->INIReadInt("ITB_TIMEOUT", 30), 45);
    // The default is stored when the name is absent.
    EXPECT_EQ(bus->INIReadInt("Enable Bi-di", 1), 1);
    // A different default is passed on purpose: getting 1 again shows that the previous read
    // stored its own default.
    EXPECT_EQ(bus->INIReadInt("Enable Bi-di", 0), 1);
}

TEST_F(BusTest, PooledPortLists)
{
    EXPECT_EQ(bus->NumOfPooledPorts("LPT1:,LPT2:,USB001"), 3);
    EXPECT_EQ(bus->NumOfPooledPorts("LPT1:"), 1);
    EXPECT_EQ(bus->NumOfPooledPorts(""), 0);
    EXPECT_EQ(bus->NumOfPooledPorts(nullptr), 0);

    // Ports are numbered from 1. Index 0 and an index past the end give empty text, and the
    // buffer's junk must be gone in both cases.
    const struct {
        uint16_t index;
        const char* port;
    } cases[] = {
        {0, ""},
        {1, "LPT1:"},
        {2, "LPT2:"},
        {3, "USB001"},
        {4, ""},
    };
    for (const auto& c : cases) {
        char out[16] = "junk";
        // On success the function returns the caller's own buffer, also when the port found is
        // empty.
        EXPECT_EQ(bus->GetOnePort(out, sizeof out, "LPT1:,LPT2:,USB001", c.index), out);
        EXPECT_STREQ(out, c.port) << c.index;
    }
    // Four bytes hold three characters and the terminator, so USB001 is cut to USB instead of
    // being refused.
    char small[4];
    EXPECT_STREQ(bus->GetOnePort(small, sizeof small, "USB001", 1), "USB");
    char out[8];
    // Null is returned for a missing buffer and for an empty or missing list, unlike an index out
    // of range, which still returns the buffer.
    EXPECT_EQ(bus->GetOnePort(nullptr, 8, "LPT1:", 1), nullptr);
    EXPECT_EQ(bus->GetOnePort(out, sizeof out, "", 1), nullptr);
    EXPECT_EQ(bus->GetOnePort(out, sizeof out, nullptr, 1), nullptr);
}

TEST_F(BusTest, SplitsUncPaths)
{
    // SplitUNCPath is not told any sizes, so the caller's arrays must have the lengths it relies
    // on.
    char host[129], share[128];
    ASSERT_EQ(bus->SplitUNCPath("\\\\server\\quill", host, share), 1);
    EXPECT_STREQ(host, "server");
    EXPECT_STREQ(share, "quill");
    EXPECT_EQ(bus->SplitUNCPath("\\server\\quill", host, share), 0);
    EXPECT_EQ(bus->SplitUNCPath("\\\\server", host, share), 0);
    EXPECT_EQ(bus->SplitUNCPath("LPT1:", host, share), 0);
    // A host of 129 characters needs 130 bytes with its terminator, one more than the host array
    // has.
    std::string longHost = "\\\\" + std::string(129, 'h') + "\\s";
    EXPECT_EQ(bus->SplitUNCPath(longHost.c_str(), host, share), 0);
}

TEST_F(BusTest, DestroyingAPortListLeavesDamagedEntries)
{
    CSList list;
    CSListIterator it(list);
    // Both entries come from new. Destroying the list frees the intact one, while the damaged one
    // stays with the test, which deletes it at the end.
    auto* good = new PrinterPortInfo(portEntry("A", "LPT1:"));
    auto* damaged = new PrinterPortInfo(portEntry("B", "LPT2:"));
    damaged->TailTag = 0;
    ASSERT_EQ(list.Append(it, good), 1);
    ASSERT_EQ(list.Append(it, damaged), 1);
    // No printer exists in the fresh state root, so the 2 is made up of the entries already in the
    // list: the result is the list's total, not the number added.
    EXPECT_EQ(bus->EnumPrinterPortList(list, it), 2u);
    EXPECT_EQ(bus->DestroyPrinterPortList(list, it), 1);
    ASSERT_EQ(list.Count(), 1u);
    // The iterator has to be set back to the start, since the call above has walked and changed
    // the list.
    it.Head();
    EXPECT_EQ(it.Peek(), damaged);
    delete damaged;
}

TEST_F(BusTest, TheInterBusManagerIsOffOnlyWhenAutodialIsOn)
{
    EXPECT_EQ(bus->IsInterBusManEnabled(), 1);  // no key
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                  nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    EXPECT_EQ(bus->IsInterBusManEnabled(), 1);  // no value
    // 0x100 has a zero low byte, so it shows that the whole number is tested and not just its
    // first byte.
    for (DWORD autodial : {1u, 0u, 0x100u}) {
        ASSERT_EQ(RegSetValueExA(
                      key, "EnableAutodial", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&autodial), sizeof autodial),
            ERROR_SUCCESS);
        EXPECT_EQ(bus->IsInterBusManEnabled(), autodial ? 0 : 1) << autodial;
    }
    RegCloseKey(key);
}

TEST_F(BusTest, StatusSystemRunsTheBusManagerAndStopsIt)
{
    // The bus manager alone is enough for the status system to run.
    EXPECT_EQ(bus->StartStatusSystem(), 1);
    EXPECT_EQ(bus->StartBusMan(), 1);  // already running
    // Stopping the status system also ends the bus manager, which is why the StopBusMan that
    // follows finds nothing left to stop and still reports 1.
    EXPECT_EQ(bus->StopStatusSystem(), 1);
    EXPECT_EQ(bus->StopBusMan(), 1);   // stopping twice is harmless
    EXPECT_EQ(bus->StartBusMan(), 1);  // and it starts again afterwards
    EXPECT_EQ(bus->StopStatusSystem(), 1);
}

TEST_F(BusTest, WithoutNovellClientSharedPrintersAreNotFound)
{
    EXPECT_EQ(bus->NovellCheck(), 1);
    // The "x" shows that the buffer is emptied when no share is found.
    char share[8] = "x";
    EXPECT_EQ(bus->IsSharedPrinter("Quill", share, sizeof share), 0);
    EXPECT_STREQ(share, "");
}

TEST_F(BusTest, StopModuleStartsTheProgramBesideTheLibraryWithKillall)
{
    // Null, empty text, a name with a folder part and a name without a program beside the library
    // all answer 0.
    EXPECT_EQ(bus->StopModule(nullptr), 0);
    EXPECT_EQ(bus->StopModule(""), 0);
    EXPECT_EQ(bus->StopModule("../bin/sh"), 0);
    EXPECT_EQ(bus->StopModule("no-such-module"), 0);

    // A script beside the library records its arguments.
    std::filesystem::path folder = std::filesystem::path(KVBUS_PATH).parent_path();
    std::filesystem::path script = folder / "kvbus-test-module";
    std::filesystem::path record = m_root.path() / "arguments";
    {
        std::ofstream out(script);
        // The script writes its arguments to the record file, which lies in the temporary root and
        // so vanishes with it.
        out << "#!/bin/sh\necho \"$@\" > '" << record.string() << "'\n";
    }
    // A file made by ofstream is not executable, so the script needs this before it can be
    // started.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    ASSERT_EQ(bus->StopModule("kvbus-test-module"), 1);
    // The shell creates the file before echo fills it, so existence is not enough: "killall" and
    // its newline make up the 8 bytes waited for.
    auto written = [&] {
        std::error_code ec;
        return std::filesystem::exists(record, ec) && std::filesystem::file_size(record, ec) >= 8;
    };
    // StopModule returns without waiting for the program, so this polls for up to about 500 times
    // 10 ms, or five seconds.
    for (int i = 0; i < 500 && !written(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string arguments;
    std::getline(std::ifstream(record), arguments);
    EXPECT_EQ(arguments, "killall");
    // The script lies in the library's folder, outside the temporary root, and has to be removed
    // by hand.
    std::filesystem::remove(script);
}

TEST_F(BusTest, TheLibraryEntryDestroysTheBusAtDetach)
{
    HMODULE module = Bus::GetInstanceHandle();
    PrinterPortInfo entry = portEntry("Quill", "LPT1:");
    // Leaves a ticket open so that the detach has to destroy a bus that still holds a context.
    ASSERT_NE(bus->GetTicket(&entry), 0u);
    EXPECT_EQ(DllEntryPoint(module, 2 /* thread attach */, nullptr), TRUE);
    EXPECT_EQ(Bus::_instance, bus);
    // From here on the fixture's pointer refers to a destroyed object and must not be used;
    // TearDown goes through the class instead.
    EXPECT_EQ(DllEntryPoint(module, DLL_PROCESS_DETACH, nullptr), TRUE);
    EXPECT_EQ(Bus::_instance, nullptr);
    EXPECT_EQ(Bus::GetInstanceHandle(), nullptr);
    // Attaching again restores the handle for the rest of the process;
    // InstanceHandleKeepsTheFirstHandle relies on it not being null.
    EXPECT_EQ(DllEntryPoint(module, DLL_PROCESS_ATTACH, nullptr), TRUE);
    EXPECT_EQ(Bus::GetInstanceHandle(), module);
}
