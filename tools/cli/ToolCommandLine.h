#pragma once
#include <CLI/CLI.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kv::tools {

// A tool's command line on CLI11, read the same way by every tool. `--help`
// (or -h) prints what the tool does, its usage, its options and arguments
// and an example on the output; a wrong option or argument prints one line
// naming the fault, then the usage, on the error stream.
//
// The usage is the tool's forms, one a line, each starting with the tool's
// name ("pcldump [--check] [FILE]"). A command of the tool (a CLI11
// subcommand) shows in its own help the forms and examples that start with
// its path ("kvbus probe local PORT" for kvbus probe local --help).
class ToolCommandLine {
public:
    // `summary` says what the tool does; `details`, after the options of the
    // tool's own help, are paragraphs (a line longer than the help is
    // wrapped) or lines laid out already.
    ToolCommandLine(std::string name, std::string summary, std::vector<std::string> usage,
        std::vector<std::string> examples, std::string details = {});

    // The options, arguments and commands are added here.
    CLI::App& app() { return m_app; }

    // A command of the tool, or of one of its commands, with what it does.
    CLI::App* addCommand(CLI::App& parent, const std::string& name, const std::string& summary);

    // Reads `args` (without the program's name). Empty when the tool goes on
    // with its work; otherwise the exit status after the help was printed
    // on `out` (0) or a refusal on `err` (2).
    std::optional<int> parse(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

    // Refuses a command line the tool's own checks found wrong, as parse
    // refuses one: `problem` on one line, then the usage. Answers 2.
    int refuse(const std::string& problem, std::ostream& err) const;

private:
    // The usage of the tool, or of the command being read when a refusal
    // happens inside one: "usage: FORM", further forms aligned below.
    std::string usage() const;

    std::string m_name;
    CLI::App m_app;
};

// Adds an option given once per value ("--resident A --resident B"): the
// word after the option is its only value, so a file named after it stays
// an argument.
CLI::Option* addRepeatedOption(
    CLI::App& app, const std::string& name, std::vector<std::string>& values, const std::string& description);

// A CLI11 check that refuses an empty text ("--extract ''").
extern const CLI::Validator kNotEmpty;

}  // namespace kv::tools
