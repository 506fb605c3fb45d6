#pragma once
#include "tools/pxldump/PxlElements.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Readers of the bytes a PCL XL font download carries: the font header that
// the ReadFontHeader blocks of one header make up together, and the header of
// each character's data. Both are big-endian. A fault throws a Failure that
// names the input offset of the bytes at fault.
namespace pxldump {

constexpr uint8_t kTechnologyTrueType = 1;
constexpr uint8_t kTechnologyBitmap = 254;

// One entry of the table directory of a "GT" segment; the offset counts from
// the start of the segment's data.
struct FontTable {
    std::string tag;
    uint32_t offset = 0;
    uint32_t length = 0;
};

struct FontSegment {
    std::string tag;  // "GT", "BR", ...; "null" for the closing segment
    uint32_t size = 0;
    std::vector<FontTable> tables;
};

struct FontHeader {
    uint8_t format = 0;
    uint8_t orientation = 0;
    uint16_t symbolSet = 0;
    uint8_t technology = 0;
    uint16_t glyphSlots = 0;
    std::vector<FontSegment> segments;
};

// Reads the 8-byte descriptor and the segments up to and including the null
// segment. `endOffset` is the offset reported for bytes missing at the end.
FontHeader readFontHeader(const Gathered& header, size_t endOffset);

// The header of one character's data: class 0 is a bitmap glyph, classes 1
// and 2 a TrueType glyph (class 2 with vertical metrics).
struct CharHeader {
    uint8_t format = 0;
    uint8_t charClass = 0;
    int16_t left = 0;         // class 0
    int16_t top = 0;          // class 0
    uint16_t width = 0;       // class 0
    uint16_t height = 0;      // class 0
    uint16_t glyphIndex = 0;  // classes 1 and 2
    uint32_t glyphBytes = 0;  // bitmap or outline bytes after the header
};

// Reads the header of `data` (the ReadChar's data, CharDataSize bytes long)
// and checks it against the data's size.
CharHeader readCharHeader(const Gathered& data, size_t endOffset);

// "TrueType", "bitmap" or "technology N".
std::string technologyName(uint8_t technology);
// The bytes of a font name between double quotes, bytes outside printable
// ASCII as \xNN.
std::string quotedName(const std::string& name);

}  // namespace pxldump
