/*
 * Carries out one exchange with one printer, typed by hand, and prints what came back. A command
 * name selects a probe function, which turns its operand words into bytes, opens the port or looks
 * up the network address, and returns 0, or 1 with a message on stderr. Object reads, object
 * writes and trap switching share one path that builds a bus request, performs it on the calling
 * thread and decodes the answer; the SNMP set bypasses that path. A mechanism lives only as long
 * as the probe that created it, and no results are kept between calls.
 */
#include "tools/kvbus/Probe.h"

#include "platform/bytes/LittleEndian.h"
#include "platform/files/PrintableName.h"
#include "toolbox/bus/BusEnums.h"
#include "toolbox/bus/pml/CTrapNotifier.h"
#include "toolbox/bus/pml/PMLObjectRequest.h"
#include "toolbox/bus/pml/PMLTypes.h"
#include "toolbox/bus/queue/CBusRequest.h"
#include "toolbox/bus/status/CLocalPMLMechanism.h"
#include "toolbox/bus/status/CNetworkMechanism.h"
#include "toolbox/bus/status/NetworkPrinter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The model name object of the printers' MIB tables.
const std::vector<uint8_t> kModelObject = {1, 1, 3, 2};

class CPrintingNotifier final : public CTrapNotifier {
public:
    int IsPML() const override { return 1; }
    int OnTrap(const uint8_t* identifier, uint32_t length, uint32_t value, uint32_t) override
    {
        std::printf("trap");
        for (uint32_t i = 0; i < length; ++i)
            std::printf("%c%u", i ? '.' : ' ', identifier[i]);
        std::printf(" = %u\n", value);
        return 1;
    }
};

std::optional<std::vector<uint8_t>> objectOf(const char* dotted)
{
    std::vector<uint8_t> identifier;
    std::istringstream in(dotted);
    std::string part;
    while (std::getline(in, part, '.')) {
        char* end = nullptr;
        unsigned long value = std::strtoul(part.c_str(), &end, 10);
        // An empty part (as in "1..3"), trailing characters (as in "3x") or a number such as 256
        // that does not fit a byte rejects the whole identifier. The range has to be tested here,
        // before the cast below would cut 256 down to 0.
        if (part.empty() || *end || value > 255) return std::nullopt;
        identifier.push_back(static_cast<uint8_t>(value));
    }
    // An empty string gives no parts at all, and a request has room for only
    // kPMLMaxRequestIdLength identifier bytes.
    if (identifier.empty() || identifier.size() > kPMLMaxRequestIdLength) return std::nullopt;
    return identifier;
}

// The comparison is exact, so "INT" is not a type; the caller reports the empty result as a bad
// operand.
std::optional<uint8_t> typeOf(const char* name)
{
    const struct {
        const char* name;
        uint8_t type;
    } types[] = {{"enum", ePMLType_Enumeration}, {"int", ePMLType_SignedInteger}, {"bitset", ePMLType_BitSet},
        {"text", ePMLType_Text}, {"binary", ePMLType_Binary}};
    for (const auto& t : types)
        if (std::strcmp(name, t.name) == 0) return t.type;
    return std::nullopt;
}

// One object request performed on this thread; the answer's value, or empty
// with a message.
std::optional<std::vector<uint8_t>> request(CStatusMechanism& mechanism, uint8_t command,
    const std::vector<uint8_t>& identifier, const std::vector<uint8_t>& value, uint8_t type,
    CTrapNotifier* notifier = nullptr)
{
    // The mechanism and the optional notifier travel inside the request. Building has to succeed
    // before Execute is tried, and the answer is then read back from the same request object.
    CBusRequest call(nullptr, 0, 1024, &mechanism, nullptr, notifier, eBusRequest_Object);
    if (!BuildObjectRequest(call, command, identifier, value, type) || !mechanism.Execute(call)) return std::nullopt;
    // The buffer starts at 256 bytes and is cut to the length reported, so callers can take size()
    // as the length of the value. The type in the answer is dropped: callers print the value as
    // the type they asked for.
    std::vector<uint8_t> answer(256);
    uint32_t length = 0;
    uint8_t answerType = 0;
    if (!ReadObjectAnswer(call, command, answer, length, answerType)) return std::nullopt;
    answer.resize(length);
    return answer;
}

// Prints the value as text, as hex bytes or, for the remaining types, as a signed decimal number,
// one line in each case.
void printValue(const std::vector<uint8_t>& value, uint8_t type)
{
    if (type == ePMLType_Text) {
        // Local printers answer with the symbol set, network ones with two zero bytes.
        size_t start = value.size() >= 2 ? 2 : 0;
        std::string_view text(reinterpret_cast<const char*>(value.data()) + start, value.size() - start);
        // Text ends at the first zero byte if there is one, otherwise at the end of the value.
        std::printf("%s\n", kv::platform::printableName(text.substr(0, text.find('\0'))).c_str());
    } else if (type == ePMLType_Binary) {
        for (size_t i = 0; i < value.size(); ++i)
            std::printf(i ? " %02X" : "%02X", value[i]);
        std::printf("\n");
    } else {
        uint32_t integer = 0;
        // The bytes are little-endian, so the loop runs from the last to the first: {0x2C, 0x01}
        // gives 0x01, then 0x012C, printed as 300. An empty value prints 0. A single byte 0xFF
        // prints 255, since a short value is not sign-extended.
        for (size_t i = value.size(); i-- > 0;)
            integer = integer << 8 | value[i];
        std::printf("%d\n", static_cast<int32_t>(integer));
    }
}

// Returns 1 so that a probe can report the error and leave in one statement.
int fail(const char* what)
{
    std::fprintf(stderr, "kvbus: %s\n", what);
    return 1;
}

int probeLocal(const char* port)
{
    // Constructing the mechanism does not report failure by itself; HasInterface tells whether the
    // port can be used, and it is asked before anything else.
    CLocalPMLMechanism mechanism(port);
    if (!mechanism.HasInterface()) return fail("the port does not open");
    std::printf("link state: %u\n", mechanism.GetState());
    char id[1024];
    uint32_t length = 0;
    // The text is taken by its reported length rather than by a terminator. A missing device ID is
    // only noted here, while a missing model below makes the probe fail.
    if (mechanism.GetDeviceID(id, sizeof id, &length, nullptr))
        std::printf("device ID: %s\n", kv::platform::printableName({id, length}).c_str());
    else
        std::printf("device ID: none\n");
    std::optional<std::vector<uint8_t>> model = request(mechanism, ePMLCommand_Get, kModelObject, {}, ePMLType_Text);
    if (!model) return fail("the printer does not answer the model object");
    std::printf("model: ");
    printValue(*model, ePMLType_Text);
    return 0;
}

// Encodes an operand for a set request. Text gets the symbol set bytes in front, which printValue
// skips again when reading, and no terminating zero.
std::vector<uint8_t> valueOf(const char* text, uint8_t type)
{
    if (type == ePMLType_Text) {
        std::vector<uint8_t> value(std::begin(kPMLSymbolSet), std::end(kPMLSymbolSet));
        value.insert(value.end(), text, text + std::strlen(text));
        return value;
    }
    std::vector<uint8_t> value(4);
    // Base 0 lets the prefix choose the notation: "16" and "0x10" both store 10 00 00 00, while
    // "010" is octal and stores 08 00 00 00. A negative number wraps to its two's complement, so
    // "-1" stores FF FF FF FF.
    kv::platform::StoreLittleEndian32(value.data(), static_cast<uint32_t>(std::strtol(text, nullptr, 0)));
    return value;
}

// Serves both get and set. The operands are checked before the port is opened, so a mistyped
// object or type never touches the printer. For a get, `text` is null and is not read.
int probeObject(bool set, const char* port, const char* object, const char* typeName, const char* text)
{
    std::optional<std::vector<uint8_t>> identifier = objectOf(object);
    std::optional<uint8_t> type = typeOf(typeName);
    if (!identifier || !type) return fail("not an object and a type");
    CLocalPMLMechanism mechanism(port);
    if (!mechanism.HasInterface()) return fail("the port does not open");
    std::optional<std::vector<uint8_t>> answer = set
        ? request(mechanism, ePMLCommand_Set, *identifier, valueOf(text, *type), *type)
        : request(mechanism, ePMLCommand_Get, *identifier, {}, *type);
    if (!answer) return fail(set ? "the set failed" : "the get failed");
    if (set)
        std::printf("done\n");
    else
        printValue(*answer, *type);
    return 0;
}

int probeTraps(const char* port, const char* object, const char* seconds)
{
    std::optional<std::vector<uint8_t>> identifier = objectOf(object);
    if (!identifier) return fail("not an object");
    CLocalPMLMechanism mechanism(port);
    if (!mechanism.HasInterface()) return fail("the port does not open");
    // Passed once with the request that enables the trap and again with each poll.
    CPrintingNotifier notifier;
    if (!request(mechanism, ePMLCommand_EnableTrap, *identifier, {}, ePMLType_Enumeration, &notifier))
        return fail("the trap cannot be enabled");
    std::printf("trap enabled\n");
    // Flushed at once, here and in the loop, so that a reader behind a pipe sees the line when it
    // happens and not when the buffer fills.
    std::fflush(stdout);
    // The steady clock keeps the duration right when the system time is changed. With 0 seconds
    // the loop body does not run, and the trap is enabled and then disabled.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(seconds));
    while (std::chrono::steady_clock::now() < end) {
        // Traps are collected by polling on this thread; the 50 ms pause below keeps the loop from
        // occupying a processor.
        mechanism.PollTraps(&notifier);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    (void)request(mechanism, ePMLCommand_DisableTrap, *identifier, {}, ePMLType_Enumeration);
    return 0;
}

// What the lookup found for a port. The arrays start zeroed, so they hold empty strings until
// FindNetworkPrinter fills them.
struct NetworkPort {
    uint32_t kind = 0;
    char address[kNetworkAddressSize] = {};
    char community[kCommunitySize] = {};
};

int probeNetwork(const char* port)
{
    NetworkPort found;
    found.kind = FindNetworkPrinter(port, found.address, found.community);
    if (found.kind == eAddress_None) return fail("no network printer is known for the port");
    std::printf("address: %s\nkind: %u\ncommunity: %s\n", kv::platform::printableName(found.address).c_str(),
        found.kind, kv::platform::printableName(found.community).c_str());
    // The mechanism gets the community, address and kind just looked up, so the lookup has to
    // succeed first.
    CNetworkMechanism mechanism(port, found.community, found.address, found.kind);
    char id[1024];
    uint32_t length = 0;
    // Here the device ID decides whether the printer answers, and the model is optional: the
    // reverse of probeLocal.
    if (!mechanism.GetDeviceID(id, sizeof id, &length, nullptr)) return fail("the printer does not answer");
    std::printf("device ID: %s\n", kv::platform::printableName({id, length}).c_str());
    std::optional<std::vector<uint8_t>> model = request(mechanism, ePMLCommand_Get, kModelObject, {}, ePMLType_Text);
    if (model) {
        std::printf("model: ");
        printValue(*model, ePMLType_Text);
    }
    return 0;
}

// Sends the object as the dotted text it was typed as, without objectOf, and uses no mechanism or
// bus request. The length leaves out the terminating zero.
int probeSnmpSet(const char* port, const char* object, const char* text)
{
    NetworkPort found;
    found.kind = FindNetworkPrinter(port, found.address, found.community);
    if (found.kind == eAddress_None) return fail("no network printer is known for the port");
    if (!SnmpSetValue(found.address, found.community, found.kind, object, 0, reinterpret_cast<const uint8_t*>(text),
            static_cast<uint32_t>(std::strlen(text)), 0, eSnmpValue_Text))
        return fail("the set failed");
    std::printf("done\n");
    return 0;
}

}  // namespace

int runProbe(const std::string& command, const std::vector<std::string>& operands)
{
    // at() throws when a word is missing instead of reading past the end. The pointers stay valid
    // during the probe because `operands` belongs to the caller.
    const auto operand = [&](size_t i) { return operands.at(i).c_str(); };
    if (command == "local") return probeLocal(operand(0));
    if (command == "get") return probeObject(false, operand(0), operand(1), operand(2), nullptr);
    if (command == "set") return probeObject(true, operand(0), operand(1), operand(2), operand(3));
    if (command == "traps") return probeTraps(operand(0), operand(1), operand(2));
    if (command == "network") return probeNetwork(operand(0));
    // Any name not matched above arrives here as snmpset, so a command added to probeCommands
    // needs its own branch before this line.
    return probeSnmpSet(operand(0), operand(1), operand(2));
}

// The one table behind the usage forms, the parser and the number of operands that main collects.
// The names have to match the comparisons in runProbe, and the operand order has to match the
// indexes used there.
const std::vector<ProbeCommand>& probeCommands()
{
    static const std::vector<ProbeCommand> commands = {
        {"local", "prints a local port's link state and the printer's device ID", {"PORT"}},
        {"get", "reads one management object of the printer on a local port (TYPE enum|int|bitset|text|binary)",
            {"PORT", "OBJECT", "TYPE"}},
        {"set", "writes one management object of the printer on a local port (TYPE enum|int|bitset|text)",
            {"PORT", "OBJECT", "TYPE", "VALUE"}},
        {"traps", "enables the traps of an object and prints each for SECONDS", {"PORT", "OBJECT", "SECONDS"}},
        {"network", "prints a network port's address, community, device ID and model over SNMP", {"PORT"}},
        {"snmpset", "sets a text object of the printer on a network port over SNMP", {"PORT", "OBJECT", "TEXT"}},
    };
    return commands;
}
