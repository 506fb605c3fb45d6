#pragma once
#include <string>
#include <string_view>

// Text from outside (a printer's device ID and values, names from the spooler
// and the registry) as the terminal may show it: printable ASCII as it is, a
// backslash doubled and every other byte as \xHH, so that no byte a printer
// chose reaches the terminal as a control sequence.
std::string Printable(std::string_view text);
