// The byte layouts of PCL 5e soft fonts: TrueType headers with their
// segments and table directory, bitmap and glyph font headers, TrueType and
// bitmap characters, composite glyph components and character map lookups
// over data that does not hold what it promises.
#include "engine/pdl/pcl5e/Pcl5eSoftFont.h"

#include "engine/fonts/GElementBlock.h"
#include "engine/fonts/GFontRequest.h"
#include "engine/fonts/GTTFilePool.h"
#include "engine/fonts/GTTFont.h"
#include "engine/host/HostOSFactory.h"
#include "engine/fonts/GTextString.h"
#include "engine/host/HostTTFilePool.h"
#include "engine/pdl/pcl5e/GPcl5eDownloadedFontRef.h"
#include "engine/foundation/osfactry.h"
#include "tests/engine/fonts/TestFonts.h"
#include "tests/engine/pdl/pcl5e/Pcl5eJobSupport.h"
#include "tests/support/TextCounts.h"

using kv::test::occurrences;

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <numeric>
#include <string>
#include <vector>

// A named namespace: the tests of this directory share one unity source.
namespace pcl5e_soft_font_test {

using namespace Pcl5eSoftFont;
using Bytes = std::vector<uint8_t>;

// Soft font data is big-endian whatever the host, so the tests assemble each value by hand.
// Nothing checks the range: at + 1 must lie inside b.
uint16_t be16(const Bytes& b, size_t at) { return static_cast<uint16_t>((b[at] << 8) | b[at + 1]); }
uint32_t be32(const Bytes& b, size_t at) { return (static_cast<uint32_t>(be16(b, at)) << 16) | be16(b, at + 2); }

// Appends the high byte first, so what it writes reads back through be16.
void add16(Bytes& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

// A font with the four tables a header needs: head (unitsPerEm 2048, box
// -100 -200 900 800), hhea, hmtx of 6 bytes and maxp.
TrueTypeFont plainFont()
{
    TrueTypeFont font;
    // 54 bytes is the full length of a head table. It is no multiple of four, so the table must be
    // followed by padding in the segment.
    Bytes head(54, 0);
    // Byte 18 is the high byte of unitsPerEm: 0x0800 is 2048. The low byte stays 0.
    head[18] = 0x08;  // 2048
    const int16_t box[] = {-100, -200, 900, 800};
    for (int i = 0; i < 4; ++i) {
        // The cast to an unsigned type comes before the shift so that negative values split into
        // their two's complement bytes: -100 is 0xFF9C and is stored as FF 9C. The four values
        // fill bytes 36 to 43.
        head[36 + 2 * i] = static_cast<uint8_t>(static_cast<uint16_t>(box[i]) >> 8);
        head[37 + 2 * i] = static_cast<uint8_t>(box[i]);
    }
    font.tables[eHead] = head;
    font.tables[eHhea] = Bytes(36, 0x11);
    font.tables[eHmtx] = {1, 2, 3, 4, 5, 6};
    font.tables[eMaxp] = Bytes(6, 0x22);
    // Longer than the 16 bytes the header keeps for a name, so that the header test sees it cut.
    font.faceName = "Verdigris Sans Condensed Light";
    font.weight = 700;
    font.fontNumber = 0x1234;
    font.spaceAdvance = 512;
    return font;
}

// The offset of the "GT" segment's data and its size.
struct Segment {
    // Counted from the start of the header. Zero means the segment was not found; it cannot be a
    // real result, because the segments start at 72 and the first one's data at 76 or later.
    size_t data = 0;
    uint32_t size = 0;
};
// Walks the segments from the end of the 72-byte descriptor. Each is a 2-byte id, a size and the
// data. wide must match the format of the header: 4-byte sizes for format 16, 2-byte sizes for
// format 15. With the wrong width the walk loses step after the first segment.
Segment findSegment(const Bytes& header, const char* id, bool wide)
{
    size_t at = 72;
    while (at + 2 <= header.size()) {
        const uint32_t size = wide ? be32(header, at + 2) : be16(header, at + 2);
        const size_t data = at + 2 + (wide ? 4 : 2);
        if (header[at] == static_cast<uint8_t>(id[0]) && header[at + 1] == static_cast<uint8_t>(id[1]))
            return {data, size};
        // The id 0xFFFF closes the list. What follows it, a reserved byte and the checksum, is not
        // a segment and must not be read as one.
        if (header[at] == 0xFF && header[at + 1] == 0xFF) break;
        // The size counts the data alone, without the id and the size field, so the next segment
        // starts right after the data.
        at = data + size;
    }
    return {};
}

// Reads the "GT" segment as a font file: a 12-byte header, 16 bytes for each directory entry, then
// the tables, each padded to four bytes. The fifth entry is gdir, which the font itself does not
// have.
TEST(Pcl5eSoftFontTest, AFontWithOnlyTheNeededTablesGetsFiveDirectoryEntries)
{
    const TrueTypeFont font = plainFont();
    const Bytes header = TrueTypeHeader(font, true);
    ASSERT_FALSE(header.empty());
    const Segment gt = findSegment(header, "GT", true);
    ASSERT_NE(gt.data, 0u);
    // The version number that opens a font file with TrueType outlines.
    EXPECT_EQ(be32(header, gt.data), 0x00010000u);
    EXPECT_EQ(be16(header, gt.data + 4), 5);
    // The three search fields follow from the number of tables. The largest power of two not above
    // 5 is 4, so they are 4 × 16 = 64, log2(4) = 2 and 5 × 16 - 64 = 16.
    EXPECT_EQ(be16(header, gt.data + 6), 64);
    EXPECT_EQ(be16(header, gt.data + 8), 2);
    EXPECT_EQ(be16(header, gt.data + 10), 16);
    const char* tags[] = {"gdir", "head", "hhea", "hmtx", "maxp"};
    const Bytes* tables[] = {
        nullptr, &font.tables[eHead], &font.tables[eHhea], &font.tables[eHmtx], &font.tables[eMaxp]};
    // Table offsets count from the start of the segment's data, not of the header. The first is 12
    // + 80 = 92, and the padded lengths 56, 36, 8 and 8 give 148, 184, 192 and an end at 200.
    uint32_t expectedOffset = 12 + 16 * 5;
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(tags[i]);
        const size_t entry = gt.data + 12 + 16 * i;
        EXPECT_EQ(std::string(header.begin() + static_cast<long>(entry), header.begin() + static_cast<long>(entry) + 4),
            tags[i]);
        if (tables[i] == nullptr) {
            // The gdir entry is there by name only: checksum, offset and length are zero, and it
            // takes no room among the tables. One test of the three values joined by OR covers
            // them all.
            EXPECT_EQ(be32(header, entry + 4) | be32(header, entry + 8) | be32(header, entry + 12), 0u);
            continue;
        }
        const Bytes& table = *tables[i];
        EXPECT_EQ(be32(header, entry + 4), TableChecksum(table.data(), static_cast<uint32_t>(table.size())));
        EXPECT_EQ(be32(header, entry + 8), expectedOffset);
        // The entry holds the true length, 54 for head, while the next offset counts the padded
        // one, 56.
        EXPECT_EQ(be32(header, entry + 12), table.size());
        const size_t data = gt.data + expectedOffset;
        EXPECT_TRUE(std::equal(table.begin(), table.end(), header.begin() + static_cast<long>(data)));
        // For a table of 54 bytes this looks at bytes 54 and 55. A length that is already a
        // multiple of four has no padding to check.
        for (size_t pad = table.size(); pad % 4 != 0; ++pad)
            EXPECT_EQ(header[data + pad], 0);
        expectedOffset += static_cast<uint32_t>((table.size() + 3) / 4 * 4);
    }
    EXPECT_EQ(gt.size, expectedOffset);
    // The last byte of the header is chosen so that everything from byte 64 on, itself included,
    // adds up to a multiple of 256. The unsigned start value keeps the sum from being cut to a
    // byte on the way.
    const uint32_t sum = std::accumulate(header.begin() + 64, header.end(), 0u);
    EXPECT_EQ(sum % 256, 0u);
}

// Builds the header twice: first from the four needed tables, where some fields take substitute
// values, then with PCLT and OS/2 added, whose values must replace these.
TEST(Pcl5eSoftFontTest, HeaderFieldsComeFromTheFontsTables)
{
    TrueTypeFont font = plainFont();
    const Bytes universal = TrueTypeHeader(font, true);
    ASSERT_GE(universal.size(), 72u);
    EXPECT_EQ(be16(universal, 0), 72);
    EXPECT_EQ(universal[2], 16);
    EXPECT_EQ(universal[3], 3);
    // The cell is the box of the head table: 900 - (-100) wide and 800 - (-200) high, both 1000.
    EXPECT_EQ(be16(universal, 8), 1000);   // cell width
    EXPECT_EQ(be16(universal, 10), 1000);  // cell height
    EXPECT_EQ(be16(universal, 14), 513);
    EXPECT_EQ(be16(universal, 16), 512);  // the space glyph's advance without PCLT
    EXPECT_EQ(universal[24], 3);          // weight 700
    // The low byte of the font number 0x1234.
    EXPECT_EQ(universal[25], 0x34);
    EXPECT_EQ(be16(universal, 38), 65535);
    EXPECT_EQ(std::string(universal.begin() + 48, universal.begin() + 64), "Verdigris Sans C");
    EXPECT_EQ(be16(universal, 64), 2048);
    EXPECT_EQ(universal[70], 1);

    // Each value is below 256 and its high byte stays zero, so only the low byte of each 16-bit
    // field is set.
    Bytes pclt(54, 0);
    pclt[9] = 77;   // pitch
    pclt[11] = 88;  // x-height
    pclt[17] = 99;  // cap height
    font.tables[ePCLT] = pclt;
    // The ten panose bytes lie at 32 to 41 of the OS/2 table. Filled with 1 to 10, a copy that
    // starts or ends one byte off shows in the first or last value.
    Bytes os2(78, 0);
    for (int i = 0; i < 10; ++i)
        os2[32 + static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
    font.tables[eOS2] = os2;
    const Bytes withTables = TrueTypeHeader(font, true);
    // The pitch of the PCLT table now takes the place of the space glyph's advance, 512, in the
    // same field.
    EXPECT_EQ(be16(withTables, 16), 77);
    EXPECT_EQ(be16(withTables, 20), 88);
    EXPECT_EQ(be16(withTables, 42), 99);
    const Segment panose = findSegment(withTables, "PA", true);
    ASSERT_EQ(panose.size, 10u);
    EXPECT_EQ(withTables[panose.data], 1);
    EXPECT_EQ(withTables[panose.data + 9], 10);
}

// Every segment of a format 15 header has a 2-byte size, the character
// encoding segment's too, so that a reader walking them stays in step.
TEST(Pcl5eSoftFontTest, FormatFifteenSegmentsAllHaveTwoByteSizes)
{
    const TrueTypeFont font = plainFont();
    const Bytes header = TrueTypeHeader(font, false);
    ASSERT_FALSE(header.empty());
    EXPECT_EQ(header[2], 15);
    EXPECT_EQ(be16(header, 38), 255);
    // The id, a 2-byte size of 8 and eight bytes of data. A 4-byte size here would make
    // findSegment read 0x0000 as the size and land inside the data.
    const Bytes ce = {'C', 'E', 0x00, 0x08, 0x00, 0x00, 0x00, 0x02, 0xFF, 0xFF, 0x00, 0x00};
    EXPECT_TRUE(std::equal(ce.begin(), ce.end(), header.begin() + 72));
    EXPECT_EQ(findSegment(header, "CC", false).data, 0u);
    const Segment gt = findSegment(header, "GT", false);
    ASSERT_NE(gt.data, 0u);
    // The null segment, the reserved byte and the checksum end it.
    EXPECT_EQ(gt.data + gt.size + 6, header.size());
    // The closing id comes straight after the table data. With its 2-byte size, the reserved byte
    // and the checksum, it makes up the 6 bytes counted above.
    EXPECT_EQ(be16(header, gt.data + gt.size), 0xFFFF);
    EXPECT_EQ(std::accumulate(header.begin() + 64, header.end(), 0u) % 256, 0u);
}

TEST(Pcl5eSoftFontTest, AFontWithoutARequiredTableHasNoHeader)
{
    // Each pass starts from a fresh font, so just one table is missing at a time.
    for (const Table missing : {eHead, eHhea, eHmtx, eMaxp}) {
        SCOPED_TRACE(missing);
        TrueTypeFont font = plainFont();
        font.tables[missing].clear();
        EXPECT_TRUE(TrueTypeHeader(font, true).empty());
    }
    TrueTypeFont shortHead = plainFont();
    // At 40 bytes the box, bytes 36 to 43, is cut in half. A head table that is present but too
    // short must count as missing, or the cell size would be read past its end.
    shortHead.tables[eHead].resize(40);
    EXPECT_TRUE(TrueTypeHeader(shortHead, true).empty());
}

TEST(Pcl5eSoftFontTest, OptionalTablesJoinTheDirectoryInTagOrder)
{
    TrueTypeFont font = plainFont();
    // The lengths 2, 1 and 5 all need padding. The tables are set on a font that already has the
    // others, so their place in the directory has to come from the tag.
    font.tables[eCvt] = {1, 2};
    font.tables[ePrep] = {3};
    font.tables[eVmtx] = {4, 5, 6, 7, 8};
    const Bytes header = TrueTypeHeader(font, true);
    const Segment gt = findSegment(header, "GT", true);
    EXPECT_EQ(be16(header, gt.data + 4), 8);
    // Eight tables are a power of two: 8 × 16 = 128, log2(8) = 3 and nothing left over.
    EXPECT_EQ(be16(header, gt.data + 6), 128);
    EXPECT_EQ(be16(header, gt.data + 8), 3);
    EXPECT_EQ(be16(header, gt.data + 10), 0);
    std::string tags;
    for (size_t i = 0; i < 8; ++i)
        tags += std::string(header.begin() + static_cast<long>(gt.data + 12 + 16 * i),
            header.begin() + static_cast<long>(gt.data + 16 + 16 * i));
    // gdir is sorted in with the real tables, after "cvt " and before head. The tag of the cvt
    // table is padded with a space to four characters.
    EXPECT_EQ(tags, "cvt gdirheadhheahmtxmaxpprepvmtx");
}

TEST(Pcl5eSoftFontTest, StrokeWeights)
{
    // The steps are uneven: 300 gives -3 but 400 and 500 both give 0. 550 lies between two named
    // weights and gives the value of 500, not the 1 of 600.
    const struct {
        int32_t weight;
        int8_t stroke;
    } cases[] = {{100, -5}, {200, -4}, {300, -3}, {400, 0}, {500, 0}, {600, 1}, {700, 3}, {800, 4}, {900, 5}, {550, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.weight);
        // The header stores the weight as one byte, so the light weights are compared after a cast
        // to a signed byte.
        EXPECT_EQ(static_cast<int8_t>(StrokeWeight(c.weight)), c.stroke);
    }
}

TEST(Pcl5eSoftFontTest, BitmapAndGlyphFontHeaders)
{
    BitmapFont font;
    font.faceName = "Quillon";
    font.height = 40;
    font.maxCharWidth = 50;
    font.emSize = 49;
    font.internalLeading = 5;
    font.xResolution = 600;
    font.yResolution = 600;
    font.typeface = 7;
    // The two flags choose among three layouts: format 20 with neither set, format 16 with the
    // first, and the glyph font header with both.
    const Bytes format20 = BitmapHeader(font, false, false);
    ASSERT_EQ(format20.size(), 68u);
    EXPECT_EQ(format20[2], 20);
    EXPECT_EQ(format20[38], 0x00);
    // Together with the byte before it this is 255. The same field holds 65535 in format 16.
    EXPECT_EQ(format20[39], 0xFF);
    EXPECT_EQ(be16(format20, 10), 54);
    EXPECT_EQ(be16(format20, 14), 21);
    // 6 points are 6 / 72 of an inch, which is 100 when counted in 1200ths of an inch.
    EXPECT_EQ(be16(format20, 18), 100);  // (49 × 72 + 72) / 600 = 6 points
    EXPECT_EQ(format20[25], 7);
    EXPECT_EQ(format20[30], 249);
    EXPECT_EQ(be16(format20, 64), 600);

    const Bytes format16 = BitmapHeader(font, true, false);
    // 72 bytes of descriptor, 10 for the "BR" segment, 6 for the closing one with its 4-byte size,
    // the reserved byte and the checksum.
    ASSERT_EQ(format16.size(), 90u);
    EXPECT_EQ(format16[2], 16);
    EXPECT_EQ(be16(format16, 38), 65535);
    EXPECT_EQ(format16[70], 254);
    // The resolution segment holds 600 (0x0258) for x and for y. The checksum is left out of this
    // list and is tested through the sum below.
    const Bytes tail = {'B', 'R', 0, 0, 0, 4, 0x02, 0x58, 0x02, 0x58, 0xFF, 0xFF, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), format16.begin() + 72));
    EXPECT_EQ(std::accumulate(format16.begin() + 64, format16.end(), 0u) % 256, 0u);

    const Bytes glyphFont = BitmapHeader(font, true, true);
    ASSERT_EQ(glyphFont.size(), 68u);
    EXPECT_EQ(be16(glyphFont, 14), 309);
    // Where format 20 carries the font's own typeface, 7, a glyph font carries 254.
    EXPECT_EQ(glyphFont[25], 254);
}

TEST(Pcl5eSoftFontTest, BitmapCharactersAreSplitIntoBlocks)
{
    const struct {
        uint32_t data;
        // Whole block sizes: the first has 16 bytes before its data, the later ones 2. One block
        // may hold 32767 bytes, so 32751 of data still fit and 32752 do not. Then the first block
        // takes 16384 and the next up to 16400: 40000 is 16384 + 16400 + 7216.
        std::vector<size_t> blocks;
    } cases[] = {
        {20000, {20016}},
        {32751, {32767}},
        {32752, {16400, 16370}},
        {40000, {16400, 16402, 7218}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        Bytes data(c.data);
        // Seven is odd, so 256 bytes in a row are all different, and a byte lost or doubled where
        // two blocks meet shows in the joined data.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(i * 7);
        const auto blocks = BitmapCharacterBlocks({-2, 30, 100, 200}, data.data(), c.data);
        ASSERT_EQ(blocks.size(), c.blocks.size());
        Bytes joined;
        for (size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].size(), c.blocks[i]);
            const size_t skip = i == 0 ? 16 : 2;
            if (i > 0) {
                // The format byte 4 again, then 1 to mark a continuation; the first block has 0 in
                // that place.
                EXPECT_EQ(be16(blocks[i], 0), 0x0401);
            }
            joined.insert(joined.end(), blocks[i].begin() + static_cast<long>(skip), blocks[i].end());
        }
        EXPECT_EQ(joined, data);
        // From the seventh byte on these are 16-bit values: the arguments -2, 30, 100 and 200 in
        // order, then 400.
        const Bytes descriptor = {4, 0, 14, 1, 0, 0, 0xFF, 0xFE, 0, 30, 0, 100, 0, 200, 0x01, 0x90};
        EXPECT_TRUE(std::equal(descriptor.begin(), descriptor.end(), blocks[0].begin()));
    }
}

TEST(Pcl5eSoftFontTest, TrueTypeCharactersCarryTheirChecksum)
{
    const Bytes glyph = {0x00, 0x01, 0x12, 0x34, 0xFE};
    const Bytes block = TrueTypeCharacter(0x0102, glyph.data(), static_cast<uint32_t>(glyph.size()));
    // Ten bytes surround the glyph: four fixed ones, a 2-byte size, the 2-byte glyph index, a
    // reserved zero and the checksum.
    ASSERT_EQ(block.size(), glyph.size() + 10);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 4), (Bytes {15, 0, 2, 15}));
    // The size counts itself, the glyph index and the glyph, 9 here, but not the reserved byte and
    // the checksum.
    EXPECT_EQ(be16(block, 4), glyph.size() + 4);
    EXPECT_EQ(be16(block, 6), 0x0102);
    EXPECT_EQ(block[block.size() - 2], 0);
    // The sum starts at the size field. Here the bytes before the checksum add up to 337, which is
    // 81 modulo 256, so the checksum is 175.
    EXPECT_EQ(std::accumulate(block.begin() + 4, block.end(), 0u) % 256, 0u);
    // A glyph without an outline still makes a full block, and no data pointer is needed for it.
    // The size is 4, and 4 + 9 + 0xF3 is 256.
    EXPECT_EQ(TrueTypeCharacter(9, nullptr, 0), (Bytes {15, 0, 2, 15, 0, 4, 0, 9, 0, 0xF3}));
}

// A composite glyph header (10 bytes, contour count -1), then component
// records.
Bytes compositeOf(const std::vector<std::pair<uint16_t, uint16_t>>& components)
{
    Bytes glyph = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    for (const auto& [flags, index] : components) {
        add16(glyph, flags);
        add16(glyph, index);
        // The flags fix the length of a record: bit 0 makes the two arguments words, and the scale
        // takes 8, 4 or 2 bytes or none. The added bytes are zero. Bit 0x20, more components
        // follow, has no part in the length and is up to the caller.
        glyph.resize(glyph.size() + ((flags & 1) != 0 ? 4 : 2) +
            ((flags & 0x80) != 0          ? 8
                    : (flags & 0x40) != 0 ? 4
                    : (flags & 0x08) != 0 ? 2
                                          : 0));
    }
    return glyph;
}

TEST(Pcl5eSoftFontTest, CompositeComponentsAreWalkedWithinTheGlyph)
{
    // The same glyph used twice is listed once.
    const Bytes twice = compositeOf({{0x0021, 7}, {0x0000, 7}});
    EXPECT_EQ(CompositeComponents(twice.data(), static_cast<uint32_t>(twice.size())), (std::vector<uint16_t> {7}));
    // One record for each kind of scale, 2, 4 and 8 bytes. A wrong length for either of the first
    // two would make the walk read the next index from the wrong place.
    const Bytes scaled = compositeOf({{0x0029, 3}, {0x0060, 4}, {0x0080, 5}});
    EXPECT_EQ(
        CompositeComponents(scaled.data(), static_cast<uint32_t>(scaled.size())), (std::vector<uint16_t> {3, 4, 5}));
    // A record that promises more components than the glyph holds ends the walk.
    const Bytes cut = compositeOf({{0x0020, 3}});
    EXPECT_EQ(CompositeComponents(cut.data(), static_cast<uint32_t>(cut.size())), (std::vector<uint16_t> {3}));
    // A contour count of 1 rather than -1: an ordinary outline, whose bytes must not be taken for
    // component records.
    const Bytes simple = {0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(CompositeComponents(simple.data(), static_cast<uint32_t>(simple.size())).empty());
    // One byte less than the glyph header, so not even the contour count may be trusted to lead to
    // records.
    EXPECT_TRUE(CompositeComponents(twice.data(), 9).empty());
}

// A character map with one (3, 1) format 4 subtable: 'A' to 'C' by delta to
// glyphs 10 to 12, 'a' to 'b' through the glyph array to 20 and 0, and the
// closing 0xFFFF segment.
Bytes unicodeMap(uint16_t rangeOffsetOfSecond = 4)
{
    Bytes cmap;
    add16(cmap, 0);
    add16(cmap, 1);
    add16(cmap, 3);
    add16(cmap, 1);
    add16(cmap, 0);
    // The low half of the 32-bit subtable offset: the subtable starts right after the 4-byte
    // header and this one 8-byte record.
    add16(cmap, 12);
    const uint16_t segments = 3;
    add16(cmap, 4);
    add16(cmap, 0);  // length, not used
    add16(cmap, 0);
    // The format stores twice the number of segments, 6 here, which is also the byte length of
    // each of the arrays below.
    add16(cmap, segments * 2);
    // The three search hints stay zero, so a lookup has to find its segment without them.
    add16(cmap, 0);
    add16(cmap, 0);
    add16(cmap, 0);
    for (uint16_t end : {uint16_t {'C'}, uint16_t {'b'}, uint16_t {0xFFFF}})
        add16(cmap, end);
    // The padding word that the format puts between the end codes and the start codes.
    add16(cmap, 0);
    for (uint16_t start : {uint16_t {'A'}, uint16_t {'a'}, uint16_t {0xFFFF}})
        add16(cmap, start);
    // Deltas are added modulo 65536: 10 - 'A' is stored as 0xFFC9, and adding 'A' gives 10 again.
    // The closing segment's delta of 1 turns 0xFFFF into glyph 0.
    for (uint16_t delta : {uint16_t(10 - 'A'), uint16_t {0}, uint16_t {1}})
        add16(cmap, delta);
    // A range offset counts in bytes from its own place in this array. From the second entry, 4
    // steps over itself and the third entry to the first word of the glyph array, the 20 for 'a'.
    for (uint16_t range : {uint16_t {0}, rangeOffsetOfSecond, uint16_t {0}})
        add16(cmap, range);
    add16(cmap, 20);
    add16(cmap, 0);
    return cmap;
}

TEST(Pcl5eSoftFontTest, CharacterMapLookupsStayInsideTheTable)
{
    const Bytes cmap = unicodeMap();
    const struct {
        uint16_t code;
        uint16_t glyph;
    } cases[] = {{'A', 10}, {'C', 12}, {'D', 0}, {'a', 20}, {'b', 0}, {'@', 0}, {0xFFFF, 0}};
    // 'D' falls between two segments and '@' before the first. 'b' is inside a segment but its
    // array entry is 0. All of them come back as glyph 0, as a missing character does.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(GlyphIndex(cmap, c.code), c.glyph);
    }
    // A range offset pointing past the table reads nothing.
    EXPECT_EQ(GlyphIndex(unicodeMap(0x4000), 'a'), 0);
    // Cuts the 56-byte table at every length from 0 to 55. The results do not matter and are
    // dropped; the loop is there for the reads, which must end within what is left.
    for (size_t cut = 0; cut < cmap.size(); ++cut)
        (void)GlyphIndex(Bytes(cmap.begin(), cmap.begin() + static_cast<long>(cut)), 'a');

    // A (1, 0) format 0 table when there is no (3, 1) one.
    Bytes mac;
    add16(mac, 0);
    add16(mac, 1);
    add16(mac, 1);
    add16(mac, 0);
    add16(mac, 0);
    add16(mac, 12);
    add16(mac, 0);
    // 6 bytes of subtable header and 256 glyph bytes.
    add16(mac, 262);
    add16(mac, 0);
    for (int i = 0; i < 256; ++i)
        mac.push_back(static_cast<uint8_t>(255 - i));
    EXPECT_EQ(GlyphIndex(mac, 'A'), 255 - 'A');
    // A format 0 table covers single-byte codes only; 300 must not wrap to 44 or read past the
    // array.
    EXPECT_EQ(GlyphIndex(mac, 300), 0);
}

// The small fonts written at build time by fontTools, read through the
// host's font file pool.
class Pcl5eSoftFontFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory is installed before the pool is created. A failed ASSERT here keeps the test
        // body from running, but TearDown still runs.
        m_factory = std::make_unique<kv::host::HostOSFactory>();
        ASSERT_TRUE(GOSFactory::install(m_factory.get()));
        ASSERT_TRUE(InstallTTFilePool(new kv::host::HostTTFilePool));
    }
    void TearDown() override
    {
        // Taken down in the reverse order of use: the fonts, then the pool they were opened
        // through, then the factory.
        m_fonts.clear();
        DestroyTTFilePool();
        m_factory.reset();
    }
    // The fixture owns the font and the reference holds until TearDown. Each font has its own
    // allocation, so a later call that makes the vector grow does not move the earlier ones.
    GTTFont& font(const char* name)
    {
        const std::string path = std::string(KV_TEST_FONT_DIR) + "/" + name;
        GFontRequest request;
        request.fontId = kv::test::testFontId(path);
        request.info.emSize = 24;
        request.info.weight = 400;
        request.info.characterSet = 16;
        request.info.firstCharacter = 32;
        request.info.lastCharacter = 126;
        request.info.faceName = "KVDL";
        m_fonts.push_back(std::make_unique<GTTFont>(request));
        return *m_fonts.back();
    }

private:
    std::unique_ptr<kv::host::HostOSFactory> m_factory;
    std::vector<std::unique_ptr<GTTFont>> m_fonts;
};

// The "GT" segment is a font file of its own: fontTools opens it with its
// checksums checked and finds each table as the original font has it.
TEST_F(Pcl5eSoftFontFileTest, TheTableSegmentOpensAsAFontFile)
{
    const std::string original = std::string(KV_TEST_FONT_DIR) + "/dl-hinted.ttf";
    const TrueTypeFont tables = ReadTrueTypeFont(font("dl-hinted.ttf"), 3);
    // Makes sure the optional tables were read at all; the list of tags in the script below counts
    // on them.
    ASSERT_FALSE(tables.tables[eCvt].empty());
    ASSERT_FALSE(tables.tables[ePrep].empty());
    for (const bool universal : {false, true}) {
        SCOPED_TRACE(universal);
        const Bytes header = TrueTypeHeader(tables, universal);
        ASSERT_FALSE(header.empty());
        EXPECT_EQ(be16(header, 16), 600);  // the space glyph's advance
        const Segment gt = findSegment(header, "GT", universal);
        ASSERT_NE(gt.data, 0u);
        const std::filesystem::path extracted =
            std::filesystem::temp_directory_path() / ("kv-pcl5e-gt-" + std::to_string(::getpid()) + ".ttf");
        {
            // The inner block closes the file, and so writes it out in full, before the other
            // process opens it.
            std::ofstream out(extracted, std::ios::binary);
            out.write(reinterpret_cast<const char*>(header.data() + gt.data), gt.size);
        }
        // checkChecksums=2 turns a wrong table checksum into an exception. gdir is taken out
        // because the original font has no such table; the rest are compared as raw bytes. Any
        // exception gives the command a nonzero status.
        const std::string script = "import sys\n"
                                   "from fontTools.ttLib import TTFont\n"
                                   "a = TTFont(sys.argv[1], checkChecksums=2)\n"
                                   "b = TTFont(sys.argv[2])\n"
                                   "tags = [t for t in a.reader.keys() if t != 'gdir']\n"
                                   "assert tags == ['cvt ', 'fpgm', 'head', 'hhea', 'hmtx', 'maxp', 'prep'], tags\n"
                                   "for t in tags:\n"
                                   "    assert a.reader[t] == b.reader[t], t\n";
        // The script stands between double quotes for the shell, so it may use single quotes only.
        // The time limit turns a hang into a failure.
        const std::string command = "timeout 60 " KV_FONTTOOLS_PYTHON " -c \"" + script + "\" " + extracted.string() +
            " " + original + " >/dev/null 2>&1";
        // An EXPECT, not an ASSERT, so that the extracted file is removed after a failure too.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::filesystem::remove(extracted);
    }
}

TEST_F(Pcl5eSoftFontFileTest, GlyphsAndCompositesOfARealFont)
{
    GTTFont& plain = font("dl-plain.ttf");
    const Bytes cmap = ReadCharacterMap(plain);
    // .notdef, A, B, C (of A and B), D (of C and A), space, E.
    EXPECT_EQ(GlyphIndex(cmap, 'A'), 1);
    EXPECT_EQ(GlyphIndex(cmap, 'E'), 6);
    EXPECT_EQ(GlyphIndex(cmap, 'Z'), 0);
    const Bytes c = ReadGlyph(plain, 3);
    // Only the direct components are listed: D, below, gives C and A, not the B inside C.
    EXPECT_EQ(CompositeComponents(c.data(), static_cast<uint32_t>(c.size())), (std::vector<uint16_t> {1, 2}));
    const Bytes d = ReadGlyph(plain, 4);
    EXPECT_EQ(CompositeComponents(d.data(), static_cast<uint32_t>(d.size())), (std::vector<uint16_t> {3, 1}));
    // Glyph 5 is the space, which has no outline. Empty data is a valid answer here.
    EXPECT_TRUE(ReadGlyph(plain, 5).empty());
}

GTextString unicodeText(const std::u16string& codes)
{
    // One 16-bit code for each unit of the string. The length passed below is 16 bits too, so a
    // text can hold at most 65535 codes.
    std::vector<uint16_t> words(codes.begin(), codes.end());
    return GTextString(new GElementBlock(GElementBlock::eWidth_Word, static_cast<uint32_t>(words.size()), words.data()),
        static_cast<uint16_t>(words.size()), 2, 16);
}

// The TrueType characters of a job: (character code, glyph index) in order.
std::vector<std::pair<uint32_t, uint16_t>> trueTypeCharacters(const std::string& job)
{
    std::vector<std::pair<uint32_t, uint16_t>> out;
    // Picks the downloaded characters out of the raw job: a character code command, the digits and
    // 'E', followed by a data command ending in 'W' whose data starts like a TrueTypeCharacter
    // block.
    for (size_t at = job.find("\x1b*c"); at != std::string::npos; at = job.find("\x1b*c", at + 1)) {
        const size_t e = job.find_first_not_of("0123456789", at + 3);
        // The same prefix also introduces other commands, such as the one that ends in 'd' after
        // the font number; those are passed over.
        if (e == std::string::npos || job[e] != 'E') continue;
        const uint32_t code = static_cast<uint32_t>(std::stoul(job.substr(at + 3, e - at - 3)));
        const size_t w = job.find('W', e);
        // The length is given because the four bytes include a zero, at which a plain string
        // literal would end.
        if (w == std::string::npos || job.compare(w + 1, 4, std::string("\x0f\x00\x02\x0f", 4)) != 0) continue;
        // The block starts at w + 1 and has its glyph index at bytes 6 and 7. The casts keep bytes
        // of 0x80 and above from being extended as negative numbers.
        out.emplace_back(
            code, static_cast<uint16_t>(static_cast<uint8_t>(job[w + 7]) << 8 | static_cast<uint8_t>(job[w + 8])));
    }
    return out;
}

TEST_F(Pcl5eSoftFontFileTest, EachGlyphOfACompositeGoesOutOnce)
{
    GTTFont& plain = font("dl-plain.ttf");
    Pcl5ePrinter printer;
    ASSERT_EQ(printer.startDocument(), -1);
    GPcl5eDownloadedFontRef record(printer.generator);
    (void)record.setKind(3);
    const GTextString text = unicodeText(u"DCD");
    // The result 0 does not show that anything was sent: a record without slots gets it too. The
    // checks therefore read the job itself.
    EXPECT_EQ(printer.generator->downloadTrueTypeGlyphs(plain, record, text, text), 0);
    ASSERT_EQ(printer.endDocument(), -1);
    const std::string job = printer.text();
    EXPECT_EQ(occurrences(job, "\x1b)s"), 1u);
    // D is C and A; C is A and B: B, a component of a component, goes too.
    const std::vector<std::pair<uint32_t, uint16_t>> expected = {
        {'D', 4}, {0xFFFF, 3}, {0xFFFF, 2}, {0xFFFF, 1}, {'C', 3}};
    // Components go out under the code 0xFFFF. C is sent as a component of D and again under its
    // own code, because the text uses it; the second D sends nothing.
    EXPECT_EQ(trueTypeCharacters(job), expected);
    // Only the codes of the text, D and C, are counted, not the three components.
    EXPECT_EQ(record.glyphCount(), 2);
}

// More codes than the font has slots: the font is deleted and sent again
// from its header, with every code of the text.
TEST_F(Pcl5eSoftFontFileTest, AFontOutOfSlotsIsSentAgain)
{
    GTTFont& plain = font("dl-plain.ttf");
    Pcl5ePrinter printer;
    ASSERT_EQ(printer.startDocument(), -1);
    GPcl5eDownloadedFontRef record(printer.generator);
    (void)record.setKind(3);
    const int32_t number = record.fontNumber();
    const GTextString first = unicodeText(u"AB");
    EXPECT_EQ(printer.generator->downloadTrueTypeGlyphs(plain, record, first, first), 0);
    (void)record.setPrinterId(3);
    const GTextString second = unicodeText(u"E A");
    EXPECT_EQ(printer.generator->downloadTrueTypeGlyphs(plain, record, second, second), 0);
    ASSERT_EQ(printer.endDocument(), -1);
    const std::string job = printer.text();
    EXPECT_EQ(occurrences(job, "\x1b)s"), 2u);
    // Names the font by its number and deletes it. The number is read before the downloads and
    // stays the same for the font sent again.
    EXPECT_EQ(occurrences(job, "\x1b*c" + std::to_string(number) + "d2F"), 1u);
    // E comes after the second header, not before it, so the room is checked for the text as a
    // whole. A is sent twice because the deletion took the first copy with it.
    const std::vector<std::pair<uint32_t, uint16_t>> expected = {{'A', 1}, {'B', 2}, {'E', 6}, {' ', 5}, {'A', 1}};
    EXPECT_EQ(trueTypeCharacters(job), expected);
}

// A record whose font could not be downloaded has no slots: its text sends
// nothing, not a header again for every string.
TEST_F(Pcl5eSoftFontFileTest, ARecordWithoutSlotsSendsNothing)
{
    // The same font file as in the tests above; the printer id of 0 is what stands for the failed
    // download.
    GTTFont& damaged = font("dl-plain.ttf");
    Pcl5ePrinter printer;
    ASSERT_EQ(printer.startDocument(), -1);
    GPcl5eDownloadedFontRef record(printer.generator);
    (void)record.setKind(3);
    (void)record.setPrinterId(0);
    const GTextString text = unicodeText(u"A");
    EXPECT_EQ(printer.generator->downloadTrueTypeGlyphs(damaged, record, text, text), 0);
    ASSERT_EQ(printer.endDocument(), -1);
    // Nothing but the start of the job: no header, no character and no delete command.
    EXPECT_EQ(printer.text(), kPclJobStart);
}

}  // namespace pcl5e_soft_font_test
