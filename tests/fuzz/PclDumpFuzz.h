#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::fuzz {

// Body of the fuzz target over PCL 5 jobs as pcldump reads them. The reader
// must never read outside the input; a job it refuses names an offset inside
// the input, and checking only ever adds faults.
void fuzzPclDump(const uint8_t* data, size_t size);

}  // namespace kv::fuzz
