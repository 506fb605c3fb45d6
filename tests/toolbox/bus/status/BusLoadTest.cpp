// Many clients on several printers at once, while the printers send traps.
#include "platform/threads/Sync.h"
#include "tests/support/TempStateRoot.h"
#include "tests/toolbox/bus/status/TestPeers.h"
#include "toolbox/bus/Bus.h"
#include "toolbox/bus/BusDiagnostics.h"
#include "toolbox/bus/BusEnums.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kLoadRealName = "KV Quillmark Q30/Q80";
constexpr int kPrinters = 4;
constexpr int kClients = 8;
constexpr int kRounds = 20;      // per client
constexpr int kTrapChanges = 6;  // per printer
constexpr DWORD kTrapWaitMs = 10000;
constexpr uint32_t kQueueLimit = 501;  // a submission is refused only when more than 500 wait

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

std::string clientEventName(int client) { return "KvBusLoadClient" + std::to_string(client); }

}  // namespace

TEST(BusLoadTest, ClientsOnFourPrintersLoseNoTrapAndReleaseEveryTicket)
{
    kv::test::TempStateRoot root;
    std::vector<std::unique_ptr<kv::test::PrinterSimulator>> printers;
    for (int p = 0; p < kPrinters; ++p) {
        std::string device = "KVProtocol" + std::to_string(p);
        auto fixture = kv::test::WriteQuillmarkFixture(
            root.path() / device, "MFG:Korvane;MDL:KV QUILLMARK Q30;CMD:PJL,PML;", 1);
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
                if (!bus->QueryPrinter(ticket, 109, 0, hardware.data(), 240) ||
                    !bus->QueryPrinter(ticket, 102, 0, supplies.data(), 16) ||
                    !bus->QueryPrinter(ticket, 204, 0, &current, sizeof current))
                    ++failures;
                std::string name = clientEventName(c) + "_" + std::to_string(round);
                if (!bus->EnableTrap(ticket, 0, 0, name.c_str(), 1, nullptr, nullptr, nullptr) ||
                    !bus->DisableTrap(ticket, 0, 0, name.c_str(), 1, nullptr, nullptr, nullptr))
                    ++failures;
                if (!bus->ClearTicket(ticket)) ++failures;
            }
        });
    }

    // Meanwhile each printer's paper goes out and comes back.
    int missed = 0;
    std::vector<uint32_t> pusherTickets(kPrinters);
    for (int p = 0; p < kPrinters; ++p) {
        PrinterPortInfo entry = loadEntry(p);
        pusherTickets[p] = bus->GetTicket(&entry);
    }
    for (int change = 0; change < kTrapChanges; ++change) {
        for (int p = 0; p < kPrinters; ++p) {
            ASSERT_TRUE(printers[p]->Control(change % 2 == 0 ? "trap 1.4.1.3.2.2 32" : "trap 1.4.1.3.2.2 0"));
            EXPECT_EQ(bus->PollForTraps(pusherTickets[p]), 1);
            for (int c = p; c < kClients; c += kPrinters)
                if (WaitForSingleObject(events[c], kTrapWaitMs) != WAIT_OBJECT_0) ++missed;
        }
    }

    for (std::thread& client : clients)
        client.join();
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
    bus->StopStatusSystem();
    Bus::DeleteInstance();
}
