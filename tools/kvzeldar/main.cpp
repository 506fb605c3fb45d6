// kvzeldar: the Zeldar configuration agent, to try by hand and in tests.
//
//   kvzeldar run [--answers FILE] [--community NAME] [--hang] [--refuse]
//       shows the agent's hidden window of class "kvzeldar" and answers
//       "KVZELDAR_CLIENT_REQUEST": on a read request (wParam 3, lParam 1)
//       every printer whose "KvrdbUpdateRequest" is 1 gets answers for the
//       values its request marked. A printer on a network port is asked over
//       SNMP (read community NAME, default "public") for the standard Host
//       Resources and Printer MIB objects of those names, and for its model
//       from its device ID; the other values, and every value of a printer
//       on a local port, come from FILE. --hang stops taking messages
//       at the first request; --refuse answers every request with 1. Prints
//       "ready", then one "request W L: ANSWER" line per request; ends on
//       SIGTERM or SIGINT.
//   kvzeldar query [--read] [--timeout MS]
//       wakes the running agent as a query does (an update request, or with
//       --read a read request) and prints its answer.
//   kvzeldar watch PRINTER
//       prints the printer's data values, one "NAME TYPE VALUE" line each.
//
// The answers file holds one value a line, "NAME dword N", "NAME sz TEXT" or
// "NAME binary HEX"; empty lines and lines starting with "#" are skipped.
#include "driverui/ZeldarAgentProtocol.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/printerdata/PrinterData.h"
#include "platform/registry/Registry.h"
#include "platform/snmp/SnmpClient.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"
#include "platform/ui/WinUser.h"
#include "tools/cli/ToolCommandLine.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using kv::platform::LoadLittleEndian16;
using kv::platform::LoadLittleEndian32;
using kv::platform::StoreLittleEndian16;
using kv::platform::StoreLittleEndian32;
using kv::platform::utf16ToUtf8;
using kv::platform::utf8ToUtf16;

struct Answer {
    DWORD type = REG_BINARY;
    std::vector<uint8_t> bytes;
};
using Answers = std::map<std::u16string, Answer>;

struct Agent {
    Answers answers;
    std::string community = "public";
    bool hang = false;
    bool refuse = false;
    UINT message = 0;
};
Agent g_agent;
volatile sig_atomic_t g_stop = 0;

Answer dwordAnswer(uint32_t value)
{
    Answer answer {REG_DWORD, std::vector<uint8_t>(4)};
    StoreLittleEndian32(answer.bytes.data(), value);
    return answer;
}

Answer textAnswer(const std::string& utf8)
{
    Answer answer {REG_SZ, {}};
    const std::u16string text = utf8ToUtf16(utf8) + u'\0';
    answer.bytes.resize(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i)
        StoreLittleEndian16(answer.bytes.data() + 2 * i, text[i]);
    return answer;
}

std::optional<std::vector<uint8_t>> bytesOfHex(const std::string& hex)
{
    if (hex.size() % 2 != 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        if (std::sscanf(hex.c_str() + i, "%2x", &value) != 1 || !std::isxdigit(static_cast<unsigned char>(hex[i])) ||
            !std::isxdigit(static_cast<unsigned char>(hex[i + 1])))
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return bytes;
}

// The answers file; an empty result with the reason in `error` on a bad line.
std::optional<Answers> readAnswers(const std::string& path, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be read";
        return std::nullopt;
    }
    Answers answers;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, type;
        fields >> name >> type;
        std::string value;
        std::getline(fields >> std::ws, value);
        Answer answer;
        bool good = !name.empty();
        if (type == "dword") {
            char* end = nullptr;
            unsigned long number32 = std::strtoul(value.c_str(), &end, 0);
            good = good && !value.empty() && *end == 0 && number32 <= 0xFFFFFFFFul;
            answer = dwordAnswer(static_cast<uint32_t>(number32));
        } else if (type == "sz") {
            answer = textAnswer(value);
        } else if (type == "binary") {
            auto bytes = bytesOfHex(value);
            good = good && bytes.has_value();
            answer.bytes = bytes.value_or(std::vector<uint8_t>());
        } else {
            good = false;
        }
        if (!good) {
            error = path + ":" + std::to_string(number) + ": not \"NAME dword|sz|binary VALUE\"";
            return std::nullopt;
        }
        answers[utf8ToUtf16(name)] = answer;
    }
    return answers;
}

std::vector<std::u16string> printerNames()
{
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
    std::vector<uint8_t> buffer(needed);
    std::vector<std::u16string> names;
    if (!needed || !EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &count)) return names;
    const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (info[i].pPrinterName) names.emplace_back(info[i].pPrinterName);
    return names;
}

// Every value of the printer's data, in the order they were first set.
std::vector<std::pair<std::u16string, Answer>> printerValues(HANDLE printer)
{
    std::vector<std::pair<std::u16string, Answer>> values;
    DWORD longestName = 0, longestData = 0;
    if (EnumPrinterDataW(printer, 0, nullptr, 0, &longestName, nullptr, nullptr, 0, &longestData) != ERROR_SUCCESS)
        return values;
    std::vector<char16_t> name(longestName / sizeof(char16_t) + 1);
    std::vector<uint8_t> data(longestData + 1);
    for (DWORD index = 0;; ++index) {
        DWORD nameBytes = 0, type = 0, dataBytes = 0;
        if (EnumPrinterDataW(printer, index, name.data(), static_cast<DWORD>(name.size() * sizeof(char16_t)),
                &nameBytes, &type, data.data(), static_cast<DWORD>(data.size()), &dataBytes) != ERROR_SUCCESS)
            break;
        values.emplace_back(std::u16string(name.data()), Answer {type, {data.begin(), data.begin() + dataBytes}});
    }
    return values;
}

std::optional<uint32_t> dwordOf(const Answer& value)
{
    if (value.type != REG_DWORD || value.bytes.size() != 4) return std::nullopt;
    return LoadLittleEndian32(value.bytes.data());
}

constexpr const char16_t* kNetworkMonitors[] = {
    u"Standard TCP/IP Port", u"LPR Port", u"KV Standard TCP/IP Port", u"KV Linkwarde Port", u"KV IPP Port"};
constexpr const char* kDeviceIdOid = ".1.3.6.1.4.1.11.2.3.9.1.1.7.0";

// The host of a printer on a network port ("HOST:QUEUE" of a network port
// monitor); empty for a local port.
std::string networkHost(HANDLE printer)
{
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<uint8_t> info(needed);
    if (!needed || !GetPrinterW(printer, 2, info.data(), needed, &needed)) return {};
    const auto* printerInfo = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
    if (!printerInfo->pPortName) return {};
    const std::u16string port = printerInfo->pPortName;
    DWORD count = 0;
    needed = 0;
    EnumPortsW(nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<uint8_t> ports(needed);
    if (!needed || !EnumPortsW(nullptr, 2, ports.data(), needed, &needed, &count)) return {};
    const auto* list = reinterpret_cast<const PORT_INFO_2W*>(ports.data());
    for (DWORD i = 0; i < count; ++i) {
        if (!list[i].pPortName || port != list[i].pPortName || !list[i].pDescription) continue;
        for (const char16_t* monitor : kNetworkMonitors)
            if (std::u16string(list[i].pDescription) == monitor) return utf16ToUtf8(port.substr(0, port.find(u':')));
    }
    return {};
}

// The standard object that carries a value of the name ("hrMemorySize",
// "prtInputModel2"); empty for a name no standard object carries.
std::string standardOid(const std::string& name)
{
    static const struct {
        const char* prefix;
        const char* oid;  // the object's column; a numbered name adds its number
        bool numbered;
    } kObjects[] = {
        {"hrMemorySize", ".1.3.6.1.2.1.25.2.2.0", false},
        {"hrDiskStorageMedia", ".1.3.6.1.2.1.25.3.6.1.2.", true},
        {"prtMediaPathType", ".1.3.6.1.2.1.43.13.4.1.9.1.", true},
        {"prtOutputName", ".1.3.6.1.2.1.43.9.2.1.7.1.", true},
        {"prtInputModel", ".1.3.6.1.2.1.43.8.2.1.15.1.", true},
        {"prtInputMaxCapacity", ".1.3.6.1.2.1.43.8.2.1.9.1.", true},
    };
    for (const auto& object : kObjects) {
        const std::string prefix = object.prefix;
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string number = name.substr(prefix.size());
        if (!object.numbered) return number.empty() ? object.oid : std::string();
        if (number.empty() || number.size() > 4 || number.find_first_not_of("0123456789") != std::string::npos)
            return {};
        return object.oid + number;
    }
    return {};
}

// The model of an IEEE 1284 device ID: its "MDL:" or "MODEL:" field.
std::string modelOf(const std::string& deviceId)
{
    std::istringstream fields(deviceId);
    for (std::string field; std::getline(fields, field, ';');) {
        const size_t colon = field.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = field.substr(0, colon);
        if (key == "MDL" || key == "MODEL") return field.substr(colon + 1);
    }
    return {};
}

// What the printer at the host answers for the value of the name.
std::optional<Answer> askPrinter(const std::string& host, const std::string& name)
{
    const bool model = name == "MODEL_NAME";
    const std::string oid = model ? kDeviceIdOid : standardOid(name);
    if (oid.empty()) return std::nullopt;
    CSnmpClient client(host.c_str(), g_agent.community.c_str(), g_agent.community.c_str(), 2000, 1, 0, 0);
    CSnmpVarBindList list {CSnmpVarBind(oid.c_str())};
    if (client.Get(list) != eSnmp_Success) return std::nullopt;
    const CSnmpVarBind& bind = list[0];
    switch (bind.GetType()) {
    case eAsn_Integer:
    case eAsn_Unsigned:
        return model ? std::nullopt : std::optional<Answer>(dwordAnswer(static_cast<uint32_t>(bind.GetInteger())));
    case eAsn_OctetString: {
        const std::string text(reinterpret_cast<const char*>(bind.GetValue()), bind.GetLength());
        return textAnswer(model ? modelOf(text) : text);
    }
    default:
        return std::nullopt;
    }
}

// Answers the marked values of every printer that asked.
void publishAnswers()
{
    for (std::u16string name : printerNames()) {
        PRINTER_DEFAULTSW access {nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE printer = nullptr;
        if (!OpenPrinterW(name.data(), &printer, &access)) continue;
        const auto values = printerValues(printer);
        bool asked = false;
        for (const auto& [value, data] : values)
            if (value == u"KvrdbUpdateRequest" && dwordOf(data) == 1u) asked = true;
        const std::string host = asked ? networkHost(printer) : std::string();
        for (const auto& [value, data] : values) {
            if (!asked) break;
            std::optional<Answer> answer;
            if (!host.empty()) answer = askPrinter(host, utf16ToUtf8(value));
            if (auto known = g_agent.answers.find(value); !answer && known != g_agent.answers.end())
                answer = known->second;
            if (!answer) continue;
            (void)SetPrinterDataW(
                printer, value.c_str(), answer->type, answer->bytes.data(), static_cast<DWORD>(answer->bytes.size()));
        }
        ClosePrinter(printer);
    }
}

LRESULT agentProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != g_agent.message || message == 0) return DefWindowProcW(window, message, wParam, lParam);
    if (g_agent.hang) {
        std::printf("request %lu %ld: hangs\n", static_cast<unsigned long>(wParam), static_cast<long>(lParam));
        std::fflush(stdout);
        while (!g_stop)
            pause();
        return 1;
    }
    LRESULT answer = g_agent.refuse ? 1 : 0;
    if (!g_agent.refuse && wParam == ZeldarAgent::kWParam && lParam == ZeldarAgent::kAskRead) publishAnswers();
    std::printf("request %lu %ld: %ld\n", static_cast<unsigned long>(wParam), static_cast<long>(lParam),
        static_cast<long>(answer));
    std::fflush(stdout);
    return answer;
}

void stopAgent(int) { g_stop = 1; }

// Shows the agent's window and answers requests until a stop signal.
// `answersFile` names the answers file, none when empty.
int run(const std::string& answersFile)
{
    if (!answersFile.empty()) {
        std::string error;
        auto answers = readAnswers(answersFile, error);
        if (!answers) {
            std::fprintf(stderr, "kvzeldar: %s\n", error.c_str());
            return 1;
        }
        g_agent.answers = std::move(*answers);
    }
    struct sigaction action { };
    action.sa_handler = stopAgent;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    g_agent.message = RegisterWindowMessageW(ZeldarAgent::kMessage);
    WNDCLASSW agentClass {};
    agentClass.lpfnWndProc = agentProcedure;
    agentClass.lpszClassName = ZeldarAgent::kClass;
    HWND window = RegisterClassW(&agentClass)
        ? CreateWindowExW(0, ZeldarAgent::kClass, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr)
        : nullptr;
    if (!window || !g_agent.message) {
        std::fputs("kvzeldar: the agent's window cannot be made\n", stderr);
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    // The timer wakes the loop to see a stop signal.
    SetTimer(window, 1, 100, nullptr);
    MSG msg;
    while (!g_stop && GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    DestroyWindow(window);
    return 0;
}

int query(bool read, UINT timeout)
{
    const LPARAM request = read ? ZeldarAgent::kAskRead : ZeldarAgent::kAskUpdate;
    HWND agent = FindWindowW(ZeldarAgent::kClass, nullptr);
    if (!agent) {
        std::puts("no agent");
        return 1;
    }
    ULONG_PTR answer = 0;
    if (!SendMessageTimeoutW(agent, RegisterWindowMessageW(ZeldarAgent::kMessage), ZeldarAgent::kWParam, request,
            SMTO_ABORTIFHUNG, timeout, &answer)) {
        std::puts(GetLastError() == ERROR_TIMEOUT ? "timed out" : "no agent");
        return 1;
    }
    std::printf("answer %lu\n", static_cast<unsigned long>(answer));
    return answer == 0 ? 0 : 1;
}

int watch(const std::string& printerName)
{
    std::u16string name = utf8ToUtf16(printerName);
    PRINTER_DEFAULTSW access {nullptr, nullptr, PRINTER_ACCESS_USE};
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, &access)) {
        std::fprintf(stderr, "kvzeldar: no printer %s\n", printerName.c_str());
        return 1;
    }
    for (const auto& [value, data] : printerValues(printer)) {
        std::string line = utf16ToUtf8(value);
        if (auto number = dwordOf(data)) {
            line += " dword " + std::to_string(*number);
        } else if (data.type == REG_SZ) {
            std::u16string text;
            for (size_t i = 0; i + 1 < data.bytes.size(); i += 2)
                text += static_cast<char16_t>(LoadLittleEndian16(data.bytes.data() + i));
            line += " sz " + utf16ToUtf8(text.substr(0, text.find(u'\0')));
        } else {
            line += " binary ";
            char hex[3];
            for (uint8_t b : data.bytes) {
                std::snprintf(hex, sizeof hex, "%02x", b);
                line += hex;
            }
        }
        std::puts(line.c_str());
    }
    ClosePrinter(printer);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    kv::tools::ToolCommandLine commandLine("kvzeldar", "the Zeldar configuration agent as a program of its own",
        {"kvzeldar run [--answers FILE] [--community NAME] [--hang] [--refuse]",
            "kvzeldar query [--read] [--timeout MS]", "kvzeldar watch PRINTER"},
        {"kvzeldar watch Quill"},
        "The answers file holds one value a line, \"NAME dword N\", \"NAME sz TEXT\" or \"NAME binary HEX\"; empty "
        "lines and lines starting with \"#\" are skipped.\n");
    CLI::App& app = commandLine.app();
    app.require_subcommand(1);
    std::string answers, printer;
    bool read = false;
    UINT timeout = ZeldarAgent::kDefaultTimeoutMs;
    CLI::App* runCommand = commandLine.addCommand(app, "run",
        "shows the agent's hidden window and answers configuration requests: a printer on a network port is asked "
        "over SNMP, other values come from the answers file; prints \"ready\", then one line per request, until "
        "SIGTERM or SIGINT");
    runCommand->add_option("--answers", answers, "the answers file")->type_name("FILE")->check(kv::tools::kNotEmpty);
    runCommand->add_option("--community", g_agent.community, "the SNMP read community (default public)")
        ->type_name("NAME");
    runCommand->add_flag("--hang", g_agent.hang, "stop taking messages at the first request");
    runCommand->add_flag("--refuse", g_agent.refuse, "answer every request with 1");
    CLI::App* queryCommand =
        commandLine.addCommand(app, "query", "wakes the running agent as a query does and prints its answer");
    queryCommand->add_flag("--read", read, "a read request instead of an update request");
    queryCommand->add_option("--timeout", timeout, "how long to wait for the answer")
        ->type_name("MS")
        ->check(CLI::Range(0u, 600000u));
    CLI::App* watchCommand =
        commandLine.addCommand(app, "watch", "prints the printer's data values, one \"NAME TYPE VALUE\" line each");
    watchCommand->add_option("PRINTER", printer, "a printer of the simulated spooler")->required();
    if (const std::optional<int> status =
            commandLine.parse(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr))
        return *status;
    try {
        if (runCommand->parsed()) return run(answers);
        if (queryCommand->parsed()) return query(read, timeout);
        return watch(printer);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kvzeldar: %s\n", error.what());
        return 1;
    }
}
