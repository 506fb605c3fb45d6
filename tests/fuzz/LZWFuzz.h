#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::fuzz {

// Body of the fuzz target over LZW code streams as compressed bitmaps carry
// them. The bytes are decoded into a bounded sink (a damaged stream must end
// with 0, never touch memory outside the codec's tables); then the bytes
// themselves are encoded and decoded again and must come back unchanged, or
// the body aborts.
void fuzzLZW(const uint8_t* data, size_t size);

}  // namespace kv::fuzz
