// kvzeldar: the Zeldar configuration agent, to try by hand and in tests.
//
//   kvzeldar run [--answers FILE] [--hang] [--refuse]
//       shows the agent's hidden window of class "kvzeldar" and answers
//       "KVZELDAR_CLIENT_REQUEST": on a read request (wParam 3, lParam 1)
//       every printer whose "KvrdbUpdateRequest" is 1 gets the answers of
//       FILE for the values its request marked. --hang stops taking messages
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
#include "platform/printerdata/PrinterData.h"
#include "platform/registry/Registry.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"
#include "platform/ui/WinUser.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using kv::platform::utf16ToUtf8;
using kv::platform::utf8ToUtf16;

constexpr const char16_t* kAgentClass = u"kvzeldar";
constexpr const char16_t* kAgentMessage = u"KVZELDAR_CLIENT_REQUEST";
constexpr WPARAM kAgentWParam = 3;
constexpr LPARAM kAskUpdate = 6;
constexpr LPARAM kAskRead = 1;
constexpr UINT kDefaultTimeoutMs = 30000;

struct Answer {
    DWORD type = REG_BINARY;
    std::vector<uint8_t> bytes;
};
using Answers = std::map<std::u16string, Answer>;

struct Agent {
    Answers answers;
    bool hang = false;
    bool refuse = false;
    UINT message = 0;
};
Agent g_agent;
volatile sig_atomic_t g_stop = 0;

int usage()
{
    std::fputs("usage: kvzeldar run [--answers FILE] [--hang] [--refuse]\n"
               "       kvzeldar query [--read] [--timeout MS]\n"
               "       kvzeldar watch PRINTER\n",
        stderr);
    return 2;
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
            answer.type = REG_DWORD;
            for (int shift = 0; shift < 32; shift += 8)
                answer.bytes.push_back(static_cast<uint8_t>(number32 >> shift));
        } else if (type == "sz") {
            answer.type = REG_SZ;
            for (char16_t c : utf8ToUtf16(value) + u'\0') {
                answer.bytes.push_back(static_cast<uint8_t>(c));
                answer.bytes.push_back(static_cast<uint8_t>(c >> 8));
            }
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
    return value.bytes[0] | value.bytes[1] << 8 | value.bytes[2] << 16 | static_cast<uint32_t>(value.bytes[3]) << 24;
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
        for (const auto& [value, data] : values) {
            auto answer = g_agent.answers.find(value);
            if (!asked || answer == g_agent.answers.end()) continue;
            (void)SetPrinterDataW(printer, value.c_str(), answer->second.type, answer->second.bytes.data(),
                static_cast<DWORD>(answer->second.bytes.size()));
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
    if (!g_agent.refuse && wParam == kAgentWParam && lParam == kAskRead) publishAnswers();
    std::printf("request %lu %ld: %ld\n", static_cast<unsigned long>(wParam), static_cast<long>(lParam),
        static_cast<long>(answer));
    std::fflush(stdout);
    return answer;
}

void stopAgent(int) { g_stop = 1; }

int run(const std::vector<std::string>& args)
{
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--hang") {
            g_agent.hang = true;
        } else if (args[i] == "--refuse") {
            g_agent.refuse = true;
        } else if (args[i] == "--answers" && i + 1 < args.size()) {
            std::string error;
            auto answers = readAnswers(args[++i], error);
            if (!answers) {
                std::fprintf(stderr, "kvzeldar: %s\n", error.c_str());
                return 1;
            }
            g_agent.answers = std::move(*answers);
        } else {
            return usage();
        }
    }
    struct sigaction action { };
    action.sa_handler = stopAgent;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    g_agent.message = RegisterWindowMessageW(kAgentMessage);
    WNDCLASSW agentClass {};
    agentClass.lpfnWndProc = agentProcedure;
    agentClass.lpszClassName = kAgentClass;
    HWND window = RegisterClassW(&agentClass)
        ? CreateWindowExW(0, kAgentClass, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr)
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

int query(const std::vector<std::string>& args)
{
    LPARAM request = kAskUpdate;
    UINT timeout = kDefaultTimeoutMs;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--read") {
            request = kAskRead;
        } else if (args[i] == "--timeout" && i + 1 < args.size()) {
            char* end = nullptr;
            unsigned long ms = std::strtoul(args[++i].c_str(), &end, 10);
            if (args[i].empty() || *end != 0 || ms > 600000) return usage();
            timeout = static_cast<UINT>(ms);
        } else {
            return usage();
        }
    }
    HWND agent = FindWindowW(kAgentClass, nullptr);
    if (!agent) {
        std::puts("no agent");
        return 1;
    }
    ULONG_PTR answer = 0;
    if (!SendMessageTimeoutW(
            agent, RegisterWindowMessageW(kAgentMessage), kAgentWParam, request, SMTO_ABORTIFHUNG, timeout, &answer)) {
        std::puts(GetLastError() == ERROR_TIMEOUT ? "timed out" : "no agent");
        return 1;
    }
    std::printf("answer %lu\n", static_cast<unsigned long>(answer));
    return answer == 0 ? 0 : 1;
}

int watch(const std::vector<std::string>& args)
{
    if (args.size() != 2) return usage();
    std::u16string name = utf8ToUtf16(args[1]);
    PRINTER_DEFAULTSW access {nullptr, nullptr, PRINTER_ACCESS_USE};
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, &access)) {
        std::fprintf(stderr, "kvzeldar: no printer %s\n", args[1].c_str());
        return 1;
    }
    for (const auto& [value, data] : printerValues(printer)) {
        std::string line = utf16ToUtf8(value);
        if (auto number = dwordOf(data)) {
            line += " dword " + std::to_string(*number);
        } else if (data.type == REG_SZ) {
            std::u16string text;
            for (size_t i = 0; i + 1 < data.bytes.size(); i += 2)
                text += static_cast<char16_t>(data.bytes[i] | data.bytes[i + 1] << 8);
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
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    try {
        if (args[0] == "run") return run(args);
        if (args[0] == "query") return query(args);
        if (args[0] == "watch") return watch(args);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kvzeldar: %s\n", error.what());
        return 1;
    }
    return usage();
}
