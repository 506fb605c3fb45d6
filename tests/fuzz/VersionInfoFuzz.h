#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::fuzz {

// Body of the fuzz target over version resources: the bytes become the
// version resource of a module's compiled resources, which the settings
// plug-in's version reader loads. Without a block every query answers 0 and
// an empty text; with one, every translation can be selected, its texts and
// the fixed information read, and a copy answers the same.
void fuzzVersionInfo(const uint8_t* data, size_t size);

}  // namespace kv::fuzz
