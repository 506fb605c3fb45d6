#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::fuzz {

// Body of the fuzz target over PCL XL jobs as pxldump reads them. The reader
// must never read outside the input; a job it accepts lists its stream header
// first, and a job it refuses names an offset inside the input.
void fuzzPxlDump(const uint8_t* data, size_t size);

}  // namespace kv::fuzz
