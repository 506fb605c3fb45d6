#pragma once
#include <cstddef>
#include <cstdint>

// Restores a stored object from arbitrary bytes read as each of the three
// stream kinds and as a file save. A restore that succeeds must save and
// restore again to an equivalent object; a failed one must answer null.
void fuzzStoredObject(const uint8_t* data, size_t size);
