// Many clients on several printers at once, while the printers send traps, and
// beside printers that drip or have gone away.
#include "platform/registry/Registry.h"
#include "platform/spooler/SpoolerControl.h"
#include "platform/spooler/Winspool.h"
#include "platform/threads/Sync.h"
#include "tests/support/TempStateRoot.h"
#include "tests/toolbox/bus/status/TestPeers.h"
#include "toolbox/bus/Bus.h"
#include "toolbox/bus/BusDiagnostics.h"
#include "toolbox/bus/BusEnums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kLoadRealName = "KV Quillmark Q30/Q80";
// With eight clients, c % kPrinters puts clients 0 and 4 on printer 0, clients 1 and 5 on printer
// 1, and so on. kClients must not fall below kPrinters, or a printer would have no held connection
// for the polls of the trap loop.
constexpr int kPrinters = 4;
constexpr int kClients = 8;
constexpr int kRounds = 20;      // per client
// Even changes take the paper out and odd ones bring it back, so an even count ends with paper in.
// Six changes on four printers, heard by two clients each, make 48 waits.
constexpr int kTrapChanges = 6;  // per printer
constexpr DWORD kTrapWaitMs = 10000;
constexpr uint32_t kQueueLimit = 501;  // a submission is refused only when more than 500 wait

// Printer numbers start at 0 and LPT ports at 1: the simulator on device KVProtocol0 is the
// printer on LPT1:, and KVProtocol4 is on LPT5:. The two must stay one apart, or a ticket would
// lead to another printer's simulator.
PrinterPortInfo loadEntry(int printer)
{
    PrinterPortInfo p {};
    p.HeadTag = kPortInfoHeadTag;
    std::snprintf(p.FriendlyName, sizeof p.FriendlyName, "Quill %d", printer);
    std::strcpy(p.RealName, kLoadRealName);
    std::snprintf(p.PortName, sizeof p.PortName, "LPT%d:", printer + 1);
    p.TailTag = kPortInfoTailTag;
    return p;
}

// EnableTrap, OpenEventA and DisableTrap must all be given the same name, so it is built in one
// place. Client 3 holds "KvBusLoadClient3"; its seventh round adds a suffix, "KvBusLoadClient3_6",
// which cannot collide with the held name.
std::string clientEventName(int client) { return "KvBusLoadClient" + std::to_string(client); }

// The page count (query 117) of a connected ticket; -1 when the query failed.
int64_t pageCount(Bus& bus, uint32_t ticket)
{
    // The bus refuses a buffer that is not exactly the size of the record, which is 200 bytes for
    // query 117.
    std::vector<uint8_t> record(200);
    if (!bus.QueryPrinter(ticket, 117, 0, record.data(), static_cast<uint32_t>(record.size()))) return -1;
    // The count lies low byte first at offset 4: 4711 is 0x1267, stored as 67 12 00 00. The top
    // byte is widened before the shift, since 0x80 or more shifted by 24 in an int would turn
    // negative and could be taken for the failure value.
    return record[4] | record[5] << 8 | record[6] << 16 | static_cast<int64_t>(record[7]) << 24;
}

// Queries from clients on healthy printers: how many, how fast, and the
// slowest but one in a hundred.
struct Pace {
    size_t queries = 0;
    // Counts wrong page counts as well as refused queries.
    size_t failed = 0;
    // Wall clock time for the whole group of threads, from before the first is started until the
    // last is joined.
    double seconds = 0;
    double p99Ms = 0;
};

// Runs the clients in parallel, each bound to one ticket for its whole run, and merges their
// latencies once they have ended. The ticket list must not be empty, because its size is the
// divisor that spreads the clients: with four tickets, clients 0 and 4 share the first.
Pace measure(Bus& bus, const std::vector<uint32_t>& tickets, int clients, int queriesPerClient)
{
    // One inner vector per client, all created before the threads start, lets each thread append
    // without a lock.
    std::vector<std::vector<double>> latencies(clients);
    std::atomic<size_t> failed {0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        // The client number is captured by value because the loop goes on changing it; the rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, c] {
            const uint32_t ticket = tickets[c % tickets.size()];
            for (int q = 0; q < queriesPerClient; ++q) {
                const auto before = std::chrono::steady_clock::now();
                if (pageCount(bus, ticket) != 4711) ++failed;
                // Failed queries are timed too, so a timeout shows up in the slow end of the
                // figures.
                latencies[c].push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    Pace pace;
    pace.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<double> all;
    for (const auto& each : latencies)
        all.insert(all.end(), each.begin(), each.end());
    std::sort(all.begin(), all.end());
    pace.queries = all.size();
    pace.failed = failed;
    // For 8000 samples the index is 7920, which leaves 79 slower ones. With no samples, size() - 1
    // would wrap round, so the empty case is answered first.
    pace.p99Ms = all.empty() ? 0 : all[std::min(all.size() - 1, all.size() * 99 / 100)];
    return pace;
}

void printPace(const char* label, const Pace& pace)
{
    std::printf("%s: %zu queries in %.2f s, %.0f queries/s, p99 %.2f ms, %zu failed\n", label, pace.queries,
        pace.seconds, pace.queries / pace.seconds, pace.p99Ms, pace.failed);
    // Flushed so that the figures are out even if a later step hangs or aborts the run.
    std::fflush(stdout);
}

}  // namespace

// Held tickets keep the four printers connected while client threads take, use and release tickets
// of their own for the same ports. The main thread meanwhile sets off traps and waits for the held
// events. The threads only count their failures; the counts are checked after the joins.
TEST(BusLoadTest, ClientsOnFourPrintersLoseNoTrapAndReleaseEveryTicket)
{
    // Declared before the simulators, so it is destroyed after them and their fixture directories
    // outlast them.
    kv::test::TempStateRoot root;
    std::vector<std::unique_ptr<kv::test::PrinterSimulator>> printers;
    for (int p = 0; p < kPrinters; ++p) {
        std::string device = "KVProtocol" + std::to_string(p);
        auto fixture =
            kv::test::WriteQuillmarkFixture(root.path() / device, "MFG:Korvane;MDL:KV QUILLMARK Q30;CMD:PJL,PML;", 1);
        printers.push_back(std::make_unique<kv::test::PrinterSimulator>(fixture, device, 4, 2048));
        ASSERT_TRUE(printers.back()->Running());
    }
    Bus* bus = Bus::Instance();
    ASSERT_NE(bus, nullptr);
    ASSERT_EQ(bus->StartStatusSystem(), 1);

    // Each client keeps one registration on its named event for the whole
    // run, so that every trap change must reach it.
    std::vector<uint32_t> held(kClients);
    std::vector<HANDLE> events(kClients);
    for (int c = 0; c < kClients; ++c) {
        PrinterPortInfo entry = loadEntry(c % kPrinters);
        held[c] = bus->GetTicket(&entry);
        DiscoverInfo info {};
        ASSERT_EQ(bus->Connect(held[c], &info, entry.FriendlyName, entry.PortName, kLoadRealName), CONNECT_OK);
        std::string name = clientEventName(c);
        ASSERT_EQ(bus->EnableTrap(held[c], 0, 0, name.c_str(), 1, nullptr, nullptr, nullptr), 1);
        // OpenEventA does not create an event, so it has to follow EnableTrap; a handle here shows
        // that the registration made the event.
        events[c] = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name.c_str());
        ASSERT_NE(events[c], nullptr);
    }

    std::atomic<bool> done {false};
    std::atomic<uint32_t> peakDepth {0};
    std::atomic<int> failures {0};
    std::thread monitor([&] {
        while (!done) {
            uint32_t depth = KvBusQueueDepth();
            uint32_t peak = peakDepth.load();
            // A failed exchange reloads peak, so the loop ends either with depth stored or with a
            // larger peak already in place.
            while (depth > peak && !peakDepth.compare_exchange_weak(peak, depth)) { }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            PrinterPortInfo entry = loadEntry(c % kPrinters);
            for (int round = 0; round < kRounds; ++round) {
                uint32_t ticket = bus->GetTicket(&entry);
                DiscoverInfo info {};
                if (bus->Connect(ticket, &info, entry.FriendlyName, entry.PortName, kLoadRealName) != CONNECT_OK)
                    ++failures;
                std::vector<uint8_t> hardware(240), supplies(16);
                EventRecord current {};
                // The short circuit counts at most one failure for the three queries of a round.
                if (!bus->QueryPrinter(ticket, 109, 0, hardware.data(), 240) ||
                    !bus->QueryPrinter(ticket, 102, 0, supplies.data(), 16) ||
                    !bus->QueryPrinter(ticket, 204, 0, &current, sizeof current))
                    ++failures;
                // A name of its own per round makes DisableTrap take away just this registration
                // and leave the held one listening, even while a trap is being delivered.
                std::string name = clientEventName(c) + "_" + std::to_string(round);
                if (!bus->EnableTrap(ticket, 0, 0, name.c_str(), 1, nullptr, nullptr, nullptr) ||
                    !bus->DisableTrap(ticket, 0, 0, name.c_str(), 1, nullptr, nullptr, nullptr))
                    ++failures;
                // Released without Disconnect, because the held tickets still use the same
                // connection.
                if (!bus->ClearTicket(ticket)) ++failures;
            }
        });
    }

    // Meanwhile each printer's paper goes out and comes back.
    int missed = 0;
    std::vector<uint32_t> pusherTickets(kPrinters);
    for (int p = 0; p < kPrinters; ++p) {
        PrinterPortInfo entry = loadEntry(p);
        // These tickets are never connected here: they reach the printer through the context that
        // the held tickets have already connected.
        pusherTickets[p] = bus->GetTicket(&entry);
    }
    for (int change = 0; change < kTrapChanges; ++change) {
        for (int p = 0; p < kPrinters; ++p) {
            // The value differs from the one before, 32 then 0 then 32, so each trap is a change
            // that has to be announced.
            ASSERT_TRUE(printers[p]->Control(change % 2 == 0 ? "trap 1.4.1.3.2.2 32" : "trap 1.4.1.3.2.2 0"));
            EXPECT_EQ(bus->PollForTraps(pusherTickets[p]), 1);
            // Printer 1 is heard by clients 1 and 5. A successful wait also resets the event, so
            // the next change needs a signal of its own. A timeout is counted rather than ending
            // the test while threads run.
            for (int c = p; c < kClients; c += kPrinters)
                if (WaitForSingleObject(events[c], kTrapWaitMs) != WAIT_OBJECT_0) ++missed;
        }
    }

    for (std::thread& client : clients)
        client.join();
    // Set after the clients have ended, so that the queue is sampled for as long as they load it.
    done = true;
    monitor.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(missed, 0);
    EXPECT_LE(peakDepth.load(), kQueueLimit);

    for (int p = 0; p < kPrinters; ++p)
        EXPECT_EQ(bus->ClearTicket(pusherTickets[p]), 1);
    for (int c = 0; c < kClients; ++c) {
        std::string name = clientEventName(c);
        EXPECT_EQ(bus->DisableTrap(held[c], 0, 0, name.c_str(), 1, nullptr, nullptr, nullptr), 1);
        CloseHandle(events[c]);
    }
    // Two clients share each printer's context: disconnect once, then let go.
    for (int c = 0; c < kClients; ++c) {
        // The first four clients cover the four printers once; clients 4 to 7 merely give their
        // tickets back.
        if (c < kPrinters) {
            EXPECT_EQ(bus->Disconnect(held[c]), 1);
        }
        EXPECT_EQ(bus->ClearTicket(held[c]), 1);
    }
    // Every ticket is released: no context is left for any printer's port.
    for (int p = 0; p < kPrinters; ++p) {
        PrinterPortInfo entry = loadEntry(p);
        EXPECT_EQ(bus->GetTicket(nullptr, entry.PortName, nullptr, nullptr, nullptr), 0u);
    }
    // The bus stops while the simulators still run, since they are destroyed at the end of the
    // test.
    bus->StopStatusSystem();
    Bus::DeleteInstance();
}

// Measures the same four healthy printers twice, first alone and then while four threads keep
// asking two printers that cannot answer. The paces are printed; the assertions are that no
// healthy query fails and that every query to the other two does.
TEST(BusLoadTest, HealthyPrintersKeepTheirPaceBesideADrippingAndAnOfflinePrinter)
{
    constexpr int kHealthy = 4;
    constexpr int kLoadClients = 8;
    constexpr int kQueriesPerClient = 1000;
    kv::test::TempStateRoot root;
    // The times scaled down: a port call has two seconds, and the dripping
    // printer sends one byte a second, so that no reply of it ever comes
    // whole. A healthy reply under the sanitizers on a busy host has come
    // later than 300 ms.
    ::setenv("KV_HOST_PORT_TIMEOUT_MS", "2000", 1);
    std::vector<std::unique_ptr<kv::test::PrinterSimulator>> printers;
    // One more than the healthy ones: printers 0 to 3 are measured, and printer 4, on LPT5:, is
    // the one that drips later.
    for (int p = 0; p <= kHealthy; ++p) {
        std::string device = "KVProtocol" + std::to_string(p);
        auto fixture =
            kv::test::WriteQuillmarkFixture(root.path() / device, "MFG:Korvane;MDL:KV QUILLMARK Q30;CMD:PJL,PML;", 1);
        printers.push_back(std::make_unique<kv::test::PrinterSimulator>(fixture, device, 4, 2048));
        ASSERT_TRUE(printers.back()->Running());
    }
    auto agentFixture =
        kv::test::WriteQuillmarkFixture(root.path() / "agentfixture", "MFG:Korvane;MDL:KV QUILLMARK Q30;", 1);
    auto agent = std::make_unique<kv::test::SnmpAgent>(root.path() / "agent", "marble.2", agentFixture);
    ASSERT_EQ(agent->Error(), "");
    HKEY key = nullptr;
    // The last part of the key is the port name, which must match the name given to the spooler
    // and the one in the ticket's entry.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                  "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\KV Standard TCP/IP Port\\Ports\\IP_127.0.0.1",
                  0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const char address[] = "127.0.0.1";
    const DWORD portNumber = 9101;  // the print server's second port
    // String sizes include the terminating zero, so the empty host name has size 1.
    RegSetValueExA(key, "HostName", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
    RegSetValueExA(key, "IPAddress", 0, REG_SZ, reinterpret_cast<const BYTE*>(address), sizeof address);
    RegSetValueExA(key, "PortNumber", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&portNumber), 4);
    RegCloseKey(key);
    kv::platform::SpoolerControl::putPort(
        {u"IP_127.0.0.1", u"KV Standard TCP/IP Port", u"KV Standard TCP/IP Port", PORT_TYPE_WRITE});

    Bus* bus = Bus::Instance();
    ASSERT_NE(bus, nullptr);
    ASSERT_EQ(bus->StartStatusSystem(), 1);
    // The entry is taken by value because GetTicket wants a pointer to a modifiable one. EXPECT is
    // used since a fatal assertion cannot return from a lambda that yields a ticket.
    const auto connect = [&](PrinterPortInfo entry) {
        uint32_t ticket = bus->GetTicket(&entry);
        DiscoverInfo info {};
        EXPECT_EQ(bus->Connect(ticket, &info, entry.FriendlyName, entry.PortName, kLoadRealName), CONNECT_OK)
            << entry.PortName;
        return ticket;
    };
    std::vector<uint32_t> healthy;
    for (int p = 0; p < kHealthy; ++p)
        healthy.push_back(connect(loadEntry(p)));
    const uint32_t dripping = connect(loadEntry(kHealthy));
    // Borrows the tags and the real name; without the new port name this would be a second ticket
    // for LPT1:.
    PrinterPortInfo network = loadEntry(0);
    std::strcpy(network.FriendlyName, "Quill Net");
    std::strcpy(network.PortName, "IP_127.0.0.1");
    const uint32_t offline = connect(network);
    // Both must answer now, so that their later failures come from the dripping and the lost agent
    // and not from a bad connection.
    ASSERT_EQ(pageCount(*bus, dripping), 4711);
    ASSERT_EQ(pageCount(*bus, offline), 4711);

    // A first round warms the queues' workers and the simulators up.
    EXPECT_EQ(measure(*bus, healthy, kLoadClients, kQueriesPerClient / 10).failed, 0u);
    const Pace alone = measure(*bus, healthy, kLoadClients, kQueriesPerClient);
    printPace("healthy printers alone", alone);
    EXPECT_EQ(alone.failed, 0u);

    // One printer starts to drip, the network one goes away; clients keep
    // asking both while the healthy printers are measured again.
    ASSERT_TRUE(printers[kHealthy]->Control("drip 1000"));
    // Both printers are broken before the threads start, since a single good answer would count
    // against the test.
    agent.reset();
    std::atomic<bool> done {false};
    std::atomic<int> badAnswers {0};
    std::atomic<int> badQueries {0};
    std::vector<std::thread> stuck;
    for (uint32_t ticket : {dripping, dripping, offline, offline}) {
        stuck.emplace_back([&, ticket] {
            // The flag is looked at between queries, so the join below waits until the query under
            // way has failed.
            while (!done) {
                if (pageCount(*bus, ticket) != -1) ++badAnswers;
                ++badQueries;
            }
        });
    }
    const Pace beside = measure(*bus, healthy, kLoadClients, kQueriesPerClient);
    done = true;
    for (std::thread& thread : stuck)
        thread.join();
    printPace("healthy printers beside a dripping and an offline printer", beside);
    std::printf("dripping and offline printers: %d queries, all failed\n", badQueries.load());
    EXPECT_EQ(beside.failed, 0u);
    // Shows that the broken printers really were being asked during the second measurement.
    EXPECT_GT(badQueries.load(), 0);
    EXPECT_EQ(badAnswers.load(), 0);

    for (uint32_t ticket : healthy) {
        EXPECT_EQ(bus->Disconnect(ticket), 1);
        EXPECT_EQ(bus->ClearTicket(ticket), 1);
    }
    for (uint32_t ticket : {dripping, offline}) {
        EXPECT_EQ(bus->Disconnect(ticket), 1);
        EXPECT_EQ(bus->ClearTicket(ticket), 1);
    }
    bus->StopStatusSystem();
    Bus::DeleteInstance();
    ::unsetenv("KV_HOST_PORT_TIMEOUT_MS");
}
