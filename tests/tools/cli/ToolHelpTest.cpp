// Every tool built answers --help with its usage on standard output and exit
// status 0, and refuses an unknown option with its usage on standard error
// and exit status 2.
#include "tests/support/FileBytes.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>

namespace {

// The name is what the tool must print after "usage: ", and the path is the built program,
// supplied by the build.
struct Tool {
    const char* name;
    const char* path;
};

// Both tests walk this table, so a new tool is covered once it has a row here and its path is
// defined for the build.
const Tool kTools[] = {
    {"gdisim", GDISIM_TOOL},
    {"kvbus", KVBUS_TOOL},
    {"kvdevmode", KVDEVMODE_TOOL},
    {"kvdrvui", KVDRVUI_TOOL},
    {"kvfonts", KVFONTS_TOOL},
    {"kvmodel", KVMODEL_TOOL},
    {"kvobj", KVOBJ_TOOL},
    {"kvprint", KVPRINT_TOOL},
    {"kvrc", KVRC_TOOL},
    {"kvsetup", KVSETUP_TOOL},
    {"kvsheet", KVSHEET_TOOL},
    {"kvtoolbox", KVTOOLBOX_TOOL},
    {"kvzeldar", KVZELDAR_TOOL},
    {"pcldump", PCLDUMP_TOOL},
    {"pmlsim", PMLSIM_TOOL},
    {"psdsc", PSDSC_TOOL},
    {"pxldump", PXLDUMP_TOOL},
};

struct ToolRun {
    // Stays -1 for a tool that did not exit by itself, which matches neither expected status.
    int exit = -1;
    std::string out, err;
};

// Runs the tool with `argument` in the state root, its input empty.
ToolRun runTool(const kv::test::TempStateRoot& root, const Tool& tool, const std::string& argument)
{
    // Standard error goes to a file of its own so that the two streams can be checked apart; each
    // run overwrites the file of the run before.
    const std::string err = (root.path() / "err").string();
    int status = -1;
    ToolRun run;
    // The empty input keeps a tool that reads standard input from waiting. One that hangs is ended
    // after 60 seconds and timeout then exits with 124, so the status check fails instead of the
    // test run stalling.
    run.out = kv::test::runProgram(
        "(timeout 60 '" + std::string(tool.path) + "' " + argument + " </dev/null 2>'" + err + "')", &status);
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = kv::test::fileBytes(err);
    return run;
}

TEST(ToolHelpTest, EveryToolAnswersHelpOnItsOutput)
{
    const kv::test::TempStateRoot root;
    for (const Tool& tool : kTools) {
        SCOPED_TRACE(tool.name);
        const ToolRun run = runTool(root, tool, "--help");
        EXPECT_EQ(run.exit, 0);
        EXPECT_NE(run.out.find(std::string("usage: ") + tool.name), std::string::npos) << run.out;
        // Help was asked for, so it belongs on standard output and nothing may appear as an error.
        EXPECT_EQ(run.err, "");
    }
}

TEST(ToolHelpTest, EveryToolRefusesAnUnknownOptionWithItsUsage)
{
    const kv::test::TempStateRoot root;
    for (const Tool& tool : kTools) {
        SCOPED_TRACE(tool.name);
        const ToolRun run = runTool(root, tool, "--no-such-option");
        EXPECT_EQ(run.exit, 2);
        // Nothing may reach standard output on a refusal, or a pipeline would take the usage for
        // the tool's result.
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(std::string("usage: ") + tool.name), std::string::npos) << run.err;
    }
}

}  // namespace
