/*
 * Provides the counterparts that the status tests talk to: child processes running snmpd and
 * pmlsim, and a printer played inside the test process. Fixture files hold the object values, and
 * pmlsim serves them either behind snmpd through pass_persist or directly as a port device. A
 * constructor that starts a child blocks until the peer is reachable or the start limit runs out,
 * so a test has to look at Error() or Running() before relying on it. The scripted printer instead
 * shares a request log and an outbox between the test's thread and the driver's thread under one
 * mutex, and PmlReply and PmlTrap build messages fit for that outbox.
 */
#include "tests/toolbox/bus/status/TestPeers.h"

#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"
#include "platform/host/StateRoot.h"
#include "platform/ports/PortDevice.h"
#include "toolbox/bus/pml/PMLTypes.h"
#include "toolbox/bus/pml/PMLObjectRequest.h"
#include "toolbox/bus/queue/CBusRequest.h"
#include "toolbox/bus/queue/CStatusMechanism.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kv::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSnmpd = "/usr/sbin/snmpd";
// Bounds the start-up wait of both SnmpAgent and PrinterSimulator; a child that exits earlier ends
// the wait early.
constexpr auto kStartLimit = std::chrono::seconds(10);

// A UDP port on loopback that nothing is bound to just now.
int freeUdpPort()
{
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // The zeroed sin_port lets the kernel choose the port, and getsockname reads the choice back
    // in network order. If either call fails, the result stays 0.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Sends one SNMP GET of the device ID and answers whether any reply came.
[[gnu::noinline]] bool agentAnswers(int port, const std::string& community)
{
    // SEQUENCE { version 0, community, GetRequest { id 1, 0, 0, { { oid, NULL } } } }
    std::vector<uint8_t> oid = {0x2B, 6, 1, 4, 1, 11, 2, 3, 9, 1, 1, 7, 0};
    // The sequence length counts the two OID header bytes, the OID itself and the two bytes of the
    // NULL: 13 + 4 = 17.
    std::vector<uint8_t> bind = {0x30, static_cast<uint8_t>(oid.size() + 4), 0x06, static_cast<uint8_t>(oid.size())};
    bind.insert(bind.end(), oid.begin(), oid.end());
    bind.insert(bind.end(), {0x05, 0x00});
    std::vector<uint8_t> pdu = {0x02, 1, 1, 0x02, 1, 0, 0x02, 1, 0, 0x30, static_cast<uint8_t>(bind.size())};
    pdu.insert(pdu.end(), bind.begin(), bind.end());
    // Every length here is a single BER byte, which holds at most 127. The PDU takes 30 bytes, so
    // the body is 37 bytes plus the community, and a community of up to 90 characters fits.
    std::vector<uint8_t> body = {0x02, 1, 0, 0x04, static_cast<uint8_t>(community.size())};
    body.insert(body.end(), community.begin(), community.end());
    body.push_back(0xA0);
    body.push_back(static_cast<uint8_t>(pdu.size()));
    body.insert(body.end(), pdu.begin(), pdu.end());
    std::vector<uint8_t> message = {0x30, static_cast<uint8_t>(body.size())};
    message.insert(message.end(), body.begin(), body.end());

    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    // Without the 200 ms receive timeout, recv would block for good while snmpd is not yet
    // listening, and the caller's deadline would never be checked.
    timeval timeout {0, 200000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::sendto(fd, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    uint8_t reply[512];
    ssize_t n = ::recv(fd, reply, sizeof reply, 0);
    ::close(fd);
    // The reply is not decoded, so one carrying an SNMP error counts as well. What matters is that
    // the agent is up and accepts this community.
    return n > 0;
}

// Starts arguments[0] as a child process and returns its pid, or -1 when fork fails. The settings
// are added to the inherited environment, and stdout and stderr are appended to the output file.
// execv does not search PATH, so the program has to be given with its path. If it cannot be run,
// the child ends with status 127, which the parent sees only through waitpid.
pid_t spawn(
    const std::vector<std::string>& arguments, const std::vector<std::string>& environment, const fs::path& output)
{
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    for (const std::string& setting : environment)
        ::putenv(const_cast<char*>(setting.c_str()));
    FILE* log = std::fopen(output.c_str(), "a");
    if (log) {
        ::dup2(fileno(log), 1);
        ::dup2(fileno(log), 2);
    }
    // These pointers, like those given to putenv, refer to the caller's strings. The child has its
    // own copy of that memory until execv replaces it.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// Waits for the child after the signal, so that no zombie is left and the process is gone on
// return. Setting pid to -1 makes a second call do nothing.
void stop(pid_t& pid)
{
    // kill treats 0 as the caller's own process group and -1 as every process it may signal, so
    // neither may get through.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
}

// A file that is missing or cannot be opened reads as an empty string, so a log nobody has written
// to yet looks the same as an empty one.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

ObjectAnswer ExecuteObjectRequest(CStatusMechanism& mechanism, uint8_t command, std::vector<uint8_t> identifier,
    std::vector<uint8_t> value, uint8_t type, CTrapNotifier* notifier)
{
    CBusRequest request(nullptr, 0, 1024, &mechanism, nullptr, notifier, eBusRequest_Object);
    ObjectAnswer answer;
    // A request that cannot be built returns the default answer: not done, status 0, no value.
    if (!BuildObjectRequest(request, command, identifier, value, type)) return answer;
    answer.done = mechanism.Execute(request);
    // The mechanism leaves its result in the request's own payload, so the record is decoded again
    // from there. This happens even when Execute returned false, which lets a test see the status
    // of a failed request.
    kv::platform::ByteReader reader({request.Payload(), request.PayloadLength()});
    PMLObjectRequest record;
    if (!GetPMLObjectRequest(reader, record)) return answer;
    answer.status = record.valueLength;
    // A negative length is a status and has no bytes to copy. A length beyond the record's storage
    // is still reported in status, but the value stays empty.
    if (record.valueLength > 0 && static_cast<size_t>(record.valueLength) <= record.value.size())
        answer.value.assign(record.value.begin(), record.value.begin() + record.valueLength);
    return answer;
}

fs::path WritePrinterFixture(const fs::path& directory)
{
    // The directory must already exist, because ofstream does not create it. SnmpAgent makes it
    // along with its state directory before calling this.
    fs::path path = directory / "printer.fixture";
    std::ofstream out(path);
    out << "# The model, the status word, a writable setting and a trap object of a Quillmark.\n"
           "deviceid MFG:Korvane;MDL:Quillmark Q80;CMD:PJL,PML;\n"
           "1.1.3.2 text Quillmark Q80\n"
           "1.1.2.4 bitset 5\n"
           "1.1.2.6 enum 4\n"
           "1.4.1.5.1.1 enum 2\n"
           "1.4.1.2.19 binary 00 01 02 80\n";
    return path;
}

// A Quillmark Q30 (MIB type 2048): every object its status queries read.
fs::path WriteQuillmarkFixture(const fs::path& directory, const std::string& deviceId, uint32_t nearDays)
{
    // The heads and supplies carry differing values, so a mixed-up index shows: head 1 has drop
    // volume 12000 and head 4 has 15000. The first three supplies cover a date of 4000, no date at
    // all and a date of 0; only the fourth one's date varies, so nearDays = 9000 gives
    // "KV-25~9000".
    fs::create_directories(directory);
    fs::path path = directory / "q30.fixture";
    std::ofstream out(path);
    out << "deviceid " << deviceId << "\n"
        << "1.1.2.4 bitset 1\n"            // row 0: busy
        << "1.1.3.2 text Quillmark Q30\n"  // row 4
        << "1.1.3.6 text FW 2.17\n"        // row 5
        << "1.4.1.2.1 bitset 0\n"          // row 10: status bits
        << "1.4.1.2.5 int 4711\n"          // row 11: page count
        << "1.4.1.2.14 int 3\n"            // row 15: page position
        << "1.4.1.2.19 int 0\n"            // row 18
        << "1.4.1.5.2.3 bitset 0\n"        // row 24
        << "1.4.1.5.2.4 bitset 0\n"        // row 25
        << "1.4.1.5.2.11 bitset 0\n"       // row 30
        << "1.4.1.5.3.1.1 text TRI\n"      // row 31: pen type
        << "1.4.1.3.2.2 bitset 0\n"        // row 43: tray bits
        << "1.4.1.3.2.3 bitset 4\n"        // row 44
        << "1.4.1.5.2.13 bitset 0\n"       // rows 46 to 51
        << "1.4.1.5.2.15 bitset 0\n"
        << "1.4.1.5.2.16 bitset 0\n"
        << "1.4.1.5.2.17 bitset 0\n"
        << "1.4.1.5.2.18 bitset 0\n"
        << "1.4.1.5.2.19 bitset 0\n"
        << "1.4.1.5.3.1.9 enum 1\n"  // head status and drop volume of heads 1 to 4
        << "1.4.1.5.3.1.12 int 12000\n"
        << "1.4.1.5.3.2.9 enum 2\n"
        << "1.4.1.5.3.2.12 int 13000\n"
        << "1.4.1.5.3.3.9 enum 3\n"
        << "1.4.1.5.3.3.12 int 14000\n"
        << "1.4.1.5.3.4.9 enum 4\n"
        << "1.4.1.5.3.4.12 int 15000\n"
        << "1.4.1.5.4.1.1 int 80\n"  // supplies: level, source, part and date
        << "1.4.1.5.4.1.2 enum 1\n"
        << "1.4.1.5.4.1.4 text KV-15~4000\n"
        << "1.4.1.5.4.2.1 int 60\n"
        << "1.4.1.5.4.2.2 enum 2\n"
        << "1.4.1.5.4.2.4 text KV-23\n"
        << "1.4.1.5.4.3.1 int 40\n"
        << "1.4.1.5.4.3.2 enum 3\n"
        << "1.4.1.5.4.3.4 text KV-78~0\n"
        << "1.4.1.5.4.4.1 int 20\n"
        << "1.4.1.5.4.4.2 enum 1\n"
        << "1.4.1.5.4.4.4 text KV-25~" << nearDays << "\n"
        << "1.4.1.2.11 bitset 0\n"              // row 89
        << "1.1.3.3 text SN12345\n"             // row 90
        << "1.4.1.5.1.8 bitset 15\n"            // row 91: no supply changed
        << "1.1.6.2.4.1 int 0\n"                // row 92
        << "1.4.1.2.30 text Ready\n"            // row 94
        << "1.1.6.2.2.1.2.1 text report.doc\n"  // row 95
        << "1.1.2.8 text BOD-7\n"               // row 127
        << "1.4.1.2.31 binary 01 02 03 04\n"    // row 132
        << "1.1.5.2 enum 1\n"                   // row 135
        << "1.4.1.2.33 binary AA BB\n"          // row 136
        << "1.4.1.5.2.24 bitset 0\n";           // row 137
    return path;
}

SnmpAgent::SnmpAgent(const fs::path& directory, const std::string& readCommunity, const fs::path& served)
    : m_directory(directory)
{
    // Returning here leaves m_pid at -1 and the port setting untouched, so a test can skip or fail
    // on Error().
    if (::access(kSnmpd, X_OK) != 0) {
        m_error = std::string(kSnmpd) + " is not installed (scripts/install-deps.sh installs snmpd)";
        return;
    }
    fs::create_directories(directory / "state");
    fs::path fixture = served.empty() ? WritePrinterFixture(directory) : served;
    int port = freeUdpPort();
    {
        // The inner block closes the stream, and so flushes the file, before snmpd is started and
        // reads it.
        std::ofstream config(directory / "snmpd.conf");
        config << "rocommunity " << readCommunity << " 127.0.0.1\n"
               << "rwcommunity tangerow 127.0.0.1\n"
               << "pass_persist .1.3.6.1.4.1.11.2.3.9 " << PMLSIM_PATH << " snmp-pass " << fixture.string() << " "
               << (directory / "sets.log").string() << "\n";
        // The Host Resources and Printer MIB objects come from the fixture too.
        for (const char* standard : {".1.3.6.1.2.1.25", ".1.3.6.1.2.1.43"})
            config << "pass_persist " << standard << " " << PMLSIM_PATH << " snmp-pass " << fixture.string() << " "
                   << (directory / "sets.log").string() << "\n";
    }
    std::string endpoint = "udp:127.0.0.1:" + std::to_string(port);
    // -f keeps snmpd in the foreground; otherwise it would detach, and the pid held here would
    // belong to a process that exits at once. -Lo logs to stdout, which spawn sends to snmpd.log.
    // -C with -c makes it read this configuration alone, and the state directory keeps its
    // persistent files away from the system's.
    m_pid =
        spawn({kSnmpd, "-f", "-Lo", "-C", "-c", (directory / "snmpd.conf").string(), "-I",
                  "-smux,mteTrigger,mteTriggerConf,hr_system,hr_storage,hr_device,hr_other,hr_proc,hr_network,hr_print,"
                  "hr_disk,hr_partition,hr_filesys,hr_swrun,hr_swinst,hrh_storage,hrh_filesys",
                  endpoint},
            {"SNMP_PERSISTENT_DIR=" + (directory / "state").string(), "SNMPCONFPATH=" + directory.string(),
                "MIBS=", "MIBDIRS=" + (directory / "mibs").string()},
            directory / "snmpd.log");
    auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    // Polls until the agent replies, since a running process may not have opened its port yet.
    // WNOHANG notices an snmpd that has already exited, for example over a bad option, without
    // waiting out the ten seconds.
    while (!agentAnswers(port, readCommunity)) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid || std::chrono::steady_clock::now() > deadline) {
            m_pid = -1;
            // The log is copied into the error, so the test's failure message shows what snmpd
            // itself reported.
            m_error = "snmpd did not start: " + readFile(directory / "snmpd.log");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::setenv("KV_HOST_SNMP_PORT", std::to_string(port).c_str(), 1);
}

// The port setting belongs to the whole process: a second agent alive at the same time would
// overwrite it, and the first one destroyed would remove it for both. Use one agent at a time.
SnmpAgent::~SnmpAgent()
{
    stop(m_pid);
    ::unsetenv("KV_HOST_SNMP_PORT");
}

std::string SnmpAgent::SetsLog() const { return readFile(m_directory / "sets.log"); }

PrinterSimulator::PrinterSimulator(const fs::path& fixture, const std::string& device, int status, uint32_t mibType)
    : m_device(device)
{
    fs::path devicePath = kv::platform::stateRoot() / "devices" / device;
    // A simulator that was killed leaves its socket behind; the new one is
    // ready once it has made its own.
    std::error_code ignored;
    fs::remove(devicePath, ignored);
    // The simulator's output goes to a log beside the fixture, named after the device, so
    // simulators for different devices can share one fixture.
    m_pid = spawn({PMLSIM_PATH, "serve", "--device", device, "--status", std::to_string(status), "--mib",
                      std::to_string(mibType), fixture.string()},
        {}, fixture.parent_path() / ("pmlsim-" + device + ".log"));
    auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    // The appearance of the device path is the sign of readiness. After a failed start Running()
    // is false; after a good one it stays true even if the simulator exits later, as nothing
    // checks again.
    while (!fs::exists(devicePath)) {
        int exit = 0;
        if (::waitpid(m_pid, &exit, WNOHANG) == m_pid || std::chrono::steady_clock::now() > deadline) {
            stop(m_pid);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

PrinterSimulator::~PrinterSimulator() { stop(m_pid); }

bool PrinterSimulator::Control(const std::string& command) const
{
    // The line goes through the shell, so command may hold several words. Only stdout is
    // discarded; error messages still reach the test's output, and success is an exit status of 0.
    std::string line = std::string(PMLSIM_PATH) + " " + command + " --device " + m_device + " > /dev/null";
    return std::system(line.c_str()) == 0;
}

std::string PrinterSimulator::Received() const
{
    // The state root is looked up at the time of the call, so it must still be the one the
    // simulator was started under.
    return readFile(kv::platform::stateRoot() / "pmlsim" / m_device / "received.log");
}

ScriptedPrinter::ScriptedPrinter(const std::string& device)
    : m_driver(device, [this](const FakePortDriver::Request& request) { return Serve(request); })
{ }

void ScriptedPrinter::OnRequest(std::function<std::vector<Bytes>(const Bytes& request)> answer)
{
    // Serve holds this same lock while it runs the callback. The mutex is not recursive, so a
    // callback must not call Send, Requests or any other locking method of this class; it returns
    // its messages instead.
    std::lock_guard<std::mutex> lock(m_lock);
    m_answer = std::move(answer);
}

void ScriptedPrinter::Send(Bytes message)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_outbox.push_back(std::move(message));
}

std::vector<ScriptedPrinter::Bytes> ScriptedPrinter::Requests() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
}

int ScriptedPrinter::Acknowledgements() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_acknowledgements;
}

size_t ScriptedPrinter::Queued() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_outbox.size();
}

FakePortDriver::Reply ScriptedPrinter::Serve(const FakePortDriver::Request& request)
{
    std::lock_guard<std::mutex> lock(m_lock);
    FakePortDriver::Reply reply;
    switch (request.op) {
    case ePortOp_Read:
        // A message larger than the host's buffer is neither cut nor dropped. It stays at the
        // front, so the read returns no bytes and later messages wait behind it: a 20-byte message
        // is not delivered to a 16-byte read.
        if (!m_outbox.empty() && m_outbox.front().size() <= request.capacity) {
            reply.output = std::move(m_outbox.front());
            m_outbox.pop_front();
        }
        break;
    case ePortOp_Write: {
        const Bytes& message = request.input;
        // A two-byte trap acknowledgement is only counted. It is not logged as a request and does
        // not reach the callback, so it cannot use up a scripted answer.
        if (message.size() == 2 && message[0] == ePMLCommand_TrapAck) {
            ++m_acknowledgements;
        } else {
            m_requests.push_back(message);
            if (m_answer)
                for (Bytes& answer : m_answer(message))
                    m_outbox.push_back(std::move(answer));
        }
        // A write is answered with the number of bytes taken, which is always the full message.
        kv::platform::ByteWriter(reply.output).writeU32(static_cast<uint32_t>(message.size()));
        break;
    }
    default:
        switch (request.code) {
        case 0x182000: {  // the device ID after its big-endian length, which counts itself
            const std::string id = "MFG:Korvane;MDL:Quillmark Q80;CMD:PJL,PML;";
            // The high length byte is fixed at 0, so the ID may have at most 253 characters. The
            // present 42 characters give the bytes 0 and 44.
            reply.output = {0, static_cast<uint8_t>(id.size() + 2)};
            reply.output.insert(reply.output.end(), id.begin(), id.end());
            break;
        }
        case 0x182008:
            reply.output = {4};
            break;
        case 0x182010:
            reply.output = {1};
            break;
        default:
            // Any other control code fails, so the host sees a refused request rather than an
            // empty success.
            reply.success = false;
            break;
        }
    }
    return reply;
}

namespace {

// One PML element: the type in the upper six bits of the first header byte,
// the 10-bit length across the rest of the header.
void appendElement(std::vector<uint8_t>& out, uint8_t type, const std::vector<uint8_t>& data)
{
    // A length of 300 (0x12C) puts 1 in the low two bits here and 0x2C in the next byte. Ten bits
    // hold at most 1023, so longer data would be announced with a wrong length.
    out.push_back(static_cast<uint8_t>(type << 2 | (data.size() >> 8 & 0x03)));
    out.push_back(static_cast<uint8_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

}  // namespace

std::vector<uint8_t> PmlReply(uint8_t command, const std::vector<uint8_t>& identifier, uint8_t outcome,
    uint8_t valueType, const std::vector<uint8_t>& value)
{
    // A reply repeats the command with its top bit set, so command 1 comes back as 0x81. The value
    // element is appended whatever the outcome, and an empty value still adds its two-byte header
    // with length 0.
    std::vector<uint8_t> reply {static_cast<uint8_t>(command | 0x80), outcome};
    appendElement(reply, ePMLType_ObjectId, identifier);
    appendElement(reply, valueType, value);
    return reply;
}

std::vector<uint8_t> PmlTrap(const std::vector<uint8_t>& identifier, uint8_t value)
{
    // Unlike a reply, a trap has no outcome byte and its command goes out unchanged. The value is
    // a one-byte enumeration, so it ranges from 0 to 255.
    std::vector<uint8_t> trap {ePMLCommand_Trap};
    appendElement(trap, ePMLType_ObjectId, identifier);
    appendElement(trap, ePMLType_Enumeration, {value});
    return trap;
}

}  // namespace kv::test
