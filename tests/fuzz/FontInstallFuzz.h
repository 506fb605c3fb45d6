#pragma once
#include <cstddef>
#include <cstdint>

// The font installer of the settings plug-in over arbitrary bytes, on a
// printer of the simulated spooler that the first call sets up under a
// state root of its own.

// The bytes as a printer font metrics file, converted for a description.
void fuzzPfmReader(const uint8_t* data, size_t size);
// The bytes as a cartridge file, its records converted into a description.
void fuzzPcmReader(const uint8_t* data, size_t size);
// The bytes as a DIMM storage's list file: a description loads it, adds a
// font and saves it; the engine reads the saved file whole, and loading and
// saving it again changes nothing.
void fuzzFontListRoundTrip(const uint8_t* data, size_t size);
