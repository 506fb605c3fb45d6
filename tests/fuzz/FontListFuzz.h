#pragma once
#include <cstddef>
#include <cstdint>

// Reads arbitrary bytes as a mass-storage font list file: walks its fonts for
// the user interface and builds the device font list of a storage, which is
// then stored and restored again.
void fuzzFontList(const uint8_t* data, size_t size);
