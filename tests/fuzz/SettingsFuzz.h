#pragma once
#include <cstddef>
#include <cstdint>

// Restores settings from arbitrary bytes as outside data, read as each of the
// three stream kinds. A restore that succeeds must hold only settings classes
// and save and restore again to an equivalent tree; a failed one must answer
// null.
void fuzzSettings(const uint8_t* data, size_t size);
