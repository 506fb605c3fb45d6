#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::fuzz {

// Body of the fuzz target over download addresses: any bytes as an address.
// A split address gives a host without a separator and a path that begins
// with one, each at most 255 characters, both taken from the address.
void fuzzHttpAddress(const uint8_t* data, size_t size);

}  // namespace kv::fuzz
