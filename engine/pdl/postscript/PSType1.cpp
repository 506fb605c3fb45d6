/*
 * Turns a glyph outline into a Type 1 charstring and encrypts such byte strings for the font
 * program. charstring() walks the contours in order and hands their points to a CharstringWriter,
 * which keeps the current point, because path commands carry differences rather than positions.
 * Quadratic parts become cubics on the way, and the operands pass through encodeNumber(). The
 * result is still plain: encrypt() is a separate step and adds no leading bytes, so its input must
 * already start with them.
 */
#include "engine/pdl/postscript/PSType1.h"

namespace PSType1 {

namespace {

// Charstring command bytes.
constexpr uint8_t kHLineTo = 6;
constexpr uint8_t kVLineTo = 7;
constexpr uint8_t kRLineTo = 5;
constexpr uint8_t kRRCurveTo = 8;
constexpr uint8_t kClosePath = 9;
constexpr uint8_t kEndChar = 14;
constexpr uint8_t kVMoveTo = 4;
constexpr uint8_t kHMoveTo = 22;
constexpr uint8_t kRMoveTo = 21;
constexpr uint8_t kEscape = 12;
// Shares its value with kVLineTo; only the kEscape byte written before it makes it sbw.
constexpr uint8_t kSbw = 7;

// Appends to a vector it only refers to, which must outlive it. Operands go before their command,
// and each drawing method must leave m_current at its end point, or all later differences shift.
class CharstringWriter {
public:
    explicit CharstringWriter(std::vector<uint8_t>& out) : m_out(out) { }

    void number(int32_t value)
    {
        uint8_t bytes[5];
        const int count = encodeNumber(value, bytes);
        m_out.insert(m_out.end(), bytes, bytes + count);
    }
    void command(uint8_t code) { m_out.push_back(code); }

    // A move or line to `to`, in its shortest form; a move with dx 0 always
    // takes vmoveto.
    void moveOrLine(OutlinePoint to, bool move)
    {
        const int32_t dx = to.x - m_current.x;
        const int32_t dy = to.y - m_current.y;
        if (dx == 0) {
            number(dy);
            command(move ? kVMoveTo : kVLineTo);
        } else if (dy == 0) {
            number(dx);
            command(move ? kHMoveTo : kHLineTo);
        } else {
            number(dx);
            number(dy);
            command(move ? kRMoveTo : kRLineTo);
        }
        m_current = to;
    }
    // Each pair is relative to the point before it, not to the start of the curve: c1 from the
    // current point, c2 from c1, end from c2.
    void curve(OutlinePoint c1, OutlinePoint c2, OutlinePoint end)
    {
        number(c1.x - m_current.x);
        number(c1.y - m_current.y);
        number(c2.x - c1.x);
        number(c2.y - c1.y);
        number(end.x - c2.x);
        number(end.y - c2.y);
        command(kRRCurveTo);
        m_current = end;
    }
    OutlinePoint current() const { return m_current; }
    void setCurrent(OutlinePoint point) { m_current = point; }

private:
    std::vector<uint8_t>& m_out;
    OutlinePoint m_current;
};

void writeCubic(CharstringWriter& writer, const std::vector<OutlinePoint>& points)
{
    size_t at = 0;
    for (; at + 3 <= points.size(); at += 3)
        writer.curve(points[at], points[at + 1], points[at + 2]);
    const size_t left = points.size() - at;
    // Two points left: the current point is the first control point.
    if (left == 2) writer.curve(writer.current(), points[at], points[at + 1]);
    // One point left would need the point after the part; a line reaches it
    // instead.
    else if (left == 1)
        writer.moveOrLine(points[at], false);
}

// Each quadratic segment p0, q, p2 as the cubic with controls
// (p0 + 2q) / 3 and (p2 + 2q) / 3, truncated toward zero.
void writeQuadratic(CharstringWriter& writer, const std::vector<OutlinePoint>& points)
{
    if (points.empty()) return;
    if (points.size() == 1) {
        writer.moveOrLine(points[0], false);
        return;
    }
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const OutlinePoint q = points[i];
        OutlinePoint end = points[i + 1];
        // Between two control points the curve passes through their midpoint, which ends this
        // segment and starts the next. With p0 (0,0), q (30,60) and next point (90,60), end is
        // (60,60), c1 (20,40) and c2 (40,60). Only the last point of the part is used as it
        // stands.
        if (i + 2 < points.size()) end = {(q.x + points[i + 1].x) >> 1, (q.y + points[i + 1].y) >> 1};
        const OutlinePoint p0 = writer.current();
        const OutlinePoint c1 {(p0.x + 2 * q.x) / 3, (p0.y + 2 * q.y) / 3};
        const OutlinePoint c2 {(end.x + 2 * q.x) / 3, (end.y + 2 * q.y) / 3};
        writer.curve(c1, c2, end);
    }
}

}  // namespace

int encodeNumber(int32_t value, uint8_t out[5])
{
    if (value >= -107 && value <= 107) {
        out[0] = static_cast<uint8_t>(value + 139);
        return 1;
    }
    // The first byte holds the high part and the second the rest: 1000 - 108 = 892 = 3 * 256 + 124
    // gives 250, 124. The negative range below works alike from 251, so -1000 gives 254, 124.
    if (value >= 108 && value <= 1131) {
        out[0] = static_cast<uint8_t>(247 + (value - 108) / 256);
        out[1] = static_cast<uint8_t>((value - 108) % 256);
        return 2;
    }
    if (value >= -1131 && value <= -108) {
        out[0] = static_cast<uint8_t>(251 + (-value - 108) / 256);
        out[1] = static_cast<uint8_t>((-value - 108) % 256);
        return 2;
    }
    // Everything else takes a 255 marker and four bytes, high byte first, in two's complement:
    // 1132 becomes 255, 0, 0, 4, 108.
    const auto bits = static_cast<uint32_t>(value);
    out[0] = 255;
    out[1] = static_cast<uint8_t>(bits >> 24);
    out[2] = static_cast<uint8_t>(bits >> 16);
    out[3] = static_cast<uint8_t>(bits >> 8);
    out[4] = static_cast<uint8_t>(bits);
    return 5;
}

std::vector<uint8_t> charstring(const GlyphOutline& outline)
{
    std::vector<uint8_t> out(std::begin(kLeadingBytes), std::end(kLeadingBytes));
    CharstringWriter writer(out);
    writer.number(outline.sideBearingX);
    writer.number(outline.sideBearingY);
    writer.number(outline.advance);
    writer.number(0);
    writer.command(kEscape);
    writer.command(kSbw);
    // sbw also sets the reader's current point to the side bearing, so the first move must be
    // measured from there and not from the origin.
    writer.setCurrent({outline.sideBearingX, outline.sideBearingY});
    for (const OutlineContour& contour : outline.contours) {
        writer.moveOrLine(contour.start, true);
        for (const OutlinePart& part : contour.parts) {
            if (part.type == OutlinePart::kPolyLine) {
                for (const OutlinePoint& point : part.points)
                    writer.moveOrLine(point, false);
            } else if ((part.type & OutlinePart::kCubic) != 0) {
                writeCubic(writer, part.points);
            } else {
                writeQuadratic(writer, part.points);
            }
        }
        // closepath leaves the current point where it was, so the next contour's move is rightly
        // taken from the last point drawn, not from this contour's start.
        writer.command(kClosePath);
    }
    // Every charstring ends with endchar, an empty one (a space) too: a
    // charstring without it is not a valid glyph.
    writer.command(kEndChar);
    return out;
}

std::string encrypt(const uint8_t* data, size_t length, uint16_t key)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const bool hex = key == kEexecKey;
    std::string out;
    out.reserve(hex ? length * 2 : length);
    uint16_t r = key;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<uint8_t>(data[i] ^ (r >> 8));
        // The cipher byte, not the plain one, feeds the next state, which wraps to 16 bits; bytes
        // must therefore be encrypted in order from the start. With kCharstringKey the state's
        // high byte is first 0x10, so the leading 0x47 becomes 0x57.
        r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
        if (hex) {
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace PSType1
