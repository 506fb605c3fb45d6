#include "tools/kvtoolbox/KvtoolboxCommand.h"

#include "platform/host/CommandLine.h"
#include "platform/modules/Modules.h"
#include "platform/shell/ShellControl.h"
#include "toolbox/app/CapabilityRecord.h"
#include "toolbox/app/InkOrdering.h"
#include "toolbox/app/ToolboxCommandLine.h"
#include "toolbox/app/WinMain.h"
#include "tools/kvtoolbox/ToolboxWatch.h"

#include <cstdlib>
#include <deque>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage = "usage: kvtoolbox --headless --snapshot DIR [--for SECONDS] [--capabilities FILE] "
                               "[--browser PROGRAM] [--retailers FILE] [--do ACTION]... [-- PROGRAM ARGUMENTS]\n"
                               "       kvtoolbox --help";

constexpr const char* kHelp = "Runs the toolbox in this process against the state root and prints one line\n"
                              "for every change a user would notice, seconds since the start first, with a\n"
                              "picture of the sheet (DIR/NNNN-sheet.png) or dialog (DIR/NNNN-dialog.png).\n"
                              "\n"
                              "  --headless           there is no screen: the only way it runs\n"
                              "  --snapshot DIR       the folder of the pictures (made when missing)\n"
                              "  --for SECONDS        end the toolbox after so many seconds\n"
                              "  --capabilities FILE  a compiled resource file in front of the services\n"
                              "                       library's capability data\n"
                              "  --browser PROGRAM    the program that gets web addresses (not xdg-open)\n"
                              "  --retailers FILE     the retailer list of ink ordering\n"
                              "  --do ACTION          an action, run in order once the sheet shows:\n"
                              "                       page:N press:ID click:ID[:KEYS] hover:ID choose:ID:N\n"
                              "                       type:ID:TEXT tray:left|right|COMMAND card:ACTION\n"
                              "                       open:TEMPLATE gauge:P,P,P,P wait:SECONDS until:TEXT\n"
                              "                       await:ID\n"
                              "  -- ARGUMENTS         the toolbox's own arguments, as kvtbox takes them\n"
                              "  --help               this text\n"
                              "\n"
                              "It answers as the toolbox's entry does; 2 for a wrong command line, 1 when\n"
                              "the snapshot folder cannot be made.\n";

struct Options {
    bool help = false;
    bool headless = false;
    std::string snapshot;
    double forSeconds = 0;
    std::string capabilities;
    std::string browser;
    std::string retailers;
    std::deque<std::string> actions;
    std::vector<std::string> program;
};

struct UsageError {
    std::string message;
};

bool knownAction(const std::string& action)
{
    size_t colon = action.find(':');
    if (colon == std::string::npos || colon + 1 == action.size()) return false;
    std::string verb = action.substr(0, colon);
    return verb == "page" || verb == "press" || verb == "click" || verb == "hover" || verb == "choose" ||
        verb == "type" || verb == "tray" || verb == "card" || verb == "open" || verb == "gauge" || verb == "wait" ||
        verb == "until" || verb == "await";
}

Options parse(const std::vector<std::string>& args)
{
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw UsageError {arg + " needs a value"};
            return args[++i];
        };
        if (arg == "--") {
            options.program.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--snapshot") {
            options.snapshot = value();
        } else if (arg == "--for") {
            std::string text = value();
            char* end = nullptr;
            options.forSeconds = std::strtod(text.c_str(), &end);
            if (!end || *end || options.forSeconds <= 0) throw UsageError {"--for needs a number of seconds"};
        } else if (arg == "--capabilities") {
            options.capabilities = value();
        } else if (arg == "--browser") {
            options.browser = value();
        } else if (arg == "--retailers") {
            options.retailers = value();
        } else if (arg == "--do") {
            std::string action = value();
            if (!knownAction(action)) throw UsageError {"unknown action " + action};
            options.actions.push_back(action);
        } else {
            throw UsageError {"unknown option " + arg};
        }
    }
    if (options.help) return options;
    if (!options.headless) throw UsageError {"only --headless runs are possible: there is no screen"};
    if (options.snapshot.empty()) throw UsageError {"--snapshot DIR is needed"};
    return options;
}

}  // namespace

int runKvtoolbox(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Options options;
    try {
        options = parse(args);
    } catch (const UsageError& error) {
        err << "kvtoolbox: " << error.message << "\n" << kUsage << "\n";
        return 2;
    }
    if (options.help) {
        out << kUsage << "\n\n" << kHelp;
        return 0;
    }
    std::error_code made;
    fs::create_directories(options.snapshot, made);
    if (made || !fs::is_directory(options.snapshot)) {
        err << "kvtoolbox: cannot make the snapshot folder " << options.snapshot << "\n";
        return 1;
    }
    if (!options.capabilities.empty() && !UseTestCapabilities(options.capabilities)) {
        err << "kvtoolbox: " << options.capabilities << " is not a compiled resource file\n";
        return 1;
    }
    if (!options.browser.empty()) kv::shell::setBrowserLauncher(options.browser);
    if (!options.retailers.empty()) UseRetailerList(fs::absolute(options.retailers).string());
    std::string line = WindowsCommandLine(options.program);
    kv::platform::setCommandLine(fs::read_symlink("/proc/self/exe").string() + (line.empty() ? "" : " " + line));
    ToolboxWatch watch(out, options.snapshot, options.forSeconds, options.actions);
    watch.Start();
    int result = WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), 1);
    watch.Observe();
    return result;
}
