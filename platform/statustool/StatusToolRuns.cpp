#include "platform/statustool/StatusToolRuns.h"

#include "platform/host/FieldJournal.h"

#include <cstddef>

namespace kv::statustool {
namespace {

// A record is the argument count in decimal and each argument, every one
// ended by a zero byte, so no argument can be read as two.
constexpr const char* kJournal = "statustool/runs";

}  // namespace

bool recordRun(const std::vector<std::string>& arguments)
{
    std::vector<std::string> fields {std::to_string(arguments.size())};
    fields.insert(fields.end(), arguments.begin(), arguments.end());
    return kv::platform::appendFields(kJournal, fields);
}

std::vector<std::vector<std::string>> recordedRuns()
{
    std::vector<std::vector<std::string>> runs;
    const std::vector<std::string> fields = kv::platform::journalFields(kJournal);
    for (size_t at = 0; at < fields.size();) {
        const std::string& count = fields[at++];
        if (count.empty() || count.size() > 4 || count.find_first_not_of("0123456789") != std::string::npos) break;
        const size_t arguments = std::stoul(count);
        if (arguments > fields.size() - at) break;
        runs.emplace_back(
            fields.begin() + static_cast<ptrdiff_t>(at), fields.begin() + static_cast<ptrdiff_t>(at + arguments));
        at += arguments;
    }
    return runs;
}

}  // namespace kv::statustool
