#pragma once
#include "platform/win/WinTypes.h"

#include <string>

// The process's command line as Windows reports it: the program's path, then
// the arguments, each argument with a blank or a double quote inside double
// quotes. The text stays valid for the life of the process.
LPSTR GetCommandLineA();

namespace kv::platform {

// Replaces what GetCommandLineA answers from now on, as a program does that
// hands its own Windows command line on (a text it built from its arguments).
void setCommandLine(const std::string& line);

}  // namespace kv::platform
