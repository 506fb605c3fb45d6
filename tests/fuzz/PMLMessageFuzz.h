#pragma once
#include <cstddef>
#include <cstdint>

// Feeds bytes received from a printer to the PML reply and trap parsers and
// checks what they answer; aborts on a broken invariant.
void FuzzPMLMessage(const uint8_t* data, size_t size);
