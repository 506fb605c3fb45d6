#include "tools/cli/ToolCommandLine.h"

#include <algorithm>
#include <memory>
#include <sstream>

namespace kv::tools {

namespace {

// Help lines are cut at word ends to fit this many columns.
constexpr size_t kHelpWidth = 100;
constexpr size_t kNameColumns = 26;

// `text` with its words on lines of up to `width` columns.
std::string wrapped(const std::string& text, size_t width)
{
    std::istringstream words(text);
    std::string lines;
    size_t length = 0;
    for (std::string word; words >> word;) {
        if (length > 0 && length + 1 + word.size() > width) {
            lines += '\n';
            length = 0;
        } else if (length > 0) {
            lines += ' ';
            ++length;
        }
        lines += word;
        length += word.size();
    }
    return lines;
}

// The words that call `app`: the tool's name, then its commands down to it.
std::string pathOf(const CLI::App* app)
{
    std::string path = app->get_name();
    for (const CLI::App* parent = app->get_parent(); parent; parent = parent->get_parent())
        path = parent->get_name() + " " + path;
    return path;
}

// The lines of `lines` that call the command at `path` or one below it.
std::vector<std::string> linesOf(const std::vector<std::string>& lines, const std::string& path)
{
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
        [&](const std::string& line) { return line == path || line.starts_with(path + " "); });
    return found;
}

// The command being read: the deepest command the parse has reached.
const CLI::App* deepestCommand(const CLI::App& app)
{
    const CLI::App* command = &app;
    while (!command->get_subcommands().empty())
        command = command->get_subcommands().front();
    return command;
}

// Lays out every help of one tool: what the command does, its usage from the
// tool's forms, its arguments and options, the tool's further details and
// the examples of the command.
class ToolFormatter final : public CLI::Formatter {
public:
    ToolFormatter(std::vector<std::string> usage, std::vector<std::string> examples, std::string details)
        : m_usage(std::move(usage)), m_examples(std::move(examples)), m_details(std::move(details))
    {
        label("Positionals", "Arguments");
        column_width(kNameColumns);
    }

    std::string usageOf(const std::string& path) const
    {
        std::vector<std::string> forms = linesOf(m_usage, path);
        if (forms.empty()) forms = m_usage;
        std::string text;
        for (const std::string& form : forms)
            text += (text.empty() ? "usage: " : "       ") + form + "\n";
        return text;
    }

    std::string make_description(const CLI::App* app) const override
    {
        return app->get_description().empty()
            ? std::string()
            : wrapped(pathOf(app) + ": " + app->get_description(), kHelpWidth) + "\n\n";
    }

    std::string make_usage(const CLI::App* app, std::string) const override { return usageOf(pathOf(app)); }

    std::string make_footer(const CLI::App* app) const override
    {
        std::string text;
        // A line of the details longer than the help is a paragraph to wrap;
        // shorter ones are laid out already.
        std::istringstream details(app->get_parent() ? std::string() : m_details);
        for (std::string line; std::getline(details, line);)
            text += (line.size() > kHelpWidth ? wrapped(line, kHelpWidth) : line) + "\n";
        if (!text.empty()) text += "\n";
        const std::vector<std::string> examples = linesOf(m_examples, pathOf(app));
        if (!examples.empty()) text += examples.size() == 1 ? "Example:\n" : "Examples:\n";
        for (const std::string& example : examples)
            text += "  " + example + "\n";
        return text;
    }

    std::string make_option_desc(const CLI::Option* option) const override
    {
        return wrapped(CLI::Formatter::make_option_desc(option), kHelpWidth - kNameColumns);
    }

    std::string make_subcommand(const CLI::App* command) const override
    {
        std::ostringstream line;
        CLI::detail::format_help(line, command->get_display_name(true),
            wrapped(command->get_description(), kHelpWidth - kNameColumns), kNameColumns);
        return line.str();
    }

    // An argument's name says what it holds; CLI11 would add its type.
    std::string make_option_opts(const CLI::Option* option) const override
    {
        return option->get_positional() ? std::string() : CLI::Formatter::make_option_opts(option);
    }

private:
    std::vector<std::string> m_usage;
    std::vector<std::string> m_examples;
    std::string m_details;
};

}  // namespace

const CLI::Validator kNotEmpty(
    [](const std::string& text) { return text.empty() ? std::string("an empty text is no name") : std::string(); }, "",
    "not empty");

ToolCommandLine::ToolCommandLine(std::string name, std::string summary, std::vector<std::string> usage,
    std::vector<std::string> examples, std::string details)
    : m_name(std::move(name)), m_app(std::move(summary), m_name)
{
    m_app.formatter(std::make_shared<ToolFormatter>(std::move(usage), std::move(examples), std::move(details)));
    m_app.set_help_flag("-h,--help", "print this help and exit");
}

CLI::App* ToolCommandLine::addCommand(CLI::App& parent, const std::string& name, const std::string& summary)
{
    CLI::App* command = parent.add_subcommand(name, summary);
    command->group("Commands");
    command->set_help_flag("-h,--help", "print this help and exit");
    return command;
}

std::optional<int> ToolCommandLine::parse(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    // CLI11 takes the words last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        m_app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << m_app.help() << std::flush;
        return out ? 0 : 1;
    } catch (const CLI::RequiredError& error) {
        // CLI11 checks what is missing before what is left over; a word
        // nobody expected is the fault to name, not the argument it pushed
        // out of place.
        const std::vector<std::string> extras = m_app.remaining(true);
        if (extras.empty()) return refuse(error.what(), err);
        return refuse(std::string(extras.size() > 1 ? "The following arguments were not expected: "
                                                    : "The following argument was not expected: ") +
                CLI::detail::join(extras, " "),
            err);
    } catch (const CLI::ParseError& error) {
        return refuse(error.what(), err);
    }
    return std::nullopt;
}

int ToolCommandLine::refuse(const std::string& problem, std::ostream& err) const
{
    err << m_name << ": " << problem << "\n"
        << usage() << "(" << pathOf(deepestCommand(m_app)) << " --help tells more)\n"
        << std::flush;
    return 2;
}

std::string ToolCommandLine::usage() const
{
    const auto formatter = std::static_pointer_cast<ToolFormatter>(m_app.get_formatter());
    return formatter->usageOf(pathOf(deepestCommand(m_app)));
}

CLI::Option* addRepeatedOption(
    CLI::App& app, const std::string& name, std::vector<std::string>& values, const std::string& description)
{
    return app.add_option(name, values, description)->allow_extra_args(false);
}

}  // namespace kv::tools
