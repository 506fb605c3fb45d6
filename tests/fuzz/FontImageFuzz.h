#pragma once
#include <cstddef>
#include <cstdint>

// Reads arbitrary bytes as the font image the graphics engine maps for the
// rendering driver: the table directory of the font and of every collection
// member, the naming tables, a member found by its full name and the code
// page a naming table implies; then, through the driver's TrueType source,
// each glyph's data and, where the font library takes the image as a font,
// the outlines of its first glyphs in font units. Nothing read may leave the
// image, and every table or name found must lie inside it.
void fuzzFontImage(const uint8_t* data, size_t size);
