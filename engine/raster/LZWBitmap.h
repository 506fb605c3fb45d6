#pragma once

class GBitmap;

// Expands an LZW-compressed bitmap (compression 3): its data is the expanded
// length (32-bit little-endian) followed by the code stream. On success
// `expanded` becomes a new uncompressed bitmap with the same geometry,
// layout and a copy of the palette, and the answer is true. False, with
// `expanded` untouched, when the bitmap is not LZW data, the length is 0 or
// more than the bitmap's rows hold, or the codes fail to decode (a damaged
// code, no end code, or more bytes than the length). Codes that end before
// the length leave the rest of the pixels zero.
bool ExpandLZWBitmap(const GBitmap& bitmap, GBitmap& expanded);
