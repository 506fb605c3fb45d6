/*
 * Splits the input into a model name and a device ID reply, then searches one for the other.
 */
#include "tests/fuzz/DeviceIdFuzz.h"

#include "setup/DeviceId.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kv::fuzz {

void fuzzDeviceId(const uint8_t* data, size_t size)
{
    if (size == 0) return;
    size_t modelLength = std::min<size_t>(data[0], size - 1);
    std::string_view model(reinterpret_cast<const char*>(data + 1), modelLength);
    std::string reply(reinterpret_cast<const char*>(data + 1 + modelLength), size - 1 - modelLength);
    kv::setup::DeviceIdNamesModel(reply, model);
    // A ';' ends a field, so a model holding one could not be found whole.
    if (model.find(';') != std::string_view::npos) return;
    if (!kv::setup::DeviceIdNamesModel(reply + ";MDL:" + std::string(model), model)) std::abort();
}

}  // namespace kv::fuzz
