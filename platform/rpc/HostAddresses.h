#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kv::rpc {

// The IPv4 address, in dotted form, by which a machine name is reached: a
// dotted address stands for itself; a name is looked up in the host
// configuration's list HOSTS ("NAME=ADDRESS" entries separated by commas or
// blanks, names ignoring letter case; the first entry of the name with a
// dotted address counts), then with the system's resolver. Empty when none
// answers.
std::optional<std::string> resolveAddress(std::string_view name);

}  // namespace kv::rpc
