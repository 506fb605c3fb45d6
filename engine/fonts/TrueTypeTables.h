#pragma once
#include <cstdint>

// Lookups in TrueType table bytes (big-endian). Every read is checked against
// the table's length: an offset or array that leaves the table gives the
// lookup's "nothing found" answer, never a read outside it.
namespace TrueTypeTables {

// The four-character tag as a big-endian number.
constexpr uint32_t tag(char a, char b, char c, char d)
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
        (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
        static_cast<uint32_t>(static_cast<uint8_t>(d));
}

// A bounded view of one table.
struct Bytes {
    const uint8_t* data = nullptr;
    uint32_t length = 0;

    bool has(uint64_t offset, uint64_t count) const { return offset <= length && count <= length - offset; }
    // 0 when the value leaves the table (check with has first where 0 matters).
    uint16_t u16(uint64_t offset) const;
    uint32_t u32(uint64_t offset) const;
};

// The encoding record chosen for a character set.
struct CmapChoice {
    bool chosen = false;
    uint32_t offset = 0;  // of the subtable, from the start of 'cmap'
    uint16_t format = 0;
    uint16_t platform = 0;
    uint16_t encoding = 0;
};

// The platform-3 record that suits the character-set code best.
CmapChoice selectCmapSubtable(Bytes cmap, int32_t characterSet);
// The glyph of `code` in the format 2 or format 4 subtable at `offset`; 0
// for another format, a code without a glyph or a malformed subtable.
uint16_t lookupCmap(Bytes cmap, uint32_t offset, uint16_t code);
// The vertical form of `glyph` by a 'mort' table of the one fixed layout the
// system knows, or by the first 'vert' feature of a 'GSUB' table; the glyph
// itself when the table has none or is malformed.
uint16_t mortVertical(Bytes mort, uint16_t glyph);
uint16_t gsubVertical(Bytes gsub, uint16_t glyph);

}  // namespace TrueTypeTables
