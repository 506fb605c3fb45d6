#include "platform/statustool/StatusToolRuns.h"

#include "platform/host/StateRoot.h"

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace kv::statustool {
namespace {

// A record is the argument count in decimal and each argument, every one
// ended by a zero byte, so no argument can be read as two.
constexpr const char* kJournal = "statustool/runs";

}  // namespace

bool recordRun(const std::vector<std::string>& arguments)
{
    std::string record = std::to_string(arguments.size());
    record.push_back('\0');
    for (const std::string& argument : arguments) {
        record += argument;
        record.push_back('\0');
    }
    std::filesystem::path journal;
    try {
        journal = kv::platform::statePath(kJournal);
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
    const int file = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (file < 0) return false;
    const ssize_t written = ::write(file, record.data(), record.size());
    ::close(file);
    return written == static_cast<ssize_t>(record.size());
}

std::vector<std::vector<std::string>> recordedRuns()
{
    std::vector<std::vector<std::string>> runs;
    std::ifstream in(kv::platform::stateRoot() / kJournal, std::ios::binary);
    const std::string bytes {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    size_t at = 0;
    // The next zero-ended field, or false when the journal ends first.
    auto field = [&](std::string& out) {
        const size_t end = bytes.find('\0', at);
        if (end == std::string::npos) return false;
        out.assign(bytes, at, end - at);
        at = end + 1;
        return true;
    };
    std::string count;
    while (field(count)) {
        if (count.empty() || count.size() > 4 || count.find_first_not_of("0123456789") != std::string::npos) break;
        std::vector<std::string> run(std::stoul(count));
        for (std::string& argument : run)
            if (!field(argument)) return runs;
        runs.push_back(std::move(run));
    }
    return runs;
}

}  // namespace kv::statustool
