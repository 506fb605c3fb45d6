#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::fuzz {

// Bodies of the fuzz targets over stored registry trees and INI files: each
// reads the bytes as the platform layer would and aborts when an invariant
// breaks (a tree that decodes must encode to the same bytes and decode again;
// a value set in an INI file must read back).
void fuzzHiveFile(const uint8_t* data, size_t size);
void fuzzIniFile(const uint8_t* data, size_t size);

}  // namespace kv::fuzz
