#pragma once
#include <string_view>

namespace kv::setup {

// True when an IEEE 1284 device ID, split into fields at ';', has a field
// "MDL:<model>" whose key and model match in any letter case.
bool DeviceIdNamesModel(std::string_view deviceId, std::string_view model);

}  // namespace kv::setup
