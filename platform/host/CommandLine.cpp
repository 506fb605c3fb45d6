/*
 * Answers the process's command line as one string, built from /proc on the first request unless
 * setCommandLine supplied a text before. Both entry points add to one shared list under its lock,
 * and GetCommandLineA returns the newest entry. Entries are never removed, so a pointer handed out
 * before a replacement still shows its old text.
 */
#include "platform/host/CommandLine.h"

#include <fstream>
#include <iterator>
#include <list>
#include <mutex>

namespace kv::platform {
namespace {

constexpr size_t kLargestCommandLine = 1 << 16;

struct CommandLines {
    std::mutex lock;
    // Every text answered so far stays alive: a caller may keep the pointer.
    std::list<std::string> issued;
    bool set = false;
};

CommandLines& commandLines()
{
    // Never destroyed, so pointers handed out still hold while static destructors run at exit.
    static CommandLines* lines = new CommandLines;
    return *lines;
}

std::string quotedWhenNeeded(const std::string& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    for (char c : argument)
        quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    return quoted + "\"";
}

// The arguments the process was started with, NUL-separated in /proc.
std::string startingCommandLine()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw;
    raw.assign(std::istreambuf_iterator<char>(in), {});
    if (raw.size() > kLargestCommandLine) raw.resize(kLargestCommandLine);
    std::string line;
    size_t start = 0;
    while (start < raw.size()) {
        size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        // Only the first argument finds the line empty, since an empty argument adds two quotes:
        // the arguments a, an empty one and b c give a "" "b c".
        if (!line.empty()) line += ' ';
        line += quotedWhenNeeded(raw.substr(start, end - start));
        start = end + 1;
    }
    return line;
}

}  // namespace

void setCommandLine(const std::string& line)
{
    CommandLines& lines = commandLines();
    std::lock_guard guard(lines.lock);
    lines.issued.push_back(line);
    lines.set = true;
}

}  // namespace kv::platform

LPSTR GetCommandLineA()
{
    using namespace kv::platform;
    CommandLines& lines = commandLines();
    std::lock_guard guard(lines.lock);
    if (!lines.set) {
        lines.issued.push_back(startingCommandLine());
        lines.set = true;
    }
    return lines.issued.back().data();
}
