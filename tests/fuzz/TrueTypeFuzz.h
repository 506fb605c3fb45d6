#pragma once
#include <cstddef>
#include <cstdint>

// Reads arbitrary bytes as a TrueType font file: its tables serve a source
// whose glyph lookups, metrics, glyph data and download preparation run over
// them with and without the table cache; the caches are then stored and
// restored.
void fuzzTrueType(const uint8_t* data, size_t size);
