#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::fuzz {

// Body of the fuzz target over printer device IDs as a port returns them:
// the first byte is the length of the model name that follows, the rest is
// the reply. The model search must not read outside the reply, and a reply
// with a field "MDL:<model>" appended must name the model.
void fuzzDeviceId(const uint8_t* data, size_t size);

}  // namespace kv::fuzz
