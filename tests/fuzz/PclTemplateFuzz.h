#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::fuzz {

// Body of the fuzz target over the PCL 5e command templates: the first 32
// bytes are the eight arguments (little-endian), the rest the template. A
// run into the output buffer and one into a caller's buffer of the same size
// must agree byte for byte, or both be refused; a refused run writes
// nothing.
void fuzzPclTemplate(const uint8_t* data, size_t size);

}  // namespace kv::fuzz
