#pragma once
#include <string>
#include <string_view>

namespace kv::platform {

// A name or a text from outside (a file, a printer, a device ID) as it may
// stand in a one-line message: control characters, DEL, the C1 controls
// (UTF-8 C2 80 to C2 9F) and every byte that is not part of well-formed UTF-8
// are written as \n, \r, \t or \xHH, so that no byte reaches the terminal as
// a control and a name never breaks the line. Everything else, a backslash
// too, stays as it is.
std::string printableName(std::string_view name);

}  // namespace kv::platform
