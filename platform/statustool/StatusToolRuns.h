#pragma once
#include <string>
#include <vector>

// The journal of the printer status tool's stand-in: each run adds its
// argument vector, read back whole whatever the arguments hold.
namespace kv::statustool {

// Adds one run's arguments (the program name left out) in one write; false
// when the journal cannot be written.
[[nodiscard]] bool recordRun(const std::vector<std::string>& arguments);

// The runs recorded under the current state root, oldest first; a record
// cut short ends the list.
std::vector<std::vector<std::string>> recordedRuns();

}  // namespace kv::statustool
