#pragma once
#include <string>
#include <string_view>

namespace kv::platform {

// The one file name under which the system keeps something named by a name
// it is given (a printer's data, a named object): whatever the name holds
// ('/', "..", control characters, any letters), the result is a single path
// component of letters, digits, '-' and '_' as they are and %XX (upper-case
// hex) for every other byte of the name's UTF-8 form, never empty, "." or
// "..". An escaped form longer than 200 bytes keeps its first 183 bytes and
// ends in '~' and 16 lower-case hex digits of a 64-bit hash of the whole
// name. Callers that compare names without regard to case pass the folded
// name.
std::string fileNameOfName(std::string_view utf8Name);

}  // namespace kv::platform
