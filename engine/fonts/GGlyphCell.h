#pragma once
#include <cstdint>

// Where a glyph image sits: x and y of its top-left corner relative to the
// glyph origin (y counted upward), its width in pixels (rows padded to 32)
// and height in rows; the platform's rendering also reports the inked width.
struct GGlyphCell {
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;
    int16_t height = 0;
    int16_t pixelWidth = 0;  // not stored with the glyph
};
