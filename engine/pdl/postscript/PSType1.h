#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The pieces of a Type 1 font program the PostScript generator builds from
// TrueType outlines: charstring numbers and commands, the charstring and
// eexec encryption, and the glyph outline the charstrings are made from.
namespace PSType1 {

// The eexec key of the private dictionary and the charstring key.
constexpr uint16_t kEexecKey = 55665;
constexpr uint16_t kCharstringKey = 4330;
// The four bytes every encrypted section and charstring begins with; the
// reader decrypts and discards them.
constexpr uint8_t kLeadingBytes[4] = {0x47, 0x24, 0xB5, 0xCA};

struct OutlinePoint {
    int32_t x = 0;
    int32_t y = 0;
};

// A run of points: type 1 a poly-line, a type with bit 0x80 cubic Bezier
// points (three a segment), any other type a quadratic B-spline whose last
// point is on the curve.
struct OutlinePart {
    static constexpr uint8_t kPolyLine = 1;
    static constexpr uint8_t kQuadratic = 2;
    static constexpr uint8_t kCubic = 0x80;
    uint8_t type = kPolyLine;
    std::vector<OutlinePoint> points;
};

struct OutlineContour {
    OutlinePoint start;
    std::vector<OutlinePart> parts;
};

// A glyph outline in font design units, y up.
struct GlyphOutline {
    int32_t sideBearingX = 0;
    int32_t sideBearingY = 0;
    int32_t advance = 0;
    std::vector<OutlineContour> contours;
};

// The charstring encoding of `value` into `out`; answers the byte count
// (1, 2 or 5).
int encodeNumber(int32_t value, uint8_t out[5]);
// The plain charstring of `outline`: the leading bytes, sbw, the contours
// and endchar.
std::vector<uint8_t> charstring(const GlyphOutline& outline);
// The published Type 1 encryption with a state starting at `key`: with
// kEexecKey each cipher byte as two upper-case hexadecimal digits, with any
// other key as the byte itself.
std::string encrypt(const uint8_t* data, size_t length, uint16_t key);

}  // namespace PSType1
