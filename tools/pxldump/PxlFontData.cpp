/*
 * Reads the big-endian structures inside font and character downloads. Each reader takes the fixed
 * header first, then tests every length against the bytes gathered before following it. Positions
 * are counted in the gathered bytes and turned into input offsets only for faults; the caller's
 * endOffset stands in for a position at or past the end. No state is kept between calls.
 */
#include "tools/pxldump/PxlFontData.h"

#include "platform/bytes/BigEndian.h"
#include "tools/pxldump/PxlTables.h"

#include <string_view>

namespace pxldump {

namespace {

constexpr size_t kDescriptorBytes = 8;
// A two-byte tag and a four-byte size; the size does not count these six bytes.
constexpr size_t kSegmentHeaderBytes = 6;
constexpr size_t kDirectoryHeaderBytes = 12;
// A four-byte tag, then checksum, offset and length of four bytes each.
constexpr size_t kDirectoryEntryBytes = 16;
constexpr size_t kBitmapCharHeaderBytes = 10;
constexpr size_t kTrueTypeCharHeaderBytes = 10;
constexpr size_t kVerticalCharHeaderBytes = 12;

std::string fontTag(const uint8_t* p, size_t length)
{
    return printableText(std::string_view(reinterpret_cast<const char*>(p), length));
}

// The table directory at the start of a "GT" segment's `size` bytes at `pos`.
std::vector<FontTable> fontDirectory(const Gathered& header, size_t pos, uint32_t size, size_t endOffset)
{
    const uint8_t* p = header.data() + pos;
    const size_t at = header.inputOffset(pos, endOffset);
    if (size < kDirectoryHeaderBytes)
        throw Failure {at, "GT segment of " + std::to_string(size) + " bytes is shorter than its table directory"};
    const uint16_t count = kv::platform::ReadBigEndian16(p + 4);
    // Dividing the room left after the directory header gives the entries that fit: 44 bytes leave
    // 32, enough for 2 tables, so a count of 3 fails.
    if ((size - kDirectoryHeaderBytes) / kDirectoryEntryBytes < count)
        throw Failure {at,
            "table directory of " + std::to_string(count) + " tables runs past its GT segment of " +
                std::to_string(size) + " bytes"};
    std::vector<FontTable> tables;
    for (uint16_t i = 0; i < count; ++i) {
        const size_t entry = kDirectoryHeaderBytes + kDirectoryEntryBytes * i;
        // The checksum at byte 4 of the entry is passed over.
        FontTable table {fontTag(p + entry, 4), kv::platform::ReadBigEndian32(p + entry + 8),
            kv::platform::ReadBigEndian32(p + entry + 12)};
        // Offsets count from the start of the segment. Subtracting avoids a 32-bit wrap: offset
        // 0xFFFFFFF0 plus length 0x20 would come to 0x10 and seem to fit. An empty table is
        // accepted at any offset.
        if (table.length != 0 && (table.offset > size || size - table.offset < table.length))
            throw Failure {header.inputOffset(pos + entry, endOffset),
                "table \"" + table.tag + "\" at " + std::to_string(table.offset) + " of " +
                    std::to_string(table.length) + " bytes runs past its GT segment of " + std::to_string(size) +
                    " bytes"};
        tables.push_back(std::move(table));
    }
    return tables;
}

}  // namespace

// Reads the descriptor, then walks the segments until the null one, and last checks that the
// segment the technology depends on was among them.
FontHeader readFontHeader(const Gathered& header, size_t endOffset)
{
    const uint8_t* p = header.data();
    const size_t size = header.size();
    if (size < kDescriptorBytes)
        throw Failure {header.inputOffset(0, endOffset),
            "font header of " + std::to_string(size) + " bytes is shorter than its 8-byte descriptor"};
    FontHeader font;
    font.format = p[0];
    font.orientation = p[1];
    font.symbolSet = kv::platform::ReadBigEndian16(p + 2);
    font.technology = p[4];
    font.glyphSlots = kv::platform::ReadBigEndian16(p + 6);
    if (font.technology != kTechnologyTrueType && font.technology != kTechnologyBitmap)
        throw Failure {header.inputOffset(4, endOffset), "unknown font technology " + std::to_string(font.technology)};
    size_t pos = kDescriptorBytes;
    // Left only through the null segment or a fault. Each turn moves `pos` on by at least the six
    // header bytes, so even empty segments cannot stall it.
    for (;;) {
        const size_t at = header.inputOffset(pos, endOffset);
        // `pos` never passes `size`, because each segment is measured against the room left before
        // it is stepped over, so the subtraction cannot wrap.
        if (size - pos < kSegmentHeaderBytes) {
            throw Failure {at,
                pos == size ? "font header without its null segment"
                            : "segment header runs past the end of the font header"};
        }
        FontSegment segment;
        // Decided on the raw bytes, before the tag is turned into text.
        const bool isNull = p[pos] == 0xFF && p[pos + 1] == 0xFF;
        segment.tag = isNull ? "null" : fontTag(p + pos, 2);
        segment.size = kv::platform::ReadBigEndian32(p + pos + 2);
        pos += kSegmentHeaderBytes;
        // In a 20-byte font header the first segment's data starts at 14, after descriptor and
        // segment header, so a size of 6 fits and 7 fails.
        if (segment.size > size - pos)
            throw Failure {at,
                "segment \"" + segment.tag + "\" of " + std::to_string(segment.size) +
                    " bytes runs past the end of the font header"};
        if (isNull) {
            if (segment.size != 0) throw Failure {at, "null segment of " + std::to_string(segment.size) + " bytes"};
            font.segments.push_back(std::move(segment));
            break;
        }
        if (segment.tag == "GT") segment.tables = fontDirectory(header, pos, segment.size, endOffset);
        pos += segment.size;
        font.segments.push_back(std::move(segment));
    }
    // The null segment must end the data exactly.
    if (pos != size) throw Failure {header.inputOffset(pos, endOffset), "font header data after the null segment"};
    const char* needed = font.technology == kTechnologyTrueType ? "GT" : "BR";
    bool found = false;
    // Searched after the walk, so the needed segment may stand anywhere before the null one.
    for (const FontSegment& segment : font.segments)
        found = found || segment.tag == needed;
    if (!found)
        throw Failure {header.inputOffset(0, endOffset),
            technologyName(font.technology) + " font header without its " + needed + " segment"};
    return font;
}

// The class byte selects the header's length and layout, so it is read first and the full length
// is tested once it is known.
CharHeader readCharHeader(const Gathered& data, size_t endOffset)
{
    const uint8_t* p = data.data();
    const size_t size = data.size();
    const size_t at = data.inputOffset(0, endOffset);
    if (size < 2) throw Failure {at, "character data of " + std::to_string(size) + " bytes has no header"};
    CharHeader header;
    header.format = p[0];
    header.charClass = p[1];
    size_t headerBytes = 0;
    switch (header.charClass) {
    case 0:
        headerBytes = kBitmapCharHeaderBytes;
        break;
    case 1:
        headerBytes = kTrueTypeCharHeaderBytes;
        break;
    case 2:
        headerBytes = kVerticalCharHeaderBytes;
        break;
    default:
        throw Failure {at, "unknown character class " + std::to_string(header.charClass)};
    }
    // Class 0 goes with format 0, classes 1 and 2 with format 1; any other pairing is refused.
    const uint8_t wantedFormat = header.charClass == 0 ? 0 : 1;
    if (header.format != wantedFormat)
        throw Failure {at,
            "character format " + std::to_string(header.format) + " with class " + std::to_string(header.charClass)};
    if (size < headerBytes)
        throw Failure {at,
            "class " + std::to_string(header.charClass) + " character header of " + std::to_string(headerBytes) +
                " bytes is larger than its " + std::to_string(size) + " bytes of data"};
    // Everything after the header counts as glyph data. The test above keeps this from going below
    // zero.
    header.glyphBytes = static_cast<uint32_t>(size - headerBytes);
    if (header.charClass == 0) {
        // The offsets are signed: 0xFFFE is -2, not 65534.
        header.left = static_cast<int16_t>(kv::platform::ReadBigEndian16(p + 2));
        header.top = static_cast<int16_t>(kv::platform::ReadBigEndian16(p + 4));
        header.width = kv::platform::ReadBigEndian16(p + 6);
        header.height = kv::platform::ReadBigEndian16(p + 8);
        // Each row is padded to whole bytes, so a 10x3 bitmap takes 2 bytes a row and 6 in all.
        // Extra bytes are accepted, too few are not.
        const uint64_t needed = static_cast<uint64_t>(header.height) * ((header.width + 7u) / 8u);
        if (header.glyphBytes < needed)
            throw Failure {at,
                "character bitmap of " + std::to_string(header.width) + "x" + std::to_string(header.height) +
                    " needs " + std::to_string(needed) + " bytes, " + std::to_string(header.glyphBytes) + " sent"};
        return header;
    }
    const uint16_t length = kv::platform::ReadBigEndian16(p + 2);
    // The length field counts itself and what follows, but not the format and class bytes: 12
    // bytes of data must state 10. Unlike the bitmap case, the match has to be exact.
    if (length + 2u != size)
        throw Failure {at,
            "character data length " + std::to_string(length) + " does not match its " + std::to_string(size) +
                " bytes"};
    // The glyph index is the last field in both layouts, at byte 8 for class 1 and byte 10 for
    // class 2.
    header.glyphIndex = kv::platform::ReadBigEndian16(p + headerBytes - 2);
    return header;
}

std::string technologyName(uint8_t technology)
{
    if (technology == kTechnologyTrueType) return "TrueType";
    if (technology == kTechnologyBitmap) return "bitmap";
    // An unknown technology keeps its number, so a message can still tell which one it was.
    return "technology " + std::to_string(technology);
}

std::string quotedName(const std::string& name) { return "\"" + printableText(name) + "\""; }

}  // namespace pxldump
