#pragma once
#include "platform/rw/RWCString.h"

#include <array>
#include <cstdint>
#include <vector>

class GTTFont;

// The byte layouts of PCL 5e soft fonts: font headers with their segments,
// TrueType (class 15) characters and bitmap (class 1) characters. Numbers in
// headers and characters are big-endian. Fonts come from outside, so every
// table is taken with its own length and every read of glyph or character
// map data is bounded by the data it is read from.
namespace Pcl5eSoftFont {

// The TrueType tables a header carries, by the font source's table index.
enum Table : uint8_t {
    eCvt,
    eFpgm,
    eHead,
    eHhea,
    eHmtx,
    eMaxp,
    ePrep,
    eVhea,
    eVmtx,
    eOS2,
    ePCLT,
    eTableCount
};

struct TrueTypeFont {
    // Each table as the font holds it; empty when the font has none.
    std::array<std::vector<uint8_t>, eTableCount> tables;
    RWCString faceName;
    int32_t weight = 400;
    // The low byte goes into the header's typeface field.
    int32_t fontNumber = 0;
    // The advance width of the space glyph, the pitch without a PCLT table.
    uint16_t spaceAdvance = 0;
};

// The whole TrueType font header, format 16 (`universal`) or 15, with its
// segments, reserved byte and checksum; empty when head, hhea, hmtx or maxp
// is missing or too short to read.
std::vector<uint8_t> TrueTypeHeader(const TrueTypeFont& font, bool universal);

// The values a bitmap or glyph font header takes from the scaled font.
struct BitmapFont {
    RWCString faceName;
    int16_t height = 0;  // baseline
    int16_t maxCharWidth = 0;
    int16_t emSize = 0;
    int16_t internalLeading = 0;
    int32_t weight = 400;
    uint16_t xResolution = 300;
    uint16_t yResolution = 300;
    // Typeface low byte: the record's font number, 254 for a glyph font.
    uint8_t typeface = 0;
};
// The 68-byte format 20 header, or the 90-byte format 16 header with its
// resolution segment, null segment, reserved byte and checksum.
std::vector<uint8_t> BitmapHeader(const BitmapFont& font, bool universal, bool glyphFont);

// The stroke weight byte of a weight of 100 to 900.
uint8_t StrokeWeight(int32_t weight);
// The checksum byte that makes bytes 64 up to it sum to 0 modulo 256.
uint8_t HeaderChecksum(const uint8_t* header, uint32_t size);
// The sum of the data as big-endian 32-bit words, zero-padded to four.
uint32_t TableChecksum(const uint8_t* data, uint32_t length);

// A TrueType character block: 15 0 2 15, data size L + 4, glyph ID, the L
// glyph bytes, a reserved byte and the checksum byte.
std::vector<uint8_t> TrueTypeCharacter(uint16_t glyph, const uint8_t* data, uint32_t length);

// The component glyphs of a composite glyph, in order, each once; empty for
// a simple glyph. The walk stops at the first record that does not fit.
std::vector<uint16_t> CompositeComponents(const uint8_t* glyph, uint32_t length);

// A bitmap character as the blocks that carry it: the 16-byte descriptor
// and data, or above 32767 bytes a first block of the descriptor and 16384
// data bytes and continuation blocks (04 01 and up to 16400 bytes).
struct BitmapGlyph {
    int16_t left = 0;
    int16_t top = 0;
    uint16_t width = 0;
    uint16_t height = 0;
};
std::vector<std::vector<uint8_t>> BitmapCharacterBlocks(const BitmapGlyph& glyph, const uint8_t* data, uint32_t length);

// The tables of a TrueType font a header needs, each taken only when the
// font gives as many bytes as its length says, and the space glyph's
// advance (hmtx entry of the glyph of code 32, within numberOfHMetrics).
TrueTypeFont ReadTrueTypeFont(GTTFont& font, int32_t fontNumber);
// The character map of the font; empty when it has none or it is short.
std::vector<uint8_t> ReadCharacterMap(GTTFont& font);
// The data of glyph `glyph`; empty for a glyph without data or one that
// the font cannot give whole.
std::vector<uint8_t> ReadGlyph(GTTFont& font, uint16_t glyph);

// The glyph index of `code` through a character map table: the first
// (3, 1) subtable, else the first (1, 0); formats 4 and 0. 0 when the code
// has none or the table does not hold what it says.
uint16_t GlyphIndex(const std::vector<uint8_t>& cmap, uint16_t code);

}  // namespace Pcl5eSoftFont
