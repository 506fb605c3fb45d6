#pragma once
#include "platform/rw/RWWString.h"

#include <string>
#include <vector>

// The printer status tool, an outside program in the driver directory that
// refreshes the printer's data from the printer.
namespace GStatusTool {

inline constexpr const char* kProgram = "KVPRNTOOL.exe";

// Its argument vector for one printer: /G, /P and the printer name, and /D
// joined to the port name. Names stay one argument whatever they hold.
std::vector<std::string> arguments(const RWWString& printer, const RWWString& port);
// Starts it from the directory, hidden and without waiting; the start is not
// checked.
void start(const RWWString& directory, const RWWString& printer, const RWWString& port);

}  // namespace GStatusTool
