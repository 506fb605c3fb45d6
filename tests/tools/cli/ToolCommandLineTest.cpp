/*
 * Builds a small tool with two commands on the shared command line class and checks what a parse
 * answers, prints and stores. A Tool binds its own members to the options, parse() runs one
 * command line against it and gathers status and both streams in an Outcome, and the tests compare
 * these with the members. No status means the tool may go on with its work, 0 means help was
 * printed, and 2 means the command line was refused. The tests use a new Tool for each command
 * line, so no value from an earlier parse can leak into the next.
 */
#include "tools/cli/ToolCommandLine.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// A tool of two commands, as the tools build theirs.
struct Tool {
    // The usage forms and examples are given for the whole tool; the help of one command picks out
    // those that begin with its name, as "tool two" does.
    kv::tools::ToolCommandLine commandLine {"tool", "does one thing and another",
        {"tool one [--resident FONT]... FILE", "tool two [--to KIND] IN OUT"}, {"tool one a.txt", "tool two a b"},
        "Further details.\n"};
    // The options write straight into these members, so a Tool must stay where it was built for as
    // long as its command line is used. Without --to, kind keeps "plain".
    std::vector<std::string> fonts;
    std::string file, kind = "plain", in, out;
    CLI::App* one = nullptr;
    CLI::App* two = nullptr;

    Tool()
    {
        CLI::App& app = commandLine.app();
        // Exactly one command has to be named, so an empty command line is a fault and not a
        // successful parse.
        app.require_subcommand(1);
        one = commandLine.addCommand(app, "one", "does one thing");
        // A plain CLI11 option bound to a vector takes all the words that follow it, which would
        // leave nothing for FILE in "--resident F a.txt".
        kv::tools::addRepeatedOption(*one, "--resident", fonts, "a font the printer holds")->type_name("FONT");
        one->add_option("FILE", file, "the file")->required();
        two = commandLine.addCommand(app, "two", "does another");
        // The check runs during the parse, so a kind outside the two is refused before the tool
        // could see it.
        two->add_option("--to", kind, "the kind")->type_name("KIND")->check(CLI::IsMember({"plain", "fancy"}));
        two->add_option("IN", in, "the input")->required();
        two->add_option("OUT", out, "the output")->required();
    }
};

struct Outcome {
    // Empty when the parse succeeded and the tool should carry on; otherwise the exit status to
    // end with.
    std::optional<int> status;
    std::string out, err;
};

Outcome parse(Tool& tool, const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    Outcome outcome;
    outcome.status = tool.commandLine.parse(args, out, err);
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
}

TEST(ToolCommandLineTest, HelpTellsWhatTheToolDoesItsUsageOptionsAndExamples)
{
    Tool tool;
    const Outcome help = parse(tool, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char* part : {"tool: does one thing and another\n",
             "usage: tool one [--resident FONT]... FILE\n       tool two [--to KIND] IN OUT\n", "-h,--help", "one",
             "does another", "Further details.\n", "Examples:\n  tool one a.txt\n  tool two a b\n"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part << "\n" << help.out;

    // A command's help shows its own forms, options and examples only.
    Tool again;
    // The short form after a command must reach that command's help, not the tool's.
    const Outcome command = parse(again, {"two", "-h"});
    EXPECT_EQ(command.status, 0);
    for (const char* part : {"tool two: does another\n", "usage: tool two [--to KIND] IN OUT\n", "--to KIND", "IN ",
             "Example:\n  tool two a b\n"})
        EXPECT_NE(command.out.find(part), std::string::npos) << part << "\n" << command.out;
    for (const char* absent : {"tool one", "Further details", "--resident"})
        EXPECT_EQ(command.out.find(absent), std::string::npos) << absent << "\n" << command.out;
}

TEST(ToolCommandLineTest, RefusesAWrongCommandLineWithTheFaultAndTheUsage)
{
    // The fault must equal the whole first line of the error text, while usage need only occur
    // somewhere in it. Faults found before a command is known show every form of the tool; once
    // "one" or "two" has been read, that command's form follows, with a pointer to its own help.
    // In "one a b" the a fills FILE and b is left over.
    const struct {
        std::vector<std::string> args;
        std::string fault;
        std::string usage;
    } cases[] = {
        {{}, "tool: A subcommand is required\n", "usage: tool one [--resident FONT]... FILE\n"},
        {{"--bogus"}, "tool: The following argument was not expected: --bogus\n",
            "usage: tool one [--resident FONT]... FILE\n       tool two"},
        {{"three"}, "tool: The following argument was not expected: three\n", "usage: tool one"},
        {{"one"}, "tool: FILE is required\n", "usage: tool one [--resident FONT]... FILE\n(tool one --help"},
        {{"one", "a", "b"}, "tool: The following argument was not expected: b\n", "usage: tool one [--resident"},
        {{"one", "--resident"}, "tool: --resident: 1 required FONT missing\n", "usage: tool one"},
        {{"two", "--to", "odd", "a", "b"}, "tool: --to: odd not in {plain,fancy}\n",
            "usage: tool two [--to KIND] IN OUT\n(tool two --help tells more)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Tool tool;
        const Outcome refused = parse(tool, c.args);
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.out, "");
        // Without a newline in the text, npos + 1 wraps to 0 and the comparison gets an empty
        // string, so it fails as it should.
        EXPECT_EQ(refused.err.substr(0, refused.err.find('\n') + 1), c.fault);
        EXPECT_NE(refused.err.find(c.usage), std::string::npos) << refused.err;
    }
}

TEST(ToolCommandLineTest, ReadsOptionsBeforeOrAfterArgumentsAndOneValueEachTime)
{
    Tool tool;
    // Both spellings of the option are covered, the value as the next word and behind an equals
    // sign, with FILE between them.
    const Outcome read = parse(tool, {"one", "--resident", "Quill Sans", "job.pxl", "--resident=Quill Mono"});
    EXPECT_EQ(read.status, std::nullopt);
    EXPECT_EQ(read.out + read.err, "");
    EXPECT_TRUE(tool.one->parsed());
    // The word after a repeated option is its only value: the file stays an
    // argument.
    EXPECT_EQ(tool.fonts, (std::vector<std::string> {"Quill Sans", "Quill Mono"}));
    EXPECT_EQ(tool.file, "job.pxl");

    Tool dash;
    // A lone dash counts as an argument and not as an option, so it can stand for IN.
    EXPECT_EQ(parse(dash, {"two", "-", "--to", "fancy", "out"}).status, std::nullopt);
    EXPECT_EQ(dash.in, "-");
    EXPECT_EQ(dash.kind, "fancy");
}

TEST(ToolCommandLineTest, RefusesWhatTheToolsOwnChecksFind)
{
    Tool tool;
    // The parse has to come first: refuse() shows the usage of the command that was parsed, here
    // "two", and returns the same 2 as a parse fault.
    ASSERT_EQ(parse(tool, {"two", "a", "b"}).status, std::nullopt);
    std::ostringstream err;
    EXPECT_EQ(tool.commandLine.refuse("a and b are one file", err), 2);
    EXPECT_EQ(
        err.str(), "tool: a and b are one file\nusage: tool two [--to KIND] IN OUT\n(tool two --help tells more)\n");
}

TEST(ToolCommandLineTest, AnEmptyNameIsRefused)
{
    // This tool has no commands; its option sits on the app itself. The empty string is a value
    // that was given, so it passes the parser's count of values and the check has to catch it.
    kv::tools::ToolCommandLine commandLine("tool", "writes", {"tool [--extract OUT]"}, {});
    std::string to;
    commandLine.app().add_option("--extract", to, "where")->check(kv::tools::kNotEmpty);
    std::ostringstream out, err;
    EXPECT_EQ(commandLine.parse({"--extract", ""}, out, err), 2);
    EXPECT_NE(err.str().find("--extract: an empty text is no name"), std::string::npos) << err.str();
}

}  // namespace
