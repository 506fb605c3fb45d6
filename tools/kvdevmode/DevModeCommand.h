#pragma once
#include <ostream>
#include <string>
#include <vector>

// Runs kvdevmode with its arguments (without the program name):
//   kvdevmode FILE
// reads a saved DEVMODE (at most 64 KiB) and prints its public fields, its
// private header and the settings tree it carries, then checks it as the
// driver does: whether it is a whole DEVMODE of the driver's version and
// format, whether its settings unpack, and the public field check (against
// a printer without configuration, so checks that need one report failure).
// Answers 0 when the file was read or after --help (its text on `out`), 1
// when it could not be, 2 for a wrong command line (with the usage on `err`);
// a failure is one line on `err`.
int runKvdevmode(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
