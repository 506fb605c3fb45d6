#pragma once
#include "tests/support/FakePortDriver.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

class CStatusMechanism;
class CTrapNotifier;

namespace kv::test {

// One object request performed by the mechanism on this thread: whether it
// was done, the status the mechanism left in the record (the value length or
// a negative status) and the value.
struct ObjectAnswer {
    bool done = false;
    int32_t status = 0;
    std::vector<uint8_t> value;
};
ObjectAnswer ExecuteObjectRequest(CStatusMechanism& mechanism, uint8_t command, std::vector<uint8_t> identifier,
    std::vector<uint8_t> value, uint8_t type, CTrapNotifier* notifier = nullptr);

// The PML objects both simulated printers answer.
std::filesystem::path WritePrinterFixture(const std::filesystem::path& directory);

// A Quillmark Q30 printer of MIB type 2048 answering deviceId, with every
// object its status queries read; the fourth supply's expiry is nearDays
// after 1 January 1994.
std::filesystem::path WriteQuillmarkFixture(
    const std::filesystem::path& directory, const std::string& deviceId, uint32_t nearDays);

// snmpd on 127.0.0.1 at a free UDP port, with its own configuration and state
// under directory, answering the PML objects of the fixture through pmlsim
// under the printers' prefix, and its standard objects in the Host Resources
// and Printer MIB subtrees (snmpd's own host-resources modules off): reads with readCommunity only, sets with the
// write community "tangerow". Points the host setting SNMP_PORT at it. Stopped
// by the destructor.
class SnmpAgent {
public:
    // fixture: the objects to serve; the fixture of WritePrinterFixture when empty.
    SnmpAgent(const std::filesystem::path& directory, const std::string& readCommunity,
        const std::filesystem::path& fixture = {});
    ~SnmpAgent();
    SnmpAgent(const SnmpAgent&) = delete;
    SnmpAgent& operator=(const SnmpAgent&) = delete;

    // Empty when the agent runs, else why it does not.
    const std::string& Error() const { return m_error; }
    // The sets the agent applied, one "OID TYPE HEX" line each.
    std::string SetsLog() const;

private:
    std::filesystem::path m_directory;
    pid_t m_pid = -1;
    std::string m_error;
};

// pmlsim serving the port device name (KVProtocol0 is LPT1's) under the
// current KV_ROOT. Stopped by the destructor.
class PrinterSimulator {
public:
    PrinterSimulator(const std::filesystem::path& fixture, const std::string& device = "KVProtocol0", int status = 4,
        uint32_t mibType = 256);
    ~PrinterSimulator();
    PrinterSimulator(const PrinterSimulator&) = delete;
    PrinterSimulator& operator=(const PrinterSimulator&) = delete;

    bool Running() const { return m_pid > 0; }
    // Runs "pmlsim COMMAND" against this simulator; true when it answered ok.
    bool Control(const std::string& command) const;
    // What the simulator received, one line per request.
    std::string Received() const;

private:
    std::string m_device;
    pid_t m_pid = -1;
};

// A printer on the port device (KVProtocol0 is LPT1's) whose PML traffic the
// test writes itself: it answers each request with what onRequest gives
// (nothing by default), and each host read with the next queued message, one
// message per read. The port is fully bidirectional and the device ID is that
// of a Quillmark Q80.
class ScriptedPrinter {
public:
    using Bytes = std::vector<uint8_t>;

    explicit ScriptedPrinter(const std::string& device = "KVProtocol0");

    bool Running() const { return m_driver.Running(); }
    // The messages for a request (called on the printer's thread).
    void OnRequest(std::function<std::vector<Bytes>(const Bytes& request)> answer);
    // Queues a message for the host's next read.
    void Send(Bytes message);
    // Requests written by the host, in order, trap acknowledgements apart.
    std::vector<Bytes> Requests() const;
    int Acknowledgements() const;
    size_t Queued() const;

private:
    FakePortDriver::Reply Serve(const FakePortDriver::Request& request);

    mutable std::mutex m_lock;
    std::function<std::vector<Bytes>(const Bytes&)> m_answer;
    std::deque<Bytes> m_outbox;
    std::vector<Bytes> m_requests;
    int m_acknowledgements = 0;
    FakePortDriver m_driver;  // last: its thread calls Serve until it goes
};

// PML messages a printer sends: the reply to a command about an object with
// an outcome and a value element, and a trap of one object's integer value.
std::vector<uint8_t> PmlReply(uint8_t command, const std::vector<uint8_t>& identifier, uint8_t outcome,
    uint8_t valueType, const std::vector<uint8_t>& value);
std::vector<uint8_t> PmlTrap(const std::vector<uint8_t>& identifier, uint8_t value);

}  // namespace kv::test
