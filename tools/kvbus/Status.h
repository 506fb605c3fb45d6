#pragma once
#include <string>

// kvbus ports | query PRINTER ID [PARAMETER] | watch PRINTER [SECONDS]: the
// machine's printers through the bus.
int runPorts();
// `parameter` is decimal or 0x hexadecimal, 0 when empty.
int runQuery(const std::string& printer, const std::string& queryId, const std::string& parameter);
// Prints the printer's current event and each change until an interrupt, or
// until `seconds` have passed when above 0.
int runWatch(const std::string& printer, long seconds);
