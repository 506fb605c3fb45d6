#pragma once
#include <cstddef>
#include <cstdint>

// Opens arbitrary bytes as an on-disk composite file and reads, extracts and
// stores through it. A refused file must report an error; nothing may crash.
void fuzzOnDiskFile(const uint8_t* data, size_t size);
