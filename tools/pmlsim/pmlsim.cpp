// pmlsim: a simulated printer.
//   pmlsim serve [--device NAME] [--mib TYPE] [--status N] FIXTURE
//       answers on the port device NAME (default KVProtocol0, the device of
//       LPT1) under $KV_ROOT/devices: the device-ID, status and reset
//       controls, and PML get, set and trap (un)registration for the objects
//       of the MIB table TYPE (default 256) that FIXTURE gives values
//   pmlsim trap [--device NAME] OBJECT VALUE [COUNT]
//       pushes a trap of one object, COUNT times (default 1, at most 1000000)
//   pmlsim outcome [--device NAME] OBJECT CODE   replies to OBJECT carry the
//       outcome CODE (hex); 0 answers normally again
//   pmlsim malformed [--device NAME]             the next reply is malformed
//   pmlsim status [--device NAME] N              the port status byte
//   pmlsim drip [--device NAME] MS               every reply on the device goes
//       out one byte every MS milliseconds, as from a printer that hangs on
//       the line; 0 answers at once again
// Served as the device KVPIOVXD it is the Windows 9x port driver, which
// opens ports by name and carries reads and writes as controls.
//   pmlsim stop [--device NAME]
//   pmlsim snmp-pass FIXTURE LOG
//       an snmpd pass_persist handler for the PML objects of FIXTURE under the
//       printers' enterprise prefix, the device ID and the fixture's standard
//       objects; sets of PML objects are applied and
//       appended to LOG as "OID TYPE VALUE" lines
// Everything received on the device is appended to
// $KV_ROOT/pmlsim/NAME/received.log, one "write HEX" or "control CODE HEX"
// line per request.
#include "platform/bytes/ByteWriter.h"
#include "platform/files/PathMapping.h"
#include "platform/ports/PortDevice.h"
#include "platform/host/StateRoot.h"
#include "toolbox/bus/pml/MibTables.h"
#include "toolbox/bus/pml/PMLElement.h"
#include "toolbox/bus/pml/PMLTypes.h"
#include "tools/cli/ToolCommandLine.h"
#include "tools/pmlsim/PmlFixture.h"

#include <cctype>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The trailing dot lets pmlIdentifierOf take what follows as the object's own identifier: this
// prefix, 1.4.1.3.2.2 and a closing .0 make the full OID.
constexpr const char* kPmlPrefix = ".1.3.6.1.4.1.11.2.3.9.4.2.";
constexpr const char* kDeviceIdOid = ".1.3.6.1.4.1.11.2.3.9.1.1.7.0";
constexpr uint8_t kUnknownObject = 0x80;
constexpr size_t kMaxRequest = 1u << 16;
constexpr long kMaxTrapsAtOnce = 1000000;
// Controls of the 9x port driver (served when the device is KVPIOVXD).
constexpr uint32_t kVxdOpen = 0x182028;
constexpr uint32_t kVxdClose = 0x18202C;
constexpr uint32_t kVxdRead = 0x182030;
constexpr uint32_t kVxdWrite = 0x182034;
constexpr uint32_t kVxdPortHandle = 1;

struct Options {
    std::string device = "KVProtocol0";
    uint32_t mib = 256;
    int status = 4;
    std::vector<std::string> arguments;
};

fs::path controlPath(const std::string& device)
{
    return kv::platform::statePath("pmlsim/" + device + "/control.sock");
}
fs::path logPath(const std::string& device) { return kv::platform::statePath("pmlsim/" + device + "/received.log"); }

// The socket is bound under a name of this process and renamed into place
// once it listens: a client that finds the path can connect. Bound at the
// path itself, it would be found, and refused, between bind and listen.
int listenOn(const fs::path& path)
{
    // The process number keeps two simulators that start at once from sharing a staging name. The
    // unlink before bind clears one left by an earlier process of the same number, which would
    // make bind fail.
    const std::string staging = path.string() + "." + std::to_string(::getpid());
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The name must fit sun_path with its closing zero, or strcpy would write past the array. The
    // final path is shorter than the staging one, so it passes the same test in connectTo.
    if (staging.size() >= sizeof address.sun_path) return -1;
    std::strcpy(address.sun_path, staging.c_str());
    ::unlink(staging.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The first step to fail skips the rest. The rename also replaces a socket file left at the
    // path by an earlier run, where a direct bind would fail because the name exists.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0 ||
        ::rename(staging.c_str(), path.c_str()) != 0) {
        if (fd >= 0) ::close(fd);
        ::unlink(staging.c_str());
        return -1;
    }
    return fd;
}

int connectTo(const fs::path& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof address.sun_path) return -1;
    std::strcpy(address.sun_path, path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A stream socket may hand over fewer bytes than asked for, so the rest is read in further rounds.
// False means an error or a peer that closed early, and data may then be partly filled.
bool readAll(int fd, uint8_t* data, size_t length)
{
    while (length) {
        ssize_t n = ::read(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Goes on until the whole length is out, as one send may take less. MSG_NOSIGNAL turns a closed
// peer into a false answer instead of a SIGPIPE.
bool writeAll(int fd, const uint8_t* data, size_t length)
{
    while (length) {
        ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Encodes into a buffer of its own first and appends it once that has succeeded, so a refused
// element leaves out as it was.
void putElement(std::vector<uint8_t>& out, uint8_t type, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> element(PMLElementSize(data.size()));
    uint8_t* at = element.data();
    if (PutPMLElement(type, data.data(), data.size(), at, element.data() + element.size()))
        out.insert(out.end(), element.begin(), element.end());
}

// Holds the printer's state and works out its answers, while serve owns the sockets and passes in
// a connected descriptor or a control line. Receive interprets a write at once, but its reply
// waits in m_outbox until a later read fetches it; traps from control lines join the same queue.
class Printer {
public:
    Printer(Options options, PmlFixture fixture) : m_options(std::move(options)), m_fixture(std::move(fixture))
    {
        const MibTable& table = GetMibTable(m_options.mib);
        // The first two bytes of a table row are not part of the identifiers that messages and
        // fixtures use, so a row of eight bytes gives a six-byte key. Rows of two bytes or fewer
        // would leave an empty key and are skipped.
        for (const PMLObjectDescriptor& row : table.rows)
            if (row.IsPresent() && row.identifierLength > 2)
                m_objects.emplace(row.identifier.begin() + 2, row.identifier.begin() + row.identifierLength);
        m_log.open(logPath(m_options.device), std::ios::app);
    }

    // One device request and its reply bytes; false when the connection is
    // to be closed.
    bool ServeDevice(int fd, std::vector<uint8_t>& reply)
    {
        uint8_t header[kPortRequestHeaderSize];
        if (!readAll(fd, header, sizeof header)) return false;
        const kv::platform::PortRequestHeader request = kv::platform::decodePortRequestHeader(header);
        const uint32_t code = request.code, capacity = request.capacity, length = request.inputLength;
        // The client announces this length, so it is bounded before the buffer is allocated; 65536
        // itself still passes. The connection has to close, since the unread input would be taken
        // for the next header.
        if (length > kMaxRequest) return false;
        std::vector<uint8_t> input(length);
        if (length && !readAll(fd, input.data(), length)) return false;
        bool ok = true;
        std::vector<uint8_t> output;
        switch (request.op) {
        case ePortOp_Read:
            // A message leaves the queue whole or not at all. With 20 bytes at the front and a
            // capacity of 16, the read succeeds with no data, and that message and those behind it
            // wait for a read with more room. An empty queue also gives success with no data.
            if (!m_outbox.empty() && m_outbox.front().size() <= capacity) {
                output = std::move(m_outbox.front());
                m_outbox.pop_front();
            }
            break;
        case ePortOp_Write:
            Log("write " + HexOf(input.data(), input.size()));
            Receive(input);
            kv::platform::ByteWriter(output).writeU32(length);
            break;
        case ePortOp_Control:
            Log("control " + Hex32(code) + " " + HexOf(input.data(), input.size()));
            // Tried first for every control code, whatever the device is called. On a match it has
            // set ok itself, and the break keeps DeviceControl, which does not know these codes,
            // from overwriting it.
            if (ServeVxd(code, input, capacity, output, ok)) break;
            ok = DeviceControl(code, output);
            break;
        default:
            return false;
        }
        reply = kv::platform::encodePortReply(ok, output, capacity);
        return true;
    }

    // Milliseconds between the bytes of a reply; 0 sends them at once.
    int DripMs() const { return m_dripMs; }

    // The 9x port driver's own controls: opening and closing a port, and
    // reads and writes by the port handle. False for other codes.
    bool ServeVxd(
        uint32_t code, const std::vector<uint8_t>& input, uint32_t capacity, std::vector<uint8_t>& output, bool& ok)
    {
        switch (code) {
        case kVxdOpen: {
            // The port name with its zero byte; LPT (any case) and a number gets handle 1.
            std::string name(input.begin(), input.end());
            // Five bytes are the shortest match: LPT1 and its zero. The digit is tested but not
            // used, so LPT2 gets the same handle. For other names the control still succeeds, and
            // the handle 0 in the output tells the caller.
            bool lpt = name.size() >= 5 && ::strncasecmp(name.c_str(), "LPT", 3) == 0 &&
                std::isdigit(static_cast<unsigned char>(name[3])) && name.back() == 0;
            kv::platform::ByteWriter(output).writeU32(lpt ? kVxdPortHandle : 0);
            ok = true;
            return true;
        }
        case kVxdClose:
            ok = true;
            return true;
        case kVxdRead:
            if (!m_outbox.empty() && m_outbox.front().size() <= capacity) {
                output = std::move(m_outbox.front());
                m_outbox.pop_front();
            }
            ok = true;
            return true;
        case kVxdWrite:
            Log("write " + HexOf(input.data(), input.size()));
            Receive(input);
            kv::platform::ByteWriter(output).writeU32(kVxdPortHandle);
            ok = true;
            return true;
        default:
            return false;
        }
    }

    // One control line; the answer line. A line that does not parse is
    // answered with an error and changes nothing.
    std::string ServeControl(const std::string& line, bool& stop)
    {
        try {
            // The conversions in Control throw on words that are not numbers, and each runs before
            // the state it would change, so a refused line has no effect.
            return Control(line, stop);
        } catch (const std::exception& e) {
            return std::string("error: ") + e.what();
        }
    }

private:
    std::string Control(const std::string& line, bool& stop)
    {
        std::istringstream in(line);
        std::string command, object, value, count;
        in >> command >> object >> value >> count;
        if (command == "trap") {
            std::vector<uint8_t> identifier = IdentifierOf(object);
            const long traps = count.empty() ? 1 : std::stol(count);
            if (identifier.empty() || value.empty() || traps < 1 || traps > kMaxTrapsAtOnce)
                return "error: trap OBJECT VALUE [COUNT]";
            // A trap is laid out like a reply without the outcome byte: command, identifier,
            // value. The value goes out as an enumeration whatever type the fixture gives the
            // object, and neither the fixture nor the MIB table has to know the object.
            std::vector<uint8_t> message {ePMLCommand_Trap};
            putElement(message, ePMLType_ObjectId, identifier);
            putElement(message, ePMLType_Enumeration, PmlIntegerBytes(std::stoll(value), false));
            for (long i = 0; i < traps; ++i)
                m_outbox.push_back(message);
            return "ok";
        }
        if (command == "outcome") {
            std::vector<uint8_t> identifier = IdentifierOf(object);
            if (identifier.empty() || value.empty()) return "error: outcome OBJECT CODE";
            uint8_t code = static_cast<uint8_t>(std::stoul(value, nullptr, 16));
            // A code of 0 removes the entry instead of storing it: with a stored 0, Receive would
            // still answer from this map and leave out the object's value.
            if (code)
                m_outcomes[identifier] = code;
            else
                m_outcomes.erase(identifier);
            return "ok";
        }
        if (command == "malformed") {
            m_malformed = true;
            return "ok";
        }
        if (command == "status" && !object.empty()) {
            m_options.status = std::stoi(object);
            return "ok";
        }
        if (command == "drip" && !object.empty()) {
            const int ms = std::stoi(object);
            // A negative time is refused and the former one stays. A reply already dripping takes
            // up the new time once its next byte is out.
            if (ms < 0) return "error: drip MS";
            m_dripMs = ms;
            return "ok";
        }
        if (command == "stop") {
            // The loop in serve tests the flag after the round, so the ok still reaches the
            // client.
            stop = true;
            return "ok";
        }
        return "error: unknown command";
    }

    static std::string Hex32(uint32_t value)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%X", value);
        return text;
    }

    void Log(const std::string& line)
    {
        m_log << line << '\n';
        m_log.flush();
    }

    bool DeviceControl(uint32_t code, std::vector<uint8_t>& output)
    {
        switch (code) {
        case 0x182000: {  // the device ID after its big-endian length, which counts itself
            // With an ID of 300 bytes the total is 302, sent as 01 2E.
            const std::string& id = m_fixture.DeviceId();
            size_t total = id.size() + 2;
            output = {static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total)};
            output.insert(output.end(), id.begin(), id.end());
            return true;
        }
        case 0x182008:
            output = {static_cast<uint8_t>(m_options.status)};
            return true;
        case 0x182010:
            output = {1};
            return true;
        case 0x182014:
            output = {1, 0, 0, 0};
            return true;
        default:
            return false;
        }
    }

    // Interprets one PML message and queues at most one reply. The order of the tests matters: an
    // armed malformed reply comes first, then a forced outcome, then whether the object is known,
    // and last the set itself, so a set stopped by an earlier test changes nothing. Commands other
    // than a set get outcome 0 and the current value, as a get does.
    void Receive(const std::vector<uint8_t>& message)
    {
        // A reply to an acknowledgement would sit in the queue ahead of the answer the client
        // reads next.
        if (message.empty() || message[0] == ePMLCommand_TrapAck) return;
        uint8_t command = message[0];
        const uint8_t* in = message.data() + 1;
        const uint8_t* end = message.data() + message.size();
        PMLElement id, value;
        // There is no identifier to repeat, so the reply carries an empty one. As this comes
        // before the malformed test, such a message does not use up the armed fault.
        if (!GetPMLElement(in, end, id) || id.type != ePMLType_ObjectId) return Reply(command, 0x80, {}, nullptr);
        std::vector<uint8_t> identifier(id.data, id.data + id.length);
        bool hasValue = command == ePMLCommand_Set && GetPMLElement(in, end, value);
        if (m_malformed) {
            m_malformed = false;
            // A reply's command byte and an outcome of 0, then a lone zero byte in place of the
            // two elements.
            m_outbox.push_back({static_cast<uint8_t>(command | 0x80), 0x00, 0x00});
            return;
        }
        if (auto it = m_outcomes.find(identifier); it != m_outcomes.end())
            return Reply(command, it->second, identifier, nullptr);
        const PmlValue* current = m_fixture.Find(identifier);
        // An object needs both a row in the MIB table and a value in the fixture, so a set can
        // change objects but not add one.
        if (!m_objects.count(identifier) || !current) return Reply(command, kUnknownObject, identifier, nullptr);
        if (command == ePMLCommand_Set) {
            if (!hasValue) return Reply(command, kUnknownObject, identifier, nullptr);
            // The type is taken from the message, not from the value it replaces.
            m_fixture.Store(identifier, {value.type, std::vector<uint8_t>(value.data, value.data + value.length)});
            current = m_fixture.Find(identifier);
        }
        Reply(command, 0x00, identifier, current);
    }

    // The top bit marks a reply, so command 0x04 would go back as 0x84. Without a value an element
    // of type ePMLType_NoValue takes its place, which gives refusals the same layout as answers.
    void Reply(uint8_t command, uint8_t outcome, const std::vector<uint8_t>& identifier, const PmlValue* value)
    {
        std::vector<uint8_t> reply {static_cast<uint8_t>(command | 0x80), outcome};
        putElement(reply, ePMLType_ObjectId, identifier);
        if (value)
            putElement(reply, value->type, value->bytes);
        else
            putElement(reply, ePMLType_NoValue, {});
        m_outbox.push_back(reply);
    }

    Options m_options;
    PmlFixture m_fixture;
    std::set<std::vector<uint8_t>> m_objects;
    std::map<std::vector<uint8_t>, uint8_t> m_outcomes;
    // Replies and traps in the order they arose, shared by all clients of the device: whichever
    // reads first gets the front one.
    std::deque<std::vector<uint8_t>> m_outbox;
    bool m_malformed = false;
    int m_dripMs = 0;
    std::ofstream m_log;
};

std::optional<PmlFixture> loadFixture(const std::string& path)
{
    std::string error;
    std::optional<PmlFixture> fixture = PmlFixture::Load(path, error);
    if (!fixture) std::fprintf(stderr, "pmlsim: %s\n", error.c_str());
    return fixture;
}

// Checks the arguments, the fixture and the device name before a socket exists. After that one
// thread serves both sockets and all clients until a stop line arrives or poll fails. It returns 2
// for wrong usage or a bad device name, and 1 when the fixture does not load or a socket cannot
// listen.
int serve(const Options& options)
{
    if (options.arguments.size() != 1) {
        std::fprintf(stderr, "pmlsim serve [--device NAME] [--mib TYPE] [--status N] FIXTURE\n");
        return 2;
    }
    std::optional<PmlFixture> fixture = loadFixture(options.arguments[0]);
    if (!fixture) return 1;
    std::optional<fs::path> devicePath = kv::platform::hostPathOf("\\\\.\\" + options.device);
    if (!devicePath) {
        std::fprintf(stderr, "pmlsim: not a device name: %s\n", options.device.c_str());
        return 2;
    }
    fs::create_directories(devicePath->parent_path());
    Printer printer(options, std::move(*fixture));
    int control = listenOn(controlPath(options.device));
    // The device socket appears last: a client that finds it finds a printer
    // ready to answer.
    int device = listenOn(*devicePath);
    if (device < 0 || control < 0) {
        std::fprintf(stderr, "pmlsim: cannot listen on %s\n", devicePath->c_str());
        return 1;
    }
    // A device client's reply waits in its outbox while it drips; its next
    // request is read once the reply is out.
    struct Client {
        bool control = false;
        std::vector<uint8_t> outbox;
        size_t sent = 0;
        std::chrono::steady_clock::time_point due;
    };
    std::map<int, Client> clients;
    bool stop = false;
    while (!stop) {
        const auto now = std::chrono::steady_clock::now();
        int timeout = -1;
        // The listening sockets take places 0 and 1, by which the loop after poll tells them from
        // clients.
        std::vector<pollfd> fds {{device, POLLIN, 0}, {control, POLLIN, 0}};
        for (auto& [fd, client] : clients) {
            // A client with bytes left is timed, not polled, and the nearest due time becomes the
            // timeout: with 40 and 15 milliseconds to go, poll waits 15. Without drips it stays -1
            // and poll waits for input alone. The cast drops fractions, so poll may return
            // slightly early; the due test below then leaves the byte for another round.
            if (client.sent < client.outbox.size()) {
                const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(client.due - now).count();
                const int ms = wait < 0 ? 0 : static_cast<int>(wait);
                timeout = timeout < 0 ? ms : std::min(timeout, ms);
            } else {
                fds.push_back({fd, POLLIN, 0});
            }
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Descriptors are closed after both loops. Closing at once would disturb the walk over
        // clients, and accept4 could give the number to a new client while fds still holds the old
        // one's events.
        std::vector<int> closed;
        // Dripping replies: one byte each time one is due.
        for (auto& [fd, client] : clients) {
            if (client.sent >= client.outbox.size() || std::chrono::steady_clock::now() < client.due) continue;
            if (!writeAll(fd, client.outbox.data() + client.sent, 1)) {
                closed.push_back(fd);
                continue;
            }
            ++client.sent;
            // Counted from the due time, not from the present, so one late round does not delay
            // the whole reply. If drip was set to 0 meanwhile, the remaining bytes follow one a
            // round without a wait.
            client.due += std::chrono::milliseconds(printer.DripMs());
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            const pollfd& p = fds[i];
            if (i < 2) {
                if (p.revents & POLLIN) {
                    int fd = ::accept4(p.fd, nullptr, nullptr, SOCK_CLOEXEC);
                    if (fd >= 0) clients[fd].control = i == 1;
                }
                continue;
            }
            // Hang-ups and errors go on to the read as well, which then fails or finds the end,
            // and the client is closed.
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Client& client = clients[p.fd];
            if (client.control) {
                char buffer[512];
                // A control connection carries one line and one answer. One read of up to 511
                // bytes is taken as the whole line, with the last place kept for the closing zero.
                ssize_t n = ::read(p.fd, buffer, sizeof buffer - 1);
                if (n > 0) {
                    buffer[n] = 0;
                    std::string answer = printer.ServeControl(buffer, stop) + "\n";
                    writeAll(p.fd, reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
                }
                closed.push_back(p.fd);
                continue;
            }
            std::vector<uint8_t> reply;
            if (!printer.ServeDevice(p.fd, reply)) {
                closed.push_back(p.fd);
            } else if (printer.DripMs() == 0) {
                if (!writeAll(p.fd, reply.data(), reply.size())) closed.push_back(p.fd);
            } else {
                // The first byte waits a full interval too. Until the last one is out this client
                // stays out of fds, so no new request can overwrite its outbox.
                client.outbox = std::move(reply);
                client.sent = 0;
                client.due = std::chrono::steady_clock::now() + std::chrono::milliseconds(printer.DripMs());
            }
        }
        for (int fd : closed) {
            if (clients.erase(fd)) ::close(fd);
        }
    }
    ::unlink(devicePath->c_str());
    ::unlink(controlPath(options.device).c_str());
    return 0;
}

// Sends one line and prints what comes back. The simulator closes after its answer, which ends the
// read loop. An answer that starts with ok gives 0; an error line or no answer gives 1.
int sendControl(const Options& options, const std::string& line)
{
    int fd = connectTo(controlPath(options.device));
    if (fd < 0) {
        std::fprintf(stderr, "pmlsim: no simulator serves %s\n", options.device.c_str());
        return 1;
    }
    writeAll(fd, reinterpret_cast<const uint8_t*>(line.data()), line.size());
    ::shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        answer.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    std::fputs(answer.c_str(), stdout);
    return answer.starts_with("ok") ? 0 : 1;
}

// The PML identifier of a full OID under the PML prefix with its ".0".
std::vector<uint8_t> pmlIdentifierOf(const std::string& oid)
{
    std::string prefix = kPmlPrefix;
    if (!oid.starts_with(prefix) || !oid.ends_with(".0")) return {};
    // The 2 is the length of the closing .0, so the prefix followed by 1.4.1.3.2.2.0 leaves
    // 1.4.1.3.2.2. An OID refused above gives an empty identifier, which Load never stores, so
    // looking it up finds nothing.
    return IdentifierOf(oid.substr(prefix.size(), oid.size() - prefix.size() - 2));
}

// Answers with three lines, the OID, the type and the value, or with NONE. Standard objects are
// looked for before PML ones. std::endl flushes each answer, as snmpd waits for it at the other
// end of a pipe.
void answerGet(const PmlFixture& fixture, const std::string& oid)
{
    if (oid == kDeviceIdOid) {
        std::cout << oid << "\nstring\n" << fixture.DeviceId() << std::endl;
        return;
    }
    if (const StandardValue* standard = fixture.FindStandard(oid)) {
        std::cout << oid << (standard->text ? "\nstring\n" : "\ninteger\n") << standard->value << std::endl;
        return;
    }
    const PmlValue* value = fixture.Find(pmlIdentifierOf(oid));
    if (!value) {
        std::cout << "NONE" << std::endl;
        return;
    }
    // Both go out as hex of the stored bytes, so a text shows its symbol set ahead of its
    // characters.
    if (value->type == ePMLType_Text || value->type == ePMLType_Binary) {
        std::cout << oid << "\noctet\n" << HexOf(value->bytes.data(), value->bytes.size()) << std::endl;
        return;
    }
    // ePMLType_SignedInteger alone is read with a sign: a byte FF is -1 there and 255 for an
    // enumeration or a bit set.
    int64_t integer = 0;
    const uint8_t* in = value->bytes.data();
    (void)GetPMLInteger(
        in, in + value->bytes.size(), value->bytes.size(), value->type == ePMLType_SignedInteger, integer);
    std::cout << oid << "\ninteger\n" << integer << std::endl;
}

// snmpd hands a set's octet string to a pass_persist script as hex pairs in
// double quotes, and a string as its text.
std::vector<uint8_t> setBytes(const std::string& type, std::string value)
{
    // The size test keeps a lone quote from counting as both ends. BytesOfHex throws when the rest
    // is not hex, and snmpPass answers that with wrong-value.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (type == "string") return std::vector<uint8_t>(value.begin(), value.end());
    return BytesOfHex(value);
}

// Answers requests from standard input until it ends. Sets change the fixture in memory, so later
// gets show them, while the fixture file stays as it was.
int snmpPass(const Options& options)
{
    if (options.arguments.size() != 2) {
        std::fprintf(stderr, "pmlsim snmp-pass FIXTURE LOG\n");
        return 2;
    }
    std::optional<PmlFixture> fixture = loadFixture(options.arguments[0]);
    if (!fixture) return 1;
    std::ofstream log(options.arguments[1], std::ios::app);
    std::string command;
    while (std::getline(std::cin, command)) {
        if (command == "PING") {
            std::cout << "PONG" << std::endl;
        } else if (command == "get") {
            std::string oid;
            std::getline(std::cin, oid);
            answerGet(*fixture, oid);
        } else if (command == "getnext") {
            std::string oid;
            // The OID is read though it is not used; left in the stream it would be taken for the
            // next command. The answer is NONE for each one, so a walk finds nothing here.
            std::getline(std::cin, oid);
            std::cout << "NONE" << std::endl;
        } else if (command == "set") {
            std::string oid, typed;
            std::getline(std::cin, oid);
            std::getline(std::cin, typed);
            // Splits at the first blank: "integer 5" gives integer and 5. A line without a blank
            // is all type, and for an integer the empty value then makes std::stoll throw.
            std::string type = typed.substr(0, typed.find(' '));
            std::string value = typed.size() > type.size() ? typed.substr(type.size() + 1) : std::string();
            std::vector<uint8_t> identifier = pmlIdentifierOf(oid);
            const PmlValue* current = fixture->Find(identifier);
            if (!current) {
                std::cout << "not-writable" << std::endl;
                continue;
            }
            try {
                if (type == "integer") {
                    // Keeps the object's own type, as the word integer does not tell an
                    // enumeration from a signed integer.
                    PmlValue next {current->type, PmlIntegerBytes(std::stoll(value), true)};
                    fixture->Store(identifier, next);
                } else {
                    fixture->Store(identifier, {current->type, setBytes(type, value)});
                }
            } catch (...) {
                std::cout << "wrong-value" << std::endl;
                continue;
            }
            const PmlValue* stored = fixture->Find(identifier);
            // Logs the stored bytes, not the text received, so integer 5 appears as 05.
            log << oid << ' ' << type << ' ' << HexOf(stored->bytes.data(), stored->bytes.size()) << std::endl;
            std::cout << "DONE" << std::endl;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    kv::tools::ToolCommandLine commandLine("pmlsim",
        "a simulated printer: answers on a local port device with the device ID, status and PML objects of a "
        "fixture, pushes traps and faults on request, and serves the PML objects of a network printer to snmpd",
        {"pmlsim serve [--device NAME] [--mib TYPE] [--status N] FIXTURE",
            "pmlsim trap [--device NAME] OBJECT VALUE [COUNT]", "pmlsim outcome [--device NAME] OBJECT CODE",
            "pmlsim malformed [--device NAME]", "pmlsim status [--device NAME] N", "pmlsim drip [--device NAME] MS",
            "pmlsim stop [--device NAME]", "pmlsim snmp-pass FIXTURE LOG"},
        {"pmlsim serve --mib 2048 --status 4 out/q30.fixture", "pmlsim trap 1.4.1.3.2.2 1", "pmlsim stop",
            "pmlsim snmp-pass /dev/null out/snmp.log"},
        "The port device NAME (default KVProtocol0, the device of LPT1) lies under $KV_ROOT/devices; served as "
        "KVPIOVXD it is the Windows 9x port driver, which opens ports by name and carries reads and writes as "
        "controls. Everything received on the device is appended to $KV_ROOT/pmlsim/NAME/received.log, one "
        "\"write HEX\" or \"control CODE HEX\" line per request. The commands other than serve and snmp-pass "
        "talk to the simulator serving the device and print its answer; they exit with 1 when it refuses or none "
        "serves.\n");
    CLI::App& app = commandLine.app();
    app.require_subcommand(1);
    Options options;
    // The words of a command in order; an optional one left out stays empty.
    std::vector<std::string> words(3);
    const auto device = [&](CLI::App* command) {
        command->add_option("--device", options.device, "the port device (default KVProtocol0, LPT1's)")
            ->type_name("NAME");
    };
    CLI::App* serveCommand = commandLine.addCommand(app, "serve",
        "answers on the device: the device-ID, status and reset controls, and PML get, set and trap "
        "(un)registration for the objects that FIXTURE gives values");
    device(serveCommand);
    serveCommand->add_option("--mib", options.mib, "the MIB table type of the objects (default 256)")
        ->type_name("TYPE");
    serveCommand->add_option("--status", options.status, "the port status byte (default 4)")->type_name("N");
    serveCommand->add_option("FIXTURE", words[0], "the objects' values")->required();
    CLI::App* trapCommand = commandLine.addCommand(app, "trap", "pushes a trap of one object, COUNT times");
    device(trapCommand);
    trapCommand->add_option("OBJECT", words[0], "the object's PML identifier (1.4.1.3.2.2)")->required();
    trapCommand->add_option("VALUE", words[1], "the value the trap carries")->required();
    trapCommand->add_option("COUNT", words[2], "how many traps (default 1, at most 1000000)");
    CLI::App* outcomeCommand = commandLine.addCommand(
        app, "outcome", "replies to OBJECT carry the outcome CODE (hex); 0 answers normally again");
    device(outcomeCommand);
    outcomeCommand->add_option("OBJECT", words[0], "the object's PML identifier")->required();
    outcomeCommand->add_option("CODE", words[1], "the outcome, in hex")->required();
    CLI::App* malformedCommand = commandLine.addCommand(app, "malformed", "the next reply is malformed");
    device(malformedCommand);
    CLI::App* statusCommand = commandLine.addCommand(app, "status", "sets the port status byte");
    device(statusCommand);
    statusCommand->add_option("N", words[0], "the status byte")->required();
    CLI::App* dripCommand = commandLine.addCommand(app, "drip",
        "every reply on the device goes out one byte every MS milliseconds, as from a printer that hangs on the "
        "line; 0 answers at once again");
    device(dripCommand);
    dripCommand->add_option("MS", words[0], "milliseconds between bytes")->required();
    CLI::App* stopCommand = commandLine.addCommand(app, "stop", "ends the simulator serving the device");
    device(stopCommand);
    CLI::App* snmpPassCommand = commandLine.addCommand(app, "snmp-pass",
        "an snmpd pass_persist handler for the PML objects of FIXTURE under the printers' enterprise prefix, the "
        "device ID and the fixture's standard objects; sets of PML objects are applied and appended to LOG as "
        "\"OID TYPE VALUE\" lines");
    snmpPassCommand->add_option("FIXTURE", words[0], "the objects' values")->required();
    snmpPassCommand->add_option("LOG", words[1], "the file the sets are appended to")->required();
    if (const std::optional<int> status =
            commandLine.parse(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr))
        return *status;
    // Socket writes already pass MSG_NOSIGNAL; this covers standard output, where writing to a
    // closed pipe would otherwise end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // The commands share the same three places, which works because a run takes exactly one
    // command. Empty places are dropped, so a trap without COUNT ends with two arguments.
    for (const std::string& word : words)
        if (!word.empty()) options.arguments.push_back(word);
    const std::string mode = app.get_subcommands().front()->get_name();
    try {
        if (mode == "serve") return serve(options);
        if (mode == "snmp-pass") return snmpPass(options);
        // The command's name becomes the first word of the control line, so the names given to
        // addCommand must be those that Control compares with. The words are joined by blanks and
        // split at them again on the other side.
        std::string line = mode;
        for (const std::string& arg : options.arguments)
            line += " " + arg;
        return sendControl(options, line);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pmlsim: %s\n", e.what());
        return 1;
    }
}
