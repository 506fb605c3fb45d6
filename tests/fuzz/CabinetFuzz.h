#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::fuzz {

// Body of the fuzz target over cabinets: any bytes as a cabinet file,
// iterated by the setup library (loaded by name) with every small file of a
// plain name extracted. An extracted file is reported at the target it was
// given and has the size the cabinet states; nothing else is written.
void fuzzCabinet(const uint8_t* data, size_t size);

}  // namespace kv::fuzz
