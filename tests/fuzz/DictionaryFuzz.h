#pragma once
#include <cstddef>
#include <cstdint>

// Restores arbitrary bytes as a saved persistent dictionary, from a binary
// stream and from a file save. A refused save leaves the dictionary as it
// was; an accepted one saves again to the same entries.
void fuzzDictionary(const uint8_t* data, size_t size);
