#pragma once
#include <ostream>
#include <string>
#include <vector>

// Runs kvmodel with its arguments (without the program name):
//   MODEL OUTPUT   builds the driver's stored object from a model description
//   --help         prints its usage, options and the description format
// OUTPUT is written beside itself and renamed into place when whole, so a
// failed run leaves no part of a new file (kv::platform::OutputFile tells
// how FIFOs, devices and links are written). Answers the exit status: 0, 1 for
// a mistake in the input (one line on `err` with the file and line) or a
// file that cannot be read or written, 2 for wrong arguments (their fault and
// the usage on `err`).
int runKvmodel(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
