#pragma once
#include <string>
#include <string_view>

namespace kv::platform {

// A name (a file, a printer) as it may stand in a one-line message: control
// characters, DEL and the C1 controls (UTF-8 C2 80 to C2 9F) are written as
// \n, \r, \t or \xHH, so that a name never breaks the line or moves the
// terminal's cursor. Every other byte stays as it is.
std::string printableName(std::string_view name);

}  // namespace kv::platform
