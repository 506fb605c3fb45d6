#pragma once
// The journal of the KVJOBHOOK32 stand-in: one line per call, appended to
// "jobhook/journal.txt" under the state root, fields separated by tabs:
//     ksBeginJobEx <application> <document> <printer> <output> <output> <record hex>
//     ksBeginJob <document> <output> <output> <record hex>
//     ksEndPage <job> <record hex>
//     ksEndJob <job> <aborted>
// Strings are UTF-8; a record is its bytes as lower-case hex pairs. Only
// calls are journalled: loading and unloading leave no line.
#include "platform/host/StateRoot.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kv::platform {

inline std::filesystem::path jobHookJournalPath() { return stateRoot() / "jobhook" / "journal.txt"; }

// The journal's lines; none when there is no journal.
inline std::vector<std::string> jobHookJournal()
{
    std::vector<std::string> lines;
    std::ifstream in(jobHookJournalPath());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace kv::platform
