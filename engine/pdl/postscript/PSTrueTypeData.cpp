/*
 * Copies the tables of a TrueType font into memory and answers from them what PostScript font
 * output needs: glyph numbers, metrics, outlines as contours, and the layout of a Type 42 font.
 * load has to succeed first, because the other methods read the stored tables and the values it
 * takes from head, maxp and cmap. glyphRange is the shared step between a glyph number and its
 * bytes, used for outlines and for cutting glyph data into chunks. type42Layout builds its result
 * once and keeps it, and chunkOf can answer only after that.
 */
#include "engine/pdl/postscript/PSTrueTypeData.h"

#include "engine/fonts/GTTFont.h"
#include "engine/fonts/TrueTypeTables.h"
#include "engine/raster/GByteBlock.h"

#include <bit>
#include <cstring>
#include <memory>

namespace {

// Glyph flags of simple glyphs.
constexpr uint8_t kOnCurve = 0x01;
// With this bit the x step is one unsigned byte and kXSame gives its sign, set meaning positive.
// Without it, kXSame means that x does not change and no bytes are stored, and with neither bit
// the step is a signed 16-bit word. The y flags work the same way.
constexpr uint8_t kXShort = 0x02;
constexpr uint8_t kYShort = 0x04;
// The byte after such a flag says how many further points share it, so a count of 3 covers 4
// points.
constexpr uint8_t kRepeat = 0x08;
constexpr uint8_t kXSame = 0x10;
constexpr uint8_t kYSame = 0x20;
// Component flags of composite glyphs.
constexpr uint16_t kArgsAreWords = 0x0001;
constexpr uint16_t kArgsAreXY = 0x0002;
constexpr uint16_t kHaveScale = 0x0008;
constexpr uint16_t kMoreComponents = 0x0020;
constexpr uint16_t kHaveXYScale = 0x0040;
constexpr uint16_t kHaveTwoByTwo = 0x0080;

// The most points one glyph may bring, composites included.
constexpr size_t kMaxPoints = 65536;

// table() returns a reference, so an index out of range needs an object that outlives the call.
const std::vector<uint8_t> kNoTable;

// The result only points into the vector; it must not be used after the vector is changed or
// destroyed.
TrueTypeTables::Bytes bytesOf(const std::vector<uint8_t>& table)
{
    return {table.data(), static_cast<uint32_t>(table.size())};
}

struct ContourPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool on = false;
};

// The shift rounds down for negative sums too: 3 and 4 give 3, while -3 and -4 give -4.
PSType1::OutlinePoint midpoint(const ContourPoint& a, const ContourPoint& b)
{
    return {(a.x + b.x) >> 1, (a.y + b.y) >> 1};
}

// One TrueType contour as a start point and parts: runs of lines as
// poly-lines, each curve as a quadratic B-spline ending on the curve.
void appendContour(const std::vector<ContourPoint>& points, PSType1::GlyphOutline& out)
{
    // Besides adding nothing for an empty contour, this keeps n above zero for the index and the
    // modulo below.
    if (points.empty()) return;
    const size_t n = points.size();
    size_t first = 0;
    while (first < n && !points[first].on)
        ++first;
    PSType1::OutlineContour contour;
    // A single off-curve point is paired with itself, since there is no second one to take a
    // midpoint with.
    if (first == n) {
        // Every point off the curve: the contour starts between the first two.
        contour.start = midpoint(points[0], points[n > 1 ? 1 : 0]);
        first = 0;
    } else {
        contour.start = {points[first].x, points[first].y};
    }
    std::vector<PSType1::OutlinePoint> pending;  // off-curve points of the open curve
    // Consecutive lines extend the last poly-line; a new part starts only at the beginning or
    // after a curve.
    const auto lineTo = [&](PSType1::OutlinePoint point) {
        if (contour.parts.empty() || contour.parts.back().type != PSType1::OutlinePart::kPolyLine)
            contour.parts.push_back({PSType1::OutlinePart::kPolyLine, {}});
        contour.parts.back().points.push_back(point);
    };
    const auto curveTo = [&](PSType1::OutlinePoint end) {
        pending.push_back(end);
        contour.parts.push_back({PSType1::OutlinePart::kQuadratic, std::move(pending)});
        // A moved-from vector has no guaranteed content, so it is cleared before it collects the
        // next curve.
        pending.clear();
    };
    // After the search above, points[first] is off the curve only when no on-curve point was found
    // and first was set back to 0.
    const bool allOff = !points[first].on;
    // Starts after the first point and returns to it at step n, so the closing segment is made
    // here too. Three on-curve points A, B, C give one poly-line to B, C and A. Four off-curve
    // points give one curve through points 1, 2, 3 and 0 that ends at the start midpoint.
    for (size_t step = 1; step <= n; ++step) {
        const ContourPoint& point = points[(first + step) % n];
        const bool closing = step == n;
        if (closing && !allOff) {
            // Back at the start point, which is on the curve.
            if (pending.empty())
                lineTo(contour.start);
            else
                curveTo(contour.start);
        } else if (point.on) {
            if (pending.empty())
                lineTo({point.x, point.y});
            else
                curveTo({point.x, point.y});
        } else {
            pending.push_back({point.x, point.y});
            if (closing) curveTo(contour.start);
        }
    }
    if (!pending.empty()) curveTo(contour.start);
    out.contours.push_back(std::move(contour));
}

}  // namespace

// Fails only when head or maxp is too short for the fields read here. Another table that is absent
// or cannot be read simply stays empty, and the methods that need it find that out through their
// own range checks.
bool PSTrueTypeData::load(GTTFont& font)
{
    static constexpr uint32_t kIndexes[] = {
        eCmap, eHead, eGlyf, eLoca, eMaxp, eCvt, eFpgm, eHhea, eHmtx, eVhea, eVmtx, ePrep};
    for (const uint32_t index : kIndexes) {
        const uint32_t length = font.tableLength(index);
        if (length == 0) continue;
        GByteBlock* read = nullptr;
        const uint32_t answered = font.readTable(index, 1, read);
        // Takes ownership of the block at once, so it is freed on the early continue as well.
        const std::unique_ptr<GByteBlock> block(read);
        if (block == nullptr || block->data() == nullptr) continue;
        // The smallest of the three lengths bounds the copy, so a short read or a short block
        // never leads past the data.
        const uint32_t usable = std::min({answered, length, block->size()});
        m_tables[index].assign(block->data(), block->data() + usable);
    }
    const TrueTypeTables::Bytes head = bytesOf(m_tables[eHead]);
    const TrueTypeTables::Bytes maxp = bytesOf(m_tables[eMaxp]);
    if (!head.has(0, 54) || !maxp.has(0, 6)) return false;
    m_unitsPerEm = head.u16(18);
    // Zero in this head field means that loca holds 16-bit offsets, stored halved; glyphRange
    // doubles them.
    m_shortOffsets = head.u16(50) == 0;
    m_glyphCount = maxp.u16(4);

    const TrueTypeTables::Bytes cmap = bytesOf(m_tables[eCmap]);
    if (cmap.has(0, 4)) {
        const uint16_t count = cmap.u16(2);
        uint32_t chosen = 0;
        int rank = 0;  // 2 Windows Unicode, 1 Macintosh Roman
        // Stops at the first Windows Unicode record. A Macintosh record is taken only while
        // nothing has been chosen, so a later Windows record still replaces it.
        for (uint32_t i = 0; i < count && cmap.has(4 + 8ull * i, 8) && rank < 2; ++i) {
            const uint64_t record = 4 + 8ull * i;
            const uint16_t platform = cmap.u16(record);
            const uint16_t encoding = cmap.u16(record + 2);
            if (platform == 3 && encoding == 1) {
                chosen = cmap.u32(record + 4);
                rank = 2;
            } else if (platform == 1 && encoding == 0 && rank == 0) {
                chosen = cmap.u32(record + 4);
                rank = 1;
            }
        }
        // The subtable offset comes from the font, so its range is checked before the format word
        // is read.
        if (rank != 0 && cmap.has(chosen, 2)) {
            m_cmapOffset = chosen;
            const uint16_t format = cmap.u16(chosen);
            // Format 0 is a 6-byte header and 256 one-byte glyph numbers. Checking that whole size
            // here lets glyphForCharacter index the table directly. Another format leaves the kind
            // unset here.
            if (format == 4)
                m_cmapKind = eMap_Format4;
            else if (format == 0 && cmap.has(chosen, 6 + 256))
                m_cmapKind = eMap_Format0;
        }
    }
    return true;
}

const std::vector<uint8_t>& PSTrueTypeData::table(uint32_t index) const
{
    return index < m_tables.size() ? m_tables[index] : kNoTable;
}

// A glyph's data runs from its own loca entry to the next one, so the table needs one entry more
// than there are glyphs. Short entries 100 and 150 give offset 200 and length 100. Two equal
// entries are valid and mean a glyph without an outline: the answer is true with length 0. On
// failure both results are 0.
bool PSTrueTypeData::glyphRange(uint16_t glyph, uint32_t& offset, uint32_t& length) const
{
    offset = 0;
    length = 0;
    const TrueTypeTables::Bytes loca = bytesOf(m_tables[eLoca]);
    if (glyph >= m_glyphCount) return false;
    uint64_t start = 0;
    uint64_t end = 0;
    if (m_shortOffsets) {
        if (!loca.has(2ull * glyph, 4)) return false;
        start = 2ull * loca.u16(2ull * glyph);
        end = 2ull * loca.u16(2ull * glyph + 2);
    } else {
        if (!loca.has(4ull * glyph, 8)) return false;
        start = loca.u32(4ull * glyph);
        end = loca.u32(4ull * glyph + 4);
    }
    if (end < start || end > glyphDataLength()) return false;
    offset = static_cast<uint32_t>(start);
    length = static_cast<uint32_t>(end - start);
    return true;
}

uint16_t PSTrueTypeData::glyphForCharacter(uint16_t character) const
{
    const TrueTypeTables::Bytes cmap = bytesOf(m_tables[eCmap]);
    switch (m_cmapKind) {
    case eMap_Format4:
        return TrueTypeTables::lookupCmap(cmap, m_cmapOffset, character);
    case eMap_Format0:
        // Only the low byte selects the slot, so character 0xF041 reads slot 65; the mask keeps
        // the index within the 256 bytes that load checked.
        return m_tables[eCmap][m_cmapOffset + 6u + (character & 0xFFu)];
    default:
        return 0;
    }
}

// Lists the glyph numbers a composite glyph refers to, without following them. The caller must
// pass composite data, as the contour count in the 10-byte header is skipped unread. Numbers are
// appended to out, and those found before a failure stay there.
bool PSTrueTypeData::components(const uint8_t* data, uint32_t length, std::vector<uint16_t>& out)
{
    const TrueTypeTables::Bytes glyph {data, length};
    uint64_t at = 10;
    uint16_t flags = 0;
    do {
        if (!glyph.has(at, 4)) return false;
        flags = glyph.u16(at);
        out.push_back(glyph.u16(at + 2));
        at += 4;
        // Records vary in length, so the walk must count the optional parts exactly to find the
        // next one. Byte arguments with a single scale take 4 + 2 + 2 = 8 bytes.
        at += (flags & kArgsAreWords) != 0 ? 4 : 2;
        if ((flags & kHaveScale) != 0)
            at += 2;
        else if ((flags & kHaveXYScale) != 0)
            at += 4;
        else if ((flags & kHaveTwoByTwo) != 0)
            at += 8;
        if (at > length) return false;
    } while ((flags & kMoreComponents) != 0);
    return true;
}

void PSTrueTypeData::horizontalMetrics(uint16_t glyph, int32_t& advance, int32_t& sideBearing) const
{
    advance = 0;
    sideBearing = 0;
    const TrueTypeTables::Bytes hhea = bytesOf(m_tables[eHhea]);
    const TrueTypeTables::Bytes hmtx = bytesOf(m_tables[eHmtx]);
    if (!hhea.has(34, 2)) return;
    const uint16_t full = hhea.u16(34);
    // Leaves both results at 0 and keeps 4 * full - 4 below from going under zero.
    if (full == 0) return;
    if (glyph < full) {
        if (!hmtx.has(4ull * glyph, 4)) return;
        advance = hmtx.u16(4ull * glyph);
        sideBearing = static_cast<int16_t>(hmtx.u16(4ull * glyph + 2));
        return;
    }
    // Glyphs past the full records share the last advance and have only a side bearing of their
    // own. With 3 full records, glyph 5 takes its advance at byte 8 and its bearing at 12 + 2 * 2
    // = 16.
    if (hmtx.has(4ull * full - 4, 2)) advance = hmtx.u16(4ull * full - 4);
    const uint64_t bearing = 4ull * full + 2ull * (glyph - full);
    if (hmtx.has(bearing, 2)) sideBearing = static_cast<int16_t>(hmtx.u16(bearing));
}

// The metrics are those of the glyph asked for, not of its components. When the outline fails,
// contours already added are dropped but the metrics remain.
bool PSTrueTypeData::outline(uint16_t glyph, PSType1::GlyphOutline& out) const
{
    out = {};
    horizontalMetrics(glyph, out.advance, out.sideBearingX);
    if (appendOutline(glyph, 0, 0, 0, out)) return true;
    out.contours.clear();
    return false;
}

// Adds the glyph's contours to out, moved by dx and dy. Composites recurse with the offsets
// summed: a part at (100, 0) inside a part at (10, 5) lands at (110, 5). A failure can leave
// earlier contours in out, which outline then clears.
bool PSTrueTypeData::appendOutline(uint16_t glyph, int32_t dx, int32_t dy, int depth, PSType1::GlyphOutline& out) const
{
    uint32_t offset = 0;
    uint32_t length = 0;
    if (!glyphRange(glyph, offset, length)) return false;
    if (length == 0) return true;
    const TrueTypeTables::Bytes data {m_tables[eGlyf].data() + offset, length};
    if (!data.has(0, 10)) return false;
    const auto contours = static_cast<int16_t>(data.u16(0));
    if (contours < 0) {
        // Bounds the recursion, which would otherwise never end for a glyph that includes itself.
        if (depth >= kMaxComponentDepth) return false;
        uint64_t at = 10;
        uint16_t flags = 0;
        do {
            if (!data.has(at, 4)) return false;
            flags = data.u16(at);
            const uint16_t component = data.u16(at + 2);
            at += 4;
            int32_t argX = 0;
            int32_t argY = 0;
            if ((flags & kArgsAreWords) != 0) {
                if (!data.has(at, 4)) return false;
                argX = static_cast<int16_t>(data.u16(at));
                argY = static_cast<int16_t>(data.u16(at + 2));
                at += 4;
            } else {
                if (!data.has(at, 2)) return false;
                argX = static_cast<int8_t>(data.data[at]);
                argY = static_cast<int8_t>(data.data[at + 1]);
                at += 2;
            }
            if ((flags & kHaveScale) != 0)
                at += 2;
            else if ((flags & kHaveXYScale) != 0)
                at += 4;
            else if ((flags & kHaveTwoByTwo) != 0)
                at += 8;
            if (at > length) return false;
            // Point-matched components are placed without an offset.
            if ((flags & kArgsAreXY) == 0) argX = argY = 0;
            if (!appendOutline(component, dx + argX, dy + argY, depth + 1, out)) return false;
        } while ((flags & kMoreComponents) != 0);
        return true;
    }

    std::vector<uint16_t> ends(static_cast<size_t>(contours));
    // The 2 extra bytes are the instruction count that follows the contour ends, so the read of
    // that word below needs no check of its own.
    if (!data.has(10, 2ull * contours + 2)) return false;
    for (int16_t i = 0; i < contours; ++i)
        ends[static_cast<size_t>(i)] = data.u16(10 + 2ull * i);
    // Each entry is the index of a contour's last point, so ends 3 and 7 mean 8 points. The rising
    // order checked below makes the last entry the largest, and the slices taken later stay inside
    // the points.
    const size_t pointCount = contours == 0 ? 0 : static_cast<size_t>(ends.back()) + 1;
    if (pointCount > kMaxPoints) return false;
    for (size_t i = 1; i < ends.size(); ++i)
        if (ends[i] < ends[i - 1]) return false;
    uint64_t at = 10 + 2ull * contours;
    const uint16_t instructions = data.u16(at);
    // Skips the hinting instructions. This may run past the data; the next read checks its own
    // range.
    at += 2 + instructions;
    std::vector<uint8_t> flags(pointCount);
    for (size_t i = 0; i < pointCount;) {
        if (!data.has(at, 1)) return false;
        const uint8_t flag = data.data[at++];
        flags[i++] = flag;
        if ((flag & kRepeat) != 0) {
            if (!data.has(at, 1)) return false;
            // Stops at the last point even when the repeat count asks for more.
            for (uint8_t r = data.data[at++]; r > 0 && i < pointCount; --r)
                flags[i++] = flag;
        }
    }
    std::vector<ContourPoint> points(pointCount);
    int32_t value = 0;
    // The x steps of the whole glyph come before the first y step, hence two passes over the same
    // flags. Steps add up in value, while dx enters only the stored point, so it is not counted
    // again at the next one.
    for (size_t i = 0; i < pointCount; ++i) {
        const uint8_t flag = flags[i];
        if ((flag & kXShort) != 0) {
            if (!data.has(at, 1)) return false;
            value += (flag & kXSame) != 0 ? data.data[at] : -static_cast<int32_t>(data.data[at]);
            at += 1;
        } else if ((flag & kXSame) == 0) {
            if (!data.has(at, 2)) return false;
            value += static_cast<int16_t>(data.u16(at));
            at += 2;
        }
        points[i].x = value + dx;
        points[i].on = (flag & kOnCurve) != 0;
    }
    value = 0;
    for (size_t i = 0; i < pointCount; ++i) {
        const uint8_t flag = flags[i];
        if ((flag & kYShort) != 0) {
            if (!data.has(at, 1)) return false;
            value += (flag & kYSame) != 0 ? data.data[at] : -static_cast<int32_t>(data.data[at]);
            at += 1;
        } else if ((flag & kYSame) == 0) {
            if (!data.has(at, 2)) return false;
            value += static_cast<int16_t>(data.u16(at));
            at += 2;
        }
        points[i].y = value + dy;
    }
    size_t begin = 0;
    for (const uint16_t end : ends) {
        if (end + 1u < begin) return false;
        // A contour whose end equals the previous end gives an empty slice, which appendContour
        // ignores.
        appendContour(std::vector<ContourPoint>(
                          points.begin() + static_cast<long>(begin), points.begin() + static_cast<long>(end) + 1),
            out);
        begin = static_cast<size_t>(end) + 1;
    }
    return true;
}

// Builds the font file image without the glyph data, the places where the image is cut into
// strings, and the ranges that cut the glyph data. The tables must be loaded before the first
// call, since the kept result is returned from then on.
const PSTrueTypeData::Type42Layout& PSTrueTypeData::type42Layout()
{
    if (m_layout) return *m_layout;
    m_layout = std::make_unique<Type42Layout>();
    Type42Layout& layout = *m_layout;

    // Directory order; head, hhea, hmtx, maxp and glyf are always listed.
    static constexpr struct {
        uint32_t index;
        uint32_t tag;
        // Such an entry is written to the directory even when its table is empty, with length 0.
        bool always;
    } kOrder[] = {
        {eCvt, TrueTypeTables::tag('c', 'v', 't', ' '), false},
        {eFpgm, TrueTypeTables::tag('f', 'p', 'g', 'm'), false},
        {eHead, TrueTypeTables::tag('h', 'e', 'a', 'd'), true},
        {eHhea, TrueTypeTables::tag('h', 'h', 'e', 'a'), true},
        {eHmtx, TrueTypeTables::tag('h', 'm', 't', 'x'), true},
        {eMaxp, TrueTypeTables::tag('m', 'a', 'x', 'p'), true},
        {ePrep, TrueTypeTables::tag('p', 'r', 'e', 'p'), false},
        {eLoca, TrueTypeTables::tag('l', 'o', 'c', 'a'), false},
        {eVmtx, TrueTypeTables::tag('v', 'm', 't', 'x'), false},
        {eVhea, TrueTypeTables::tag('v', 'h', 'e', 'a'), false},
        {eGlyf, TrueTypeTables::tag('g', 'l', 'y', 'f'), true},
    };
    uint16_t count = 0;
    for (const auto& entry : kOrder)
        if (entry.always || !m_tables[entry.index].empty()) ++count;
    layout.tableCount = count;
    uint16_t power = 1;
    uint16_t selector = 0;
    // Finds the largest power of two not above the count, and its exponent. Ten tables give 8 and
    // 3, so the directory header below gets 16 * 8 = 128, 3 and 160 - 128 = 32.
    while (power * 2 <= count) {
        power = static_cast<uint16_t>(power * 2);
        ++selector;
    }
    std::vector<uint8_t>& image = layout.image;
    const auto put16 = [&](size_t at, uint16_t v) {
        image[at] = static_cast<uint8_t>(v >> 8);
        image[at + 1] = static_cast<uint8_t>(v);
    };
    const auto put32 = [&](size_t at, uint32_t v) {
        put16(at, static_cast<uint16_t>(v >> 16));
        put16(at + 2, static_cast<uint16_t>(v));
    };
    // The sum of the table's big-endian words, the last one padded with
    // zeros: whole words first, without a bounds check per byte.
    const auto checksum = [](const std::vector<uint8_t>& data) {
        uint32_t sum = 0;
        const uint8_t* bytes = data.data();
        const size_t whole = data.size() / 4 * 4;
        for (size_t at = 0; at < whole; at += 4) {
            uint32_t word = 0;
            std::memcpy(&word, bytes + at, 4);
            if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap32(word);
            sum += word;
        }
        uint32_t last = 0;
        // For 6 bytes, whole is 4 and this takes bytes 4 and 5 followed by two zeros. It does not
        // run when the size divides by 4.
        for (size_t at = whole; at < whole + 4 && whole < data.size(); ++at)
            last = (last << 8) | (at < data.size() ? bytes[at] : 0u);
        return sum + last;
    };
    // The directory's full space is set aside first, so the image size is already the right offset
    // for each table appended after it: 12 + 160 = 172 for ten tables.
    image.assign(12 + 16u * count, 0);
    put32(0, 0x00010000);
    put16(4, count);
    put16(6, static_cast<uint16_t>(16 * power));
    put16(8, selector);
    put16(10, static_cast<uint16_t>(16 * count - 16 * power));
    size_t directory = 12;
    std::vector<uint32_t> tableStarts;
    for (const auto& entry : kOrder) {
        const std::vector<uint8_t>& data = m_tables[entry.index];
        if (!entry.always && data.empty()) continue;
        put32(directory, entry.tag);
        put32(directory + 4, checksum(data));
        put32(directory + 8, static_cast<uint32_t>(image.size()));
        // The length is the unpadded one; the padding added below only aligns the next table.
        put32(directory + 12, static_cast<uint32_t>(data.size()));
        directory += 16;
        // The glyph data is listed but not copied. As the last entry of kOrder, its offset is the
        // end of the image, where the separately cut chunks carry on; another order would break
        // that.
        if (entry.index == eGlyf) continue;
        tableStarts.push_back(static_cast<uint32_t>(image.size()));
        image.insert(image.end(), data.begin(), data.end());
        // Rounds up to a multiple of 4, so 173 becomes 176.
        image.resize((image.size() + 3) & ~size_t {3}, 0);
    }

    // Strings of the image end at table boundaries; a table longer than a
    // string on its own is cut at even lengths.
    constexpr uint32_t kLongest = kMaxString - 1;
    layout.imageStarts.push_back(0);
    // The image end closes the list, which gives the last table an end as well.
    tableStarts.push_back(static_cast<uint32_t>(image.size()));
    for (size_t t = 0; t + 1 < tableStarts.size(); ++t) {
        const uint32_t end = tableStarts[t + 1];
        if (end - layout.imageStarts.back() <= kLongest) continue;
        // Were the limit 100, tables at 60 and 90 in an image ending at 130 would give strings
        // starting at 0 and 90: the second table no longer fits, so its start becomes the cut. The
        // comparison avoids listing the same start twice.
        if (tableStarts[t] > layout.imageStarts.back()) layout.imageStarts.push_back(tableStarts[t]);
        while (end - layout.imageStarts.back() > kLongest)
            layout.imageStarts.push_back(layout.imageStarts.back() + kLongest);
    }

    // Chunks of whole glyphs in glyph order.
    const uint32_t total = glyphDataLength();
    uint32_t start = 0;
    // One place is held back for the final chunk, which is added after the loop.
    for (uint16_t glyph = 0; glyph < m_glyphCount && layout.chunks.size() + 1 < kMaxChunks; ++glyph) {
        uint32_t offset = 0;
        uint32_t length = 0;
        if (!glyphRange(glyph, offset, length) || offset < start) continue;
        // A glyph that would overfill the chunk begins the next one instead of being split. With a
        // limit of 100, glyphs at 0 to 60 and 60 to 130 close a chunk at 60.
        if (offset + length - start > kMaxString) {
            layout.chunks.push_back({start, offset});
            start = offset;
        }
    }
    // Takes the remaining glyph data, so there is at least one chunk even for a font without
    // glyphs.
    layout.chunks.push_back({start, total});
    return layout;
}

// Finds the first chunk that holds the whole range, or -1 when none does or the layout has not
// been built. An empty range on a boundary belongs to the earlier chunk: offset 60 with length 0
// matches a chunk from 0 to 60. The 64-bit sum cannot wrap.
int32_t PSTrueTypeData::chunkOf(uint32_t offset, uint32_t length) const
{
    if (!m_layout) return -1;
    for (size_t i = 0; i < m_layout->chunks.size(); ++i) {
        const Chunk& chunk = m_layout->chunks[i];
        if (offset >= chunk.start && offset + static_cast<uint64_t>(length) <= chunk.end)
            return static_cast<int32_t>(i);
    }
    return -1;
}
