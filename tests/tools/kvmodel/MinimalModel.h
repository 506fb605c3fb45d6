#pragma once
#include <string>

namespace kv::test {

// The smallest model description kvmodel builds: a printer name, the
// generator and the two mapping lists the driver server needs, ten lines.
inline const std::string kMinimalModel = R"([model]
name = "Test Printer"
[generator]
class = GOcelune
name = PCLXL
[mappings ResourceMappings]
map = 1 1
[mappings DriverStoredObject]
map = 7 7
)";

}  // namespace kv::test
