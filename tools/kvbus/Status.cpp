/*
 * Lists printer ports, runs one status query or watches a printer's events; each command creates
 * the shared bus and deletes it when done. Query and watch work through a Connection, which finds
 * the port by friendly name, starts the status system, takes a ticket and connects, then undoes
 * this in its destructor. It therefore has to go out of scope before the bus is deleted. The
 * signal handler and the watch loop share one atomic flag, so an interrupt ends the loop and the
 * cleanup still runs.
 */
#include "tools/kvbus/Status.h"

#include "platform/files/PrintableName.h"
#include "platform/kvcommon/CSList.h"
#include "platform/threads/Sync.h"
#include "toolbox/bus/Bus.h"
#include "toolbox/bus/BusEnums.h"
#include "toolbox/bus/CQueryRecord.h"
#include "toolbox/bus/EventType.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// runQuery decodes the results of these two queries as an EventRecord, in addition to the plain
// dump. The watch reads the first one each time.
constexpr uint16_t kQueryCurrentEvent = 204;
constexpr uint16_t kQueryEventInfo = 205;
// Longest single wait in the watch loop, and so roughly how late an interrupt or the end of the
// time can be noticed.
constexpr DWORD kWatchPollMs = 500;

std::atomic<bool> g_interrupted {false};

// Only sets the flag, because little else is allowed inside a signal handler; the loop in runWatch
// does the rest.
void onInterrupt(int) { g_interrupted = true; }

// The type is the index, so the order of the names is the mapping: 2 gives "USB". With eight
// names, 8 and above give "unknown".
const char* portTypeName(uint32_t type)
{
    static const char* const kNames[] = {"LPT", "COM", "USB", "FILE", "SNMP", "shared", "infrared", "DOT4"};
    return type < sizeof kNames / sizeof kNames[0] ? kNames[type] : "unknown";
}

// Indexed by the result code in the same way, so a name may not be moved or inserted without
// changing the mapping.
const char* connectResultName(uint32_t result)
{
    static const char* const kNames[] = {"CONNECT_FAIL", "CONNECT_OK", "CONNECT_OK_DIFFERENT_MODEL",
        "CONNECT_FAIL_UNSUPPORTED_MODEL", "CONNECT_FAIL_DISCOVER_PORT", "CONNECT_FAIL_DISCOVER_MODEL",
        "CONNECT_FAIL_DISCOVER_STATUS_MECHANISM"};
    return result < sizeof kNames / sizeof kNames[0] ? kNames[result] : "unknown";
}

// A type without a name keeps its number: if 300 had none, it would read "EVENT_300".
std::string eventName(uint32_t type)
{
    const char* name = EventTypeName(type);
    return name ? name : "EVENT_" + std::to_string(type);
}

// The port-list entries of the machine, copied.
std::vector<PrinterPortInfo> portList(Bus& bus)
{
    CSList list;
    CSListIterator iterator(list);
    bus.EnumPrinterPortList(list, iterator);
    std::vector<PrinterPortInfo> entries;
    // Entries are copied by value because DestroyPrinterPortList below ends the list they come
    // from. Callers can keep the copies without caring about the bus's list.
    for (iterator.Head(); iterator.IsValid(); iterator.GetNext())
        entries.push_back(*static_cast<PrinterPortInfo*>(iterator.Peek()));
    bus.DestroyPrinterPortList(list, iterator);
    return entries;
}

// A connected ticket for the printer's first port; 0 with a message when
// there is none.
class Connection {
public:
    Connection(Bus& bus, const char* printer) : m_bus(bus)
    {
        for (PrinterPortInfo& entry : portList(bus)) {
            // The match is exact, including case, and the first matching port wins: the
            // constructor returns after trying it, even when the connection fails.
            if (std::strcmp(entry.FriendlyName, printer) != 0) continue;
            // The status system is started before the ticket is requested. The destructor takes
            // the steps back in the opposite order.
            bus.StartStatusSystem();
            m_ticket = bus.GetTicket(&entry);
            DiscoverInfo info {};
            uint32_t result = bus.Connect(m_ticket, &info, entry.FriendlyName, entry.PortName, entry.RealName);
            std::string protocol = info.DetectedProtocol[0]
                ? ", protocol " + kv::platform::printableName(info.DetectedProtocol)
                : std::string();
            std::printf("%s on %s: %s (model %s, mechanism %u%s)\n", kv::platform::printableName(printer).c_str(),
                kv::platform::printableName(entry.PortName).c_str(), connectResultName(result),
                info.DetectedModel[0] ? kv::platform::printableName(info.DetectedModel).c_str() : "none",
                info.StatusMechanism, protocol.c_str());
            // A printer that turns out to be a different model is still connected and can be
            // queried. Every other result leaves the ticket held but hidden from callers.
            m_connected = result == CONNECT_OK || result == CONNECT_OK_DIFFERENT_MODEL;
            return;
        }
        std::fprintf(stderr, "kvbus: no printer of a supported model is called %s\n",
            kv::platform::printableName(printer).c_str());
    }
    ~Connection()
    {
        if (m_ticket) {
            // A ticket whose connection failed still has to be cleared, but there is nothing to
            // disconnect.
            if (m_connected) m_bus.Disconnect(m_ticket);
            m_bus.ClearTicket(m_ticket);
            m_bus.StopStatusSystem();
        }
    }
    // A copy would disconnect and clear the same ticket a second time.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Nonzero only after a successful connection, so callers need just this one test.
    uint32_t Ticket() const { return m_connected ? m_ticket : 0; }

private:
    Bus& m_bus;
    uint32_t m_ticket = 0;
    bool m_connected = false;
};

// Hex dump with 16 bytes to a row: offset, hex values, then the printable characters with dots for
// the others. A record of 20 bytes gives the rows 0000 and 0010.
void printRecord(const std::vector<uint8_t>& record)
{
    for (size_t row = 0; row < record.size(); row += 16) {
        std::printf("%04zx ", row);
        // Runs the full 16 columns even in a short last row, filling up with three blanks per
        // missing byte, so that the character column stays aligned.
        for (size_t i = row; i < row + 16; ++i)
            i < record.size() ? std::printf(" %02x", record[i]) : std::printf("   ");
        std::printf("  ");
        for (size_t i = row; i < row + 16 && i < record.size(); ++i)
            std::putchar(record[i] >= 0x20 && record[i] < 0x7F ? record[i] : '.');
        std::printf("\n");
    }
}

// The current event as one line: its time, type, name and priority.
void printCurrentEvent(Bus& bus, uint32_t ticket)
{
    EventRecord record {};
    if (!bus.QueryPrinter(ticket, kQueryCurrentEvent, 0, &record, sizeof record)) {
        std::printf("the current event cannot be read\n");
        return;
    }
    // The time shown is this machine's local time at the moment of reading; it is not taken from
    // the record.
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    std::printf(
        "%s %3u %s (priority %u)\n", stamp, record.EventType, eventName(record.EventType).c_str(), record.Priority);
    // Makes each event visible at once when the watch is piped or redirected.
    std::fflush(stdout);
}

}  // namespace

int runPorts()
{
    Bus* bus = Bus::Instance();
    if (!bus) return 1;
    // The copies stay usable while the bus is asked for the port type of each one below.
    std::vector<PrinterPortInfo> entries = portList(*bus);
    std::printf("%zu ports of printers of supported models\n", entries.size());
    for (const PrinterPortInfo& e : entries) {
        std::printf("%s\n  real name: %s\n  port: %s (%s)\n", kv::platform::printableName(e.FriendlyName).c_str(),
            kv::platform::printableName(e.RealName).c_str(), kv::platform::printableName(e.PortName).c_str(),
            portTypeName(bus->GetPrinterPortType(e.FriendlyName, e.PortName)));
        if (e.Shared) std::printf("  shared as: %s\n", kv::platform::printableName(e.ShareName).c_str());
        // An empty host name means there is no remote side to print; otherwise the line reads as
        // \\host\share.
        if (e.RemoteHostName[0])
            std::printf("  remote: \\\\%s\\%s\n", kv::platform::printableName(e.RemoteHostName).c_str(),
                kv::platform::printableName(e.RemoteSharedName).c_str());
    }
    Bus::DeleteInstance();
    return 0;
}

int runQuery(const std::string& printer, const std::string& queryId, const std::string& parameterText)
{
    char* end = nullptr;
    unsigned long id = std::strtoul(queryId.c_str(), &end, 10);
    // The range is tested before the cast, since 65740 would otherwise turn into 204 and run the
    // wrong query. Trailing characters, as in "204x", also give size 0, which is reported as an
    // unknown id before any bus exists.
    uint32_t size = id <= 0xFFFF && !*end ? QueryResultSize(static_cast<uint16_t>(id)) : 0;
    if (size == 0) {
        std::fprintf(stderr, "kvbus: no status query has the id %s\n", queryId.c_str());
        return 2;
    }
    // Base 0 accepts 0x notation, and an empty text gives 0. A leading zero means octal, so "010"
    // is 8.
    uint32_t parameter = static_cast<uint32_t>(std::strtoul(parameterText.c_str(), nullptr, 0));
    Bus* bus = Bus::Instance();
    if (!bus) return 1;
    int status = 1;
    {
        // The enclosing block ends the connection before DeleteInstance, because its destructor
        // still calls the bus.
        Connection connection(*bus, printer.c_str());
        if (connection.Ticket()) {
            std::vector<uint8_t> record(size);
            if (bus->QueryPrinter(connection.Ticket(), static_cast<uint16_t>(id), parameter, record.data(), size)) {
                std::printf("query %lu: %u bytes\n", id, size);
                printRecord(record);
                if (id == kQueryCurrentEvent || id == kQueryEventInfo) {
                    EventRecord event {};
                    // Copied out because a byte buffer may not be read as an EventRecord in place.
                    // This needs the results of both ids to be at least as long as that record.
                    std::memcpy(&event, record.data(), sizeof event);
                    std::printf("event %u %s\n", event.EventType, eventName(event.EventType).c_str());
                }
                status = 0;
            } else {
                std::printf("query %lu failed\n", id);
            }
        }
    }
    Bus::DeleteInstance();
    return status;
}

int runWatch(const std::string& printer, long seconds)
{
    // Installed before the bus is created, so an interrupt while connecting does not end the
    // process without a disconnect. The loop condition then fails at its first test and the normal
    // cleanup follows.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    Bus* bus = Bus::Instance();
    if (!bus) return 1;
    int status = 1;
    {
        Connection connection(*bus, printer.c_str());
        uint32_t ticket = connection.Ticket();
        // The process id keeps two watches running at the same time from sharing one named event.
        std::string eventName = "kvbus-watch-" + std::to_string(::getpid());
        if (ticket && bus->EnableTrap(ticket, 0, 0, eventName.c_str(), 1, nullptr, nullptr, nullptr)) {
            // OpenEventA opens only a named event that already exists, so it follows EnableTrap,
            // which was given the name.
            HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, eventName.c_str());
            // Shows the starting state, so the output is not empty until the first change.
            printCurrentEvent(*bus, ticket);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            // With `seconds` at 0 or below the time is not looked at and only an interrupt ends
            // the loop.
            while (!g_interrupted && (seconds <= 0 || std::chrono::steady_clock::now() < end)) {
                bus->PollForTraps(ticket);
                // A wait that times out prints nothing and goes round again to poll; only a
                // signalled event leads to a new reading.
                if (event && WaitForSingleObject(event, kWatchPollMs) == WAIT_OBJECT_0) printCurrentEvent(*bus, ticket);
            }
            if (event) CloseHandle(event);
            // Takes the same arguments as EnableTrap, and runs while the connection still holds
            // the ticket.
            bus->DisableTrap(ticket, 0, 0, eventName.c_str(), 1, nullptr, nullptr, nullptr);
            status = 0;
        } else if (ticket) {
            std::fprintf(stderr, "kvbus: the printer's traps cannot be watched\n");
        }
    }
    Bus::DeleteInstance();
    return status;
}
