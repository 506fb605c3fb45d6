// kvsetup: calls the installer helper's functions by name, for an installer
// script or a person.
//   kvsetup FUNCTION [ARGUMENT...] [+ FUNCTION [ARGUMENT...]]...
// Calls joined by "+" run in one process, in order (KVGetPort keeps its port
// list between calls of one process). Each call prints its result on one
// line, then each output as "name=value". A text argument "-" passes no text
// (a null pointer); numbers are decimal or 0x hexadecimal, -1 for all bits
// set. Output buffers are the program's own, with their sizes. The exit
// status is 2 for an unknown function or a wrong number of arguments, else 0.
// UninitializeInetDll answers nothing and prints nothing. The libraries the
// installer helper loads by name (Wininet.dll, mscms.dll, setupapi.dll) lie
// beside the program.
#include "setup/KVSetup.h"
#include "tools/cli/ToolCommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Size in bytes of the ordinary text outputs; the calls that take a size are given it through
// sizeof, so the two cannot drift apart.
constexpr uint32_t kBufferSize = 1024;
constexpr uint32_t kPortListSize = 65536;
constexpr uint32_t kNameBufferSize = 256;  // the network-install wizard's name buffer

using Arguments = std::vector<const char*>;

// Only the exact argument "-" becomes null; "-1" and an empty argument pass through. The pointer
// returned is the one given, so it lives only as long as the caller's string.
const char* text(const char* argument) { return std::strcmp(argument, "-") == 0 ? nullptr : argument; }

// Parsing in 64 bits and then narrowing lets 0xFFFFFFFF and -1 both give all bits set, even where
// long has 32 bits. Base 0 also reads a leading 0 as octal, so 010 is 8, and text without digits
// gives 0.
uint32_t number(const char* argument) { return static_cast<uint32_t>(std::strtoll(argument, nullptr, 0)); }

void result(int32_t value) { std::printf("%d\n", value); }

// Printing through c_str() ends the value at its first null byte.
void output(const char* name, const std::string& value) { std::printf("%s=%s\n", name, value.c_str()); }

// One row of the call table. The argument names serve twice: they are shown in the help and in
// refusals, and their number is the number of arguments a call must have.
struct Function {
    const char* name;
    const char* arguments;
    std::function<void(const Arguments&)> call;

    // Counts the spaces and adds one: "DRIVER ENVIRONMENT" has one space and gives 2, while an
    // empty list gives 0. The names must therefore be parted by exactly one space, with none at
    // either end.
    size_t count() const
    {
        size_t n = 0;
        for (const char* p = arguments; *p; ++p)
            if (*p == ' ') ++n;
        return *arguments ? n + 1 : 0;
    }
};

// The table is built on the first call and never changes afterwards, so main can keep pointers to
// its rows. Each lambda indexes its arguments without a check and relies on main having compared
// their number with count(). When a row changes, its name list and the highest index its lambda
// uses must change together.
const std::vector<Function>& functions()
{
    static const std::vector<Function> table = {
        {"Testing", "", [](const Arguments&) { result(Testing()); }},
        {"KVDoesDrvExist", "DRIVER ENVIRONMENT",
            [](const Arguments& a) {
                // Outputs start at zero or empty, here and in the rows below, so that the line
                // printed after the call is well defined even if the function writes nothing.
                uint32_t version = 0;
                result(KVDoesDrvExist(text(a[0]), text(a[1]), &version));
                output("version", std::to_string(version));
            }},
        {"KVIsPrinterShared", "PRINTER",
            [](const Arguments& a) {
                char share[kBufferSize] = {};
                // Goes in by address holding the size of the buffer in bytes; the value left there
                // is not printed.
                uint32_t size = sizeof share;
                result(KVIsPrinterShared(text(a[0]), share, &size));
                output("share", share);
            }},
        {"KVGetFriendlyName", "NAME PORT SEARCH",
            [](const Arguments& a) {
                // The function takes a writable pointer for the name, so the argument is copied
                // instead of passing the command line's const text. It does not go through text()
                // because a std::string cannot be built from null.
                std::string name = a[0];
                char printer[kBufferSize] = {}, share[kBufferSize] = {};
                int32_t shared = 0;
                result(KVGetFriendlyName(
                    name.data(), printer, sizeof printer, share, sizeof share, text(a[1]), &shared, number(a[2])));
                output("name", name.c_str());
                output("printer", printer);
                output("share", share);
                output("shared", std::to_string(shared));
            }},
        {"KVAddPrinterDriver", "DRIVER ENVIRONMENT DRIVERPATH DATAFILE CONFIGFILE DEPENDENTS DATATYPE MONITOR",
            [](const Arguments& a) {
                result(KVAddPrinterDriver(
                    text(a[0]), text(a[1]), text(a[2]), text(a[3]), text(a[4]), text(a[5]), text(a[6]), text(a[7])));
            }},
        {"KVAddPrinter", "PRINTER PORT DRIVER PROCESSOR DATATYPE SHARENAME QUEUELIBRARY SHARE DEFAULT TIMEOUTS",
            [](const Arguments& a) {
                // Seven texts come first and then three numbers, in the order of the names above.
                result(KVAddPrinter(text(a[0]), text(a[1]), text(a[2]), text(a[3]), text(a[4]), text(a[5]), text(a[6]),
                    number(a[7]), number(a[8]), number(a[9])));
            }},
        {"KVGetPrinterDrvDir", "",
            [](const Arguments&) {
                char dir[kBufferSize] = {};
                result(KVGetPrinterDrvDir(dir, sizeof dir));
                output("directory", dir);
            }},
        {"KVGetAltPrinterDrvDir", "",
            [](const Arguments&) {
                char dir[kBufferSize] = {};
                result(KVGetAltPrinterDrvDir(dir, sizeof dir));
                output("directory", dir);
            }},
        {"KVDeletePrinter", "PRINTER", [](const Arguments& a) { result(KVDeletePrinter(text(a[0]))); }},
        {"KVDeleteDriver", "DRIVER ENVIRONMENT",
            [](const Arguments& a) { result(KVDeleteDriver(text(a[0]), text(a[1]))); }},
        {"KVGetPrinterInfo", "DRIVER PROFILE",
            [](const Arguments& a) { result(KVGetPrinterInfo(text(a[0]), text(a[1]))); }},
        {"KVIsProblematicSP", "", [](const Arguments&) { result(KVIsProblematicSP()); }},
        {"KVPrintTestPage", "HELPFILE CONTEXT",
            [](const Arguments& a) { result(KVPrintTestPage(text(a[0]), number(a[1]))); }},
        {"KVAddMonitor", "LIBRARY MONITOR ENVIRONMENT",
            [](const Arguments& a) { result(KVAddMonitor(text(a[0]), text(a[1]), text(a[2]))); }},
        {"KVDeleteMonitor", "MONITOR", [](const Arguments& a) { result(KVDeleteMonitor(text(a[0]))); }},
        {"DetectPrinterExistence", "MODEL ALTERNATE",
            [](const Arguments& a) {
                char port[kBufferSize] = {};
                result(DetectPrinterExistence(port, sizeof port, text(a[0]), number(a[1])));
                output("port", port);
            }},
        {"KVGetPort", "INDEX COUNT",
            [](const Arguments& a) {
                char port[kBufferSize] = {};
                // COUNT works both ways: the number given is what the function finds there, and
                // what it leaves is printed as an output.
                uint32_t count = number(a[1]);
                result(KVGetPort(port, sizeof port, number(a[0]), &count));
                output("port", port);
                output("count", std::to_string(count));
            }},
        {"KVEnumPorts", "",
            [](const Arguments&) {
                // The list is 64 KiB, so it is kept on the heap rather than the stack.
                std::vector<char> ports(kPortListSize, 0);
                result(KVEnumPorts(ports.data(), kPortListSize));
                output("ports", ports.data());
            }},
        {"IsSpoolerPrinting", "", [](const Arguments&) { result(IsSpoolerPrinting()); }},
        {"InstallFonts", "FONTFOLDER RECORDFOLDER",
            [](const Arguments& a) { result(InstallFonts(text(a[0]), text(a[1]))); }},
        {"UninstallFonts", "RECORDFOLDER", [](const Arguments& a) { result(UninstallFonts(text(a[0]))); }},
        {"InstallICM20", "PRINTER", [](const Arguments& a) { result(InstallICM20(text(a[0]))); }},
        {"UnInstallICM20", "PRINTER", [](const Arguments& a) { result(UnInstallICM20(text(a[0]))); }},
        {"ExtractFromCabinet", "LISTFILE SECTION CABINET",
            [](const Arguments& a) { result(ExtractFromCabinet(text(a[0]), text(a[1]), text(a[2]))); }},
        {"LaunchReadMeDoc", "DOCUMENT", [](const Arguments& a) { result(LaunchReadMeDoc(text(a[0]))); }},
        {"ShowDriverInfo", "FIELDS LIBRARY FOLDER",
            [](const Arguments& a) { result(ShowDriverInfo(text(a[0]), text(a[1]), text(a[2]))); }},
        {"GetPSVersion", "FILE",
            [](const Arguments& a) {
                char version[kBufferSize] = {};
                result(GetPSVersion(text(a[0]), version, sizeof version));
                output("version", version);
            }},
        {"InitInetDll", "MODULE", [](const Arguments& a) { result(InitInetDll(text(a[0]))); }},
        {"UninitializeInetDll", "", [](const Arguments&) { UninitializeInetDll(); }},
        {"IsNewerVersionOnWeb", "MODULE LANGUAGE SYSTEM VERSIONS TEXTSB TEXTSA QUERY VALUE COUNT",
            [](const Arguments& a) {
                // A named variable is needed because the function takes the language by address.
                // Narrowing keeps the low 16 bits: 0x409 stays as it is and -1 becomes 0xFFFF.
                auto language = static_cast<uint16_t>(number(a[1]));
                result(IsNewerVersionOnWeb(text(a[0]), &language, text(a[2]), text(a[3]), text(a[4]), text(a[5]),
                    number(a[6]), number(a[7]), number(a[8])));
            }},
        {"IsNewerVersionOnWebA", "LANGUAGE SYSTEM VERSION TEXTB TEXTA VALUE",
            [](const Arguments& a) {
                auto language = static_cast<uint16_t>(number(a[0]));
                result(IsNewerVersionOnWebA(&language, text(a[1]), text(a[2]), text(a[3]), text(a[4]), number(a[5])));
            }},
        {"DownloadNewerDrv", "LANGUAGE SYSTEM VERSION TEXTB TEXTA DOWNLOAD VALUE",
            [](const Arguments& a) {
                auto language = static_cast<uint16_t>(number(a[0]));
                result(DownloadNewerDrv(
                    &language, text(a[1]), text(a[2]), text(a[3]), text(a[4]), number(a[5]), number(a[6])));
            }},
        {"ObtainDDPort", "MODULE PRODUCT FILTER BITMAP BACK LANGUAGEID FLAGS",
            [](const Arguments& a) {
                // The function gets no size for this buffer, so its length has to agree with what
                // the function expects; do not shrink kNameBufferSize on its own.
                char port[kNameBufferSize] = {};
                result(ObtainDDPort(
                    port, text(a[0]), text(a[1]), text(a[2]), number(a[3]), number(a[4]), number(a[5]), number(a[6])));
                output("port", port);
            }},
        {"DDCleanup", "",
            [](const Arguments&) {
                // Starts empty and is separate from the buffer of the ObtainDDPort row, so a port
                // found by an earlier call in the same run is not handed over here.
                char port[kNameBufferSize] = {};
                result(DDCleanup(port));
                output("port", port);
            }},
    };
    return table;
}

// The functions with their arguments, for the help.
std::string functionList()
{
    std::string text = "Functions:\n";
    // Building the help from the table keeps it in step with the calls. The space after the name
    // is left out when a function takes no arguments.
    for (const Function& f : functions())
        text += std::string("  ") + f.name + (*f.arguments ? " " : "") + f.arguments + "\n";
    return text +
        "A text argument \"-\" passes no text; numbers are decimal or 0x hexadecimal, -1 for all bits set. Each "
        "call prints its result on one line, then each output as \"name=value\".\n";
}

}  // namespace

// Works in two passes: the words are first split at each "+" into calls, which are checked and
// collected, and then the calls run in order. What a function returns is only printed; it neither
// stops the later calls nor changes the exit status.
int main(int argc, char** argv)
{
    kv::tools::ToolCommandLine commandLine("kvsetup",
        "calls the installer helper's functions by name, for an installer script or a person; calls joined by "
        "\"+\" run in one process, in order",
        {"kvsetup FUNCTION [ARGUMENT...] [+ FUNCTION [ARGUMENT...]]..."}, {"kvsetup KVGetPrinterDrvDir + Testing"},
        functionList());
    // Everything from the first function on is the calls' own: arguments may
    // look like options ("-", "-1").
    commandLine.app().prefix_command();
    if (const std::optional<int> status =
            commandLine.parse(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr))
        return *status;
    // Owns the text that the collected arguments point into, so it must stay alive and unchanged
    // until the last call has run.
    const std::vector<std::string> words = commandLine.app().remaining();
    // Every call is checked before the first one runs.
    std::vector<std::pair<const Function*, Arguments>> calls;
    // For "KVGetPort 0 0 + Testing", the first round starts at word 0, takes words 1 and 2, stops
    // at the "+" in word 3 and leaves i at 4, where the second round finds Testing. A "+" at the
    // very end is accepted, but one at the start or two in a row are refused, since "+" is then
    // looked up as a function name.
    for (size_t i = 0; i < words.size();) {
        const Function* function = nullptr;
        // The name must match exactly, upper and lower case included.
        for (const Function& f : functions())
            if (f.name == words[i]) function = &f;
        if (!function) return commandLine.refuse("no function is called " + words[i], std::cerr);
        Arguments arguments;
        // The first step moves past the function's name. A lone "+" ends the list, so it cannot be
        // passed as an argument itself.
        for (++i; i < words.size() && words[i] != "+"; ++i)
            arguments.push_back(words[i].c_str());
        if (i < words.size()) ++i;
        // This check is what makes the unchecked indexing in the table's lambdas valid.
        if (arguments.size() != function->count())
            return commandLine.refuse(std::string(function->name) + " takes " + std::to_string(function->count()) +
                    (function->count() == 1 ? " argument" : " arguments") + (*function->arguments ? ": " : "") +
                    function->arguments,
                std::cerr);
        // Stores a pointer to the table's row, not a copy; the static table outlives the list.
        calls.emplace_back(function, std::move(arguments));
    }
    if (calls.empty()) return commandLine.refuse("a function to call is needed", std::cerr);
    for (const auto& [function, arguments] : calls)
        function->call(arguments);
    return 0;
}
