#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::fuzz {

// Body of the fuzz target over device-independent bitmaps as bitmap
// resources hold them: a bitmap that reads has exactly its width times its
// height in pixels, or the body aborts.
void fuzzDib(const uint8_t* data, size_t size);

}  // namespace kv::fuzz
