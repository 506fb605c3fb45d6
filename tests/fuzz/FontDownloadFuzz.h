#pragma once
#include <cstddef>
#include <cstdint>

// Reads arbitrary bytes as a TrueType font file and downloads it through the
// PCL XL generator into memory: the header and the glyphs of a line of
// text, as a plain and as a vertical font, in a single-byte and a Shift-JIS
// character set; then through the PostScript generator as Type 42 and as
// Type 1 fonts; and builds the PCL 5e soft font of it, both header formats
// and the characters of a line with their composite components, and prints
// lines in it through the PCL 5e generator (soft fonts of both formats,
// rotated, after a slot overflow, glyph by glyph, and bitmap fonts read from
// the input). None may read outside the font's tables.
void fuzzFontDownload(const uint8_t* data, size_t size);
