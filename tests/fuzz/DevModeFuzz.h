#pragma once
#include <cstddef>
#include <cstdint>

// Takes arbitrary bytes as a caller's DEVMODE (its size fields made to fit
// the bytes) into a DEVMODE object of a test printer, through merge,
// validation and the field checks. The object must keep settings, and its
// own image must come out whole and carry them.
void fuzzDevMode(const uint8_t* data, size_t size);
