#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::fuzz {

// Body of the fuzz target over bitmap data from outside. The first byte picks
// the input: even, a run-length stream (bit 1: 4-bit, else 8-bit) whose
// image is the next two bytes' width and height (0 to 63 each) and whose
// stream is the rest; odd, a stored bitmap in the binary stream format. Every
// row of what was made is converted in every format into a buffer that holds
// exactly the span, and the depth is reduced; nothing may be written or read
// outside the body.
void fuzzBitmapBody(const uint8_t* data, size_t size);

}  // namespace kv::fuzz
