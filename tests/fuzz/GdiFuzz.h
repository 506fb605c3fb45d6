#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::fuzz {

// Body of the fuzz target over run-length bitmaps a driver hands the engine:
// byte 0 picks the format (even: 8-bit runs, odd: 4-bit runs) and the
// top-down flag (bit 1), bytes 1 and 2 the width and height (1 to 64), the
// rest is the run-length data. The engine copies it into an 8-bit bitmap and
// must stay inside both bitmaps whatever the runs say.
void fuzzRleSource(const uint8_t* data, size_t size);

}  // namespace kv::fuzz
