#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kv::platform {

// The file version a PostScript printer description states: the text between
// the first two double quotes of the first line that begins with "*" and
// holds "FileVersion" ('*FileVersion: "4.3"' gives 4.3). Lines end at CR or
// LF. Empty when no such line has two quotes; at most maxChars characters.
std::string PpdFileVersion(std::string_view description, size_t maxChars);

}  // namespace kv::platform
