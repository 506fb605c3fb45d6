/*
 * Runs the toolbox's own WinMain inside this process, under a watch that reports on it and
 * performs actions in it. The command line is split at the first "--": the part before it is
 * parsed here, the part after it becomes the toolbox's own. The overrides, the process command
 * line and the started watch have to be in place before WinMain, which holds this thread until the
 * toolbox ends. A last look afterwards tells what changed since the watch's final pass.
 */
#include "tools/kvtoolbox/KvtoolboxCommand.h"

#include "platform/host/CommandLine.h"
#include "platform/modules/Modules.h"
#include "platform/shell/ShellControl.h"
#include "toolbox/app/CapabilityRecord.h"
#include "toolbox/app/InkOrdering.h"
#include "toolbox/app/ToolboxCommandLine.h"
#include "toolbox/app/WinMain.h"
#include "tools/cli/ToolCommandLine.h"
#include "tools/kvtoolbox/ToolboxWatch.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

struct Options {
    bool headless = false;
    std::string snapshot;
    // Zero sets no time limit; the validator keeps a user from giving it.
    double forSeconds = 0;
    // Empty leaves the capability data as it is; likewise for the browser and the retailer list
    // below.
    std::string capabilities;
    std::string browser;
    std::string retailers;
    std::vector<std::string> actions;
    std::vector<std::string> program;
};

// Checks the form alone: a known verb and something after the first colon. "page" and "page:" are
// refused, while "page:x" passes and is left to the watch to carry out.
bool knownAction(const std::string& action)
{
    size_t colon = action.find(':');
    if (colon == std::string::npos || colon + 1 == action.size()) return false;
    std::string verb = action.substr(0, colon);
    // These verbs have to match those ToolboxWatch handles; "until" and "await" are dealt with in
    // its RunAction, the others in Perform.
    return verb == "page" || verb == "press" || verb == "click" || verb == "hover" || verb == "choose" ||
        verb == "type" || verb == "tray" || verb == "card" || verb == "open" || verb == "gauge" || verb == "wait" ||
        verb == "until" || verb == "await";
}

const CLI::Validator kAction(
    [](const std::string& action) { return knownAction(action) ? std::string() : "unknown action " + action; }, "",
    "action");

const CLI::Validator kSeconds(
    [](const std::string& text) {
        char* end = nullptr;
        const double seconds = std::strtod(text.c_str(), &end);
        // The number has to use up the whole text and be above zero: "2.5" passes, "3s" stops at
        // the s, and an empty text yields 0 and is refused.
        return end && !*end && seconds > 0 ? std::string() : std::string("needs a number of seconds");
    },
    "", "seconds");

}  // namespace

int runKvtoolbox(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    kv::tools::ToolCommandLine commandLine("kvtoolbox",
        "runs the toolbox in this process against the state root and prints one line for every change a user "
        "would notice, seconds since the start first, with a picture of the sheet (DIR/NNNN-sheet.png) or dialog "
        "(DIR/NNNN-dialog.png)",
        {"kvtoolbox --headless --snapshot DIR [--for SECONDS] [--capabilities FILE] [--browser PROGRAM] "
         "[--retailers FILE] [--do ACTION]... [-- ARGUMENTS]"},
        {"kvtoolbox --headless --snapshot out/toolbox --for 3",
            "kvtoolbox --headless --snapshot out/toolbox --for 10 --do page:2"},
        "An action of --do is one of page:N press:ID click:ID[:KEYS] hover:ID choose:ID:N type:ID:TEXT "
        "tray:left|right|COMMAND card:ACTION open:TEMPLATE gauge:P,P,P,P wait:SECONDS until:TEXT await:ID; "
        "the actions run in order once the sheet shows. The words after -- are the toolbox's own arguments, as "
        "kvtbox takes them.\n"
        "It answers as the toolbox's entry does; 2 for a wrong command line, 1 when the snapshot folder cannot be "
        "made.\n");
    CLI::App& app = commandLine.app();
    Options options;
    app.add_flag("--headless", options.headless, "there is no screen: the only way it runs");
    app.add_option("--snapshot", options.snapshot, "the folder of the pictures (made when missing)")->type_name("DIR");
    app.add_option("--for", options.forSeconds, "end the toolbox after so many seconds")
        ->type_name("SECONDS")
        ->check(kSeconds);
    app.add_option("--capabilities", options.capabilities,
           "a compiled resource file in front of the services library's capability data")
        ->type_name("FILE");
    app.add_option("--browser", options.browser, "the program that gets web addresses (not xdg-open)")
        ->type_name("PROGRAM");
    app.add_option("--retailers", options.retailers, "the retailer list of ink ordering")->type_name("FILE");
    kv::tools::addRepeatedOption(app, "--do", options.actions, "an action, run in order once the sheet shows")
        ->type_name("ACTION")
        ->check(kAction);
    // The words after -- belong to the toolbox, not to this command line.
    const auto dashes = std::find(args.begin(), args.end(), "--");
    if (dashes != args.end()) options.program.assign(dashes + 1, args.end());
    if (const std::optional<int> status = commandLine.parse(std::vector<std::string>(args.begin(), dashes), out, err))
        return *status;
    // Tested after the parse, so that a help request is answered first and the refusal can say
    // why.
    if (!options.headless) return commandLine.refuse("only --headless runs are possible: there is no screen", err);
    if (options.snapshot.empty()) return commandLine.refuse("--snapshot DIR is needed", err);
    std::error_code made;
    // A folder that exists is no error; the second test catches a path that is there but is
    // something else.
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
    // Made absolute, so the path keeps its meaning should the working directory change.
    if (!options.retailers.empty()) UseRetailerList(fs::absolute(options.retailers).string());
    std::string line = WindowsCommandLine(options.program);
    // A process command line begins with the program, so the path of the running executable is put
    // in front. WinMain gets the arguments without it.
    kv::platform::setCommandLine(fs::read_symlink("/proc/self/exe").string() + (line.empty() ? "" : " " + line));
    // The clock of the printed times and of the time limit starts with this object.
    ToolboxWatch watch(out, options.snapshot, options.forSeconds,
        std::deque<std::string>(options.actions.begin(), options.actions.end()));
    // The timer has to exist before WinMain, whose message loop is what makes it fire.
    watch.Start();
    // WinMain takes a writable string, hence data(); the string lives until the call returns.
    int result = WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), 1);
    // Tells changes made while the toolbox was closing, when no more timer messages were handled.
    watch.Observe();
    return result;
}
