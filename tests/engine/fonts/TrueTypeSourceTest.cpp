/*
 * Checks how glyph indices, metrics, glyph data and whole tables are read from TrueType fonts. A
 * pool shares one source for each font, a font file passes lookups on to its source, and the table
 * functions work on plain big-endian bytes. Real and generated fonts come in through the pool,
 * while damaged and hand-made ones are served from memory or given directly as byte arrays. A
 * source remembers tables and glyphs between calls, so tests that compare against a first lookup
 * open a fresh pool. The pool tests follow use counts, where opening or finding a source adds a
 * use that has to be given back.
 */
#include "engine/fonts/GGlyphCache.h"
#include "engine/fonts/GTTFontFile.h"
#include "engine/fonts/GTTFontSource.h"
#include "engine/fonts/GTTTableCache.h"
#include "engine/fonts/TrueTypeTables.h"
#include "engine/host/HostTTFilePool.h"
#include "engine/host/HostTTFontSource.h"
#include "engine/raster/GByteBlock.h"
#include "platform/rw/RWFile.h"
#include "tests/engine/fonts/TestFonts.h"
#include "tests/support/TempStateRoot.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

using kv::host::HostTTFilePool;
using TrueTypeTables::Bytes;
using TrueTypeTables::tag;

constexpr int32_t kUnicode = 16;
constexpr int32_t kSymbol = 3;
constexpr int32_t kShiftJis = 17;

// A source over tables held in memory, for damaged and hand-made fonts.
class MemorySource : public GTTFontSource {
public:
    // The tables by their four-letter tag. A tag that is absent reads as a table of length 0, and
    // tests may damage the bytes in place.
    std::map<uint32_t, std::vector<uint8_t>> tables;
    int wholeReads = 0;

    int32_t underlinePosition(int32_t, int32_t, int32_t&, int32_t&) override { return 0; }
    int32_t strikeOutPosition(int32_t, int32_t, int32_t&, int32_t&) override { return 0; }
    // Clears the block first, so a failed read leaves no old pointer with the caller. The length
    // must match the table's exactly; on success the caller gets a block that owns a copy.
    uint32_t readWholeTable(int32_t, uint32_t t, GByteBlock*& block, uint32_t length) override
    {
        ++wholeReads;
        block = nullptr;
        auto found = tables.find(t);
        if (found == tables.end() || found->second.size() != length || length == 0) return 0;
        auto* copy = new uint8_t[length];
        std::copy(found->second.begin(), found->second.end(), copy);
        block = new GByteBlock(copy, length, 1);
        return length;
    }
    uint32_t readTableBytes(int32_t, uint32_t t, uint32_t offset, uint8_t* destination, uint32_t length) override
    {
        auto found = tables.find(t);
        // The sum is taken in 64 bits: an offset of 0xFFFFFFF0 plus 0x20 would wrap to 0x10 in 32
        // bits and pass. A range that runs over the end is refused whole, not shortened.
        if (found == tables.end() || uint64_t(offset) + length > found->second.size()) return 0;
        std::copy_n(found->second.begin() + offset, length, destination);
        return length;
    }
    uint32_t tableLength(int32_t, uint32_t t) override
    {
        auto found = tables.find(t);
        return found != tables.end() ? static_cast<uint32_t>(found->second.size()) : 0;
    }
    int32_t allowsTableCache() override { return 1; }
    // Succeeds with two fixed bytes, so a download that answers 0 failed over the glyph data and
    // not over its metrics.
    int32_t platformGlyphMetrics(
        int32_t, int32_t, uint32_t, uint32_t, GByteBlock*& block, int32_t, int32_t, GFontInfo) override
    {
        block = new GByteBlock(new uint8_t[2] {1, 2}, 2, 1);
        return 1;
    }
    int32_t platformGlyphOutline(int32_t, uint32_t, int16_t, int32_t, GFontInfo) override { return 0; }

private:
    MPersistentObject* newSpecies() const override { return nullptr; }
    MPersistentObject* copy() const override { return nullptr; }
};

// TrueType numbers are stored high byte first: 0x0102 is written as 01 02.
void put16(std::vector<uint8_t>& bytes, uint16_t value)
{
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value));
}

// 'head' with long offsets, 'loca' over the glyphs, and the glyphs' bytes.
void setGlyphs(MemorySource& source, const std::vector<std::vector<uint8_t>>& glyphs)
{
    std::vector<uint8_t> head(54, 0);
    // The low byte of the field that tells the form of 'loca'; 1 means 32-bit offsets, as written
    // below.
    head[51] = 1;
    std::vector<uint8_t> loca, glyf;
    for (const auto& glyph : glyphs) {
        // Taken before the glyph is appended, so it is the offset where this glyph starts.
        const auto at = static_cast<uint32_t>(glyf.size());
        loca.insert(loca.end(), {uint8_t(at >> 24), uint8_t(at >> 16), uint8_t(at >> 8), uint8_t(at)});
        glyf.insert(glyf.end(), glyph.begin(), glyph.end());
    }
    const auto end = static_cast<uint32_t>(glyf.size());
    // 'loca' needs one entry more than there are glyphs, since a glyph's length is the next offset
    // minus its own. Three glyphs of 12 bytes give 0, 12, 24 and 36.
    loca.insert(loca.end(), {uint8_t(end >> 24), uint8_t(end >> 16), uint8_t(end >> 8), uint8_t(end)});
    source.tables[tag('h', 'e', 'a', 'd')] = head;
    source.tables[tag('l', 'o', 'c', 'a')] = loca;
    source.tables[tag('g', 'l', 'y', 'f')] = glyf;
}

// A composite glyph whose components are the given glyphs.
std::vector<uint8_t> composite(const std::vector<uint16_t>& parts)
{
    std::vector<uint8_t> bytes(10, 0);
    // The header's contour count becomes -1, which marks the glyph as composite; the bounds after
    // it stay 0.
    bytes[0] = 0xFF;
    bytes[1] = 0xFF;
    for (size_t i = 0; i < parts.size(); ++i) {
        // The flag 0x0020 says that another component follows. It is left off the last one, where
        // the reader has to stop.
        put16(bytes, i + 1 < parts.size() ? 0x0020 : 0x0000);
        put16(bytes, parts[i]);
        // The flags do not ask for 16-bit arguments, so these two bytes hold both offsets. A
        // record takes 6 bytes, and a glyph of two parts 10 + 12 = 22.
        put16(bytes, 0);
    }
    return bytes;
}

// The first two bytes read as a contour count of 0x0101, which is not negative, so the glyph is
// taken as simple and has no components to follow.
std::vector<uint8_t> simpleGlyph() { return std::vector<uint8_t>(12, 0x01); }

class TrueTypeSourceTest : public ::testing::Test {
protected:
    // The caller owns the file. A failed open is reported here but does not end the test.
    std::unique_ptr<GTTFontFile> open(int32_t fontId)
    {
        std::unique_ptr<GTTFontFile> file(m_pool.openSource(fontId));
        EXPECT_NE(file, nullptr);
        return file;
    }

    // Belongs to the fixture, so it outlives the files a test opens from it, and what one test
    // caches does not reach another.
    HostTTFilePool m_pool;
};

TEST_F(TrueTypeSourceTest, GlyphIndexAgreesWithFreeTypeOnDejaVu)
{
    const int32_t id = kv::test::dejaVuId();
    ASSERT_NE(id, 0);
    auto file = open(id);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, KV_DEJAVU_SANS, 0, &face), 0);
    std::vector<uint32_t> codes;
    for (uint32_t c = 0; c < 0x600; ++c)
        codes.push_back(c);
    // General punctuation and the symbol blocks after it. The single codes below add private use
    // codes, a ligature and the last 16-bit code.
    for (uint32_t c = 0x2000; c < 0x2300; ++c)
        codes.push_back(c);
    for (uint32_t c : {0xE000u, 0xF041u, 0xFB01u, 0xFFFDu, 0xFFFFu})
        codes.push_back(c);
    for (uint32_t code : codes) {
        SCOPED_TRACE(code);
        // FreeType picks a Unicode map when it opens a face, which makes it a reference for set
        // 16. Codes without a glyph must agree as well, both sides answering 0.
        EXPECT_EQ(file->glyphIndex(id, 0, static_cast<uint16_t>(code), kUnicode), FT_Get_Char_Index(face, code));
    }
    // The face goes before the library, since closing the library destroys the faces still open in
    // it.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST_F(TrueTypeSourceTest, SymbolFontMovesCodesIntoThePrivateArea)
{
    const int32_t id = kv::test::generatedFontId("symbol.ttf");
    ASSERT_NE(id, 0);
    auto file = open(id);
    // Glyph order: .notdef, then the codes 0x20 to 0x7E.
    EXPECT_EQ(file->glyphIndex(id, 0, 0x41, kSymbol), 1 + 0x41 - 0x20);
    // Set 0 reaches the symbol map too: 0x20 is moved to 0xF020, the first code after .notdef, and
    // so finds glyph 1.
    EXPECT_EQ(file->glyphIndex(id, 0, 0x20, 0), 1);
    // A code of 256 or more is not moved and has no glyph.
    EXPECT_EQ(file->glyphIndex(id, 0, 0x141, kSymbol), 0);
    // A code already in the private area is used as it is and finds the same glyph as 0x41, number
    // 34.
    EXPECT_EQ(file->glyphIndex(id, 0, 0xF041, kSymbol), 1 + 0x41 - 0x20);
}

TEST_F(TrueTypeSourceTest, HighByteMapFindsSingleAndDoubleByteCodes)
{
    const int32_t id = kv::test::generatedFontId("format2.ttf");
    ASSERT_NE(id, 0);
    auto file = open(id);
    // .notdef and the 95 single-byte codes from 0x20 to 0x7E come first, so the first double-byte
    // glyph is 96.
    const uint16_t firstWide = 1 + 95;
    // The rows stand at the edges of the ranges: 0x8145 is the last double-byte code with a glyph,
    // at 96 + 5 = 101, and 0x8146 is one past it. 0x81 alone is only the first half of a character
    // and finds nothing.
    const struct {
        uint16_t code;
        uint16_t glyph;
    } cases[] = {{0x41, 1 + 0x41 - 0x20}, {0x7E, 95}, {0x8140, firstWide}, {0x8145, firstWide + 5}, {0x8146, 0},
        {0x1F, 0}, {0x81, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(file->glyphIndex(id, 0, c.code, kShiftJis), c.glyph);
    }
}

TEST_F(TrueTypeSourceTest, VerticalFaceTakesTheVertSubstitute)
{
    const int32_t id = kv::test::generatedFontId("vertical.ttf");
    ASSERT_NE(id, 0);
    auto file = open(id);
    // 'A' is glyph 34 and 'C' glyph 36. The vertical face replaces them with 35 and 37, while 'E',
    // glyph 38, has no substitute.
    const uint16_t glyphA = 1 + 0x41 - 0x20;
    EXPECT_EQ(file->glyphIndex(id, 0, 'A', kUnicode), glyphA);
    EXPECT_EQ(file->glyphIndex(id, 1, 'A', kUnicode), glyphA + 1);
    EXPECT_EQ(file->glyphIndex(id, 1, 'C', kUnicode), glyphA + 3);
    // No substitute: the plain glyph.
    EXPECT_EQ(file->glyphIndex(id, 1, 'E', kUnicode), glyphA + 4);
}

// A source keeps the glyph of each code per character set and direction:
// codes looked up in turn across sets and directions, twice, answer what a
// source that never looked anything up answers.
TEST_F(TrueTypeSourceTest, KeptGlyphsAnswerAsAFreshLookup)
{
    constexpr int32_t kAnsi = 0;
    // In this set the code is itself the glyph index, as long as the font has that many glyphs.
    constexpr int32_t kGlyphs = 1;
    // Neighbouring rows repeat a code under another set or direction. A memory that went by the
    // code alone would answer 0x80 in the Unicode set with the glyph found for the euro sign.
    const struct {
        const char* font;  // null for DejaVu Sans
        int32_t characterSet;
        int32_t vertical;
        uint16_t code;
    } cases[] = {
        {nullptr, kUnicode, 0, 'A'},
        {nullptr, kAnsi, 0, 0xE9},
        {nullptr, kUnicode, 0, 0xE9},
        {nullptr, kAnsi, 0, 0x80},  // the euro sign in the ANSI set
        {nullptr, kUnicode, 0, 0x80},
        {nullptr, kGlyphs, 0, 0x24},
        {nullptr, kGlyphs, 0, 0xFFF0},  // past the glyphs: through 'cmap'
        {nullptr, kUnicode, 1, 'A'},
        {nullptr, kUnicode, 0, 0xFFFF},
        {"symbol.ttf", kSymbol, 0, 0x41},
        {"symbol.ttf", kUnicode, 0, 0x41},
        {"symbol.ttf", kSymbol, 0, 0xF041},
        {"symbol.ttf", kAnsi, 0, 0x20},
        {"symbol.ttf", kSymbol, 0, 0x141},
        {"format2.ttf", kShiftJis, 0, 0x8145},
        {"format2.ttf", kShiftJis, 0, 0x41},
        {"format2.ttf", kUnicode, 0, 0x41},
        {"format2.ttf", kShiftJis, 0, 0x81},
        {"vertical.ttf", kUnicode, 1, 'A'},
        {"vertical.ttf", kUnicode, 0, 'A'},
        {"vertical.ttf", kUnicode, 1, 'C'},
        {"vertical.ttf", kUnicode, 1, 'E'},
        {"vertical.ttf", kAnsi, 1, 'A'},
    };
    auto idOf = [](const char* font) { return font ? kv::test::generatedFontId(font) : kv::test::dejaVuId(); };
    // One file for each font, kept over both rounds, so the second round asks for codes that its
    // source has looked up before.
    std::map<int32_t, std::unique_ptr<GTTFontFile>> kept;
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << (c.font ? c.font : "DejaVu Sans") << " set " << c.characterSet
                                            << " vertical " << c.vertical << " code " << c.code);
            const int32_t id = idOf(c.font);
            ASSERT_NE(id, 0);
            // A pool of its own for each lookup: the fixture's pool would share the source whose
            // remembered glyphs are being tested.
            HostTTFilePool fresh;
            std::unique_ptr<GTTFontFile> once(fresh.openSource(id));
            ASSERT_NE(once, nullptr);
            auto& file = kept[id];
            if (!file) file = open(id);
            EXPECT_EQ(file->glyphIndex(id, c.vertical, c.code, c.characterSet),
                once->glyphIndex(id, c.vertical, c.code, c.characterSet));
        }
    }
    // The sets are apart: one code, two glyphs.
    const int32_t symbol = idOf("symbol.ttf");
    // 0x41 is found through the private area as glyph 34, but 0x141 has no glyph. The two share
    // their low byte, so a memory that kept only that byte would mix them up.
    EXPECT_NE(kept[symbol]->glyphIndex(symbol, 0, 0x41, kSymbol), kept[symbol]->glyphIndex(symbol, 0, 0x141, kSymbol));
    const int32_t vertical = idOf("vertical.ttf");
    // The direction has to be told apart as well: 'A' is 35 in the vertical face and 34 in the
    // plain one.
    EXPECT_EQ(kept[vertical]->glyphIndex(vertical, 1, 'A', kUnicode),
        kept[vertical]->glyphIndex(vertical, 0, 'A', kUnicode) + 1);
}

TEST_F(TrueTypeSourceTest, TablesBelowTheLimitAreCachedAndLargerOnesReadDirectly)
{
    const int32_t id = kv::test::generatedFontId("vertical.ttf");
    ASSERT_NE(id, 0);
    auto file = open(id);
    GTTFontSource& source = *file->source();
    uint8_t bytes[4] = {};
    // 'edt0' is 250000 bytes long, 'edt1' 249999.
    ASSERT_EQ(file->readTablePart(id, GTTFontSource::eTable_edt0, 249996, 1, bytes, 4), 4u);
    // The byte at position i of the table is the low byte of i * 7. The four bytes read end at
    // position 249999, where that is 1749993 & 0xFF = 233.
    EXPECT_EQ(bytes[3], static_cast<uint8_t>((249999 * 7) & 0xFF));
    // The cache may not have been made at all yet, which also counts as not cached.
    EXPECT_FALSE(source.tableCache() != nullptr && source.tableCache()->isCached(GTTFontSource::eTable_edt0));
    // 249997 + 4 is 250001, one byte past the end, so nothing is read.
    EXPECT_EQ(file->readTablePart(id, GTTFontSource::eTable_edt0, 249997, 1, bytes, 4), 0u);

    // Caching a table raises the version by one. The pool compares versions when it restores a
    // source, so the count has to follow what is cached.
    const uint32_t before = source.version();
    // Reads the last four bytes, up to 249999, but the cache keeps the whole table and not just
    // this part.
    ASSERT_EQ(file->readTablePart(id, GTTFontSource::eTable_edt1, 249995, 1, bytes, 4), 4u);
    ASSERT_NE(source.tableCache(), nullptr);
    EXPECT_TRUE(source.tableCache()->isCached(GTTFontSource::eTable_edt1));
    EXPECT_EQ(source.tableCache()->cachedLength(GTTFontSource::eTable_edt1), 249999u);
    EXPECT_EQ(source.version(), before + 1);
    // The end is checked for a cached table too: 249996 + 4 is 250000, one more than its length.
    EXPECT_EQ(file->readTablePart(id, GTTFontSource::eTable_edt1, 249996, 1, bytes, 4), 0u);

    GByteBlock* block = nullptr;
    EXPECT_EQ(file->readTable(id, GTTFontSource::eTable_edt0, 1, block), 250000u);
    std::unique_ptr<GByteBlock> whole(block);
    ASSERT_NE(whole, nullptr);
    // No cache holds this table, so the block must own its bytes.
    EXPECT_NE(whole->owned(), 0);
    EXPECT_FALSE(source.tableCache()->isCached(GTTFontSource::eTable_edt0));
}

TEST_F(TrueTypeSourceTest, MissingTableIsCachedEmptyAndAnswersZero)
{
    const int32_t id = kv::test::dejaVuId();
    auto file = open(id);
    GByteBlock* block = nullptr;
    EXPECT_EQ(file->readTable(id, GTTFontSource::eTable_mort, 1, block), 0u);
    // A block may be set even though the length is 0; if it is null, delete does nothing.
    delete block;
    // The absence is remembered as an empty entry, so being cached does not mean that the font has
    // the table.
    EXPECT_TRUE(file->source()->tableCache()->isCached(GTTFontSource::eTable_mort));
    uint16_t advance = 0;
    int16_t bearing = 0;
    EXPECT_EQ(file->verticalMetrics(id, 3, advance, bearing), 0);
    EXPECT_EQ(file->hasFontData(id), 1);
}

TEST(TrueTypeSourceMemoryTest, MetricsBeyondTheFullOnesUseTheLastAdvance)
{
    MemorySource source;
    std::vector<uint8_t> hhea(36, 0);
    hhea[35] = 2;  // numberOfHMetrics
    source.tables[tag('h', 'h', 'e', 'a')] = hhea;
    // Two full metrics (advance, bearing), then bearings of glyphs 2 and 3.
    std::vector<uint8_t> hmtx;
    // Each value takes two bytes, 12 in all: 500 and 10 for glyph 0, 600 and 20 for glyph 1, then
    // the two lone bearings.
    for (uint16_t v : {500, 10, 600, 20, 30, 40})
        put16(hmtx, v);
    source.tables[tag('h', 'm', 't', 'x')] = hmtx;
    uint16_t advance = 0;
    int16_t bearing = 0;
    // Glyph 2 lies beyond the two full metrics. Its bearing stands at byte 2 * 4 + (2 - 2) * 2 =
    // 8, which holds 30, and its advance is the 600 of glyph 1.
    ASSERT_EQ(source.horizontalMetrics(0, 2, advance, bearing), 1);
    EXPECT_EQ(advance, 600);
    EXPECT_EQ(bearing, 30);
    ASSERT_EQ(source.horizontalMetrics(0, 1, advance, bearing), 1);
    EXPECT_EQ(advance, 600);
    EXPECT_EQ(bearing, 20);
    // The bearing of glyph 4 would start at byte 8 + (4 - 2) * 2 = 12, where the table ends.
    EXPECT_EQ(source.horizontalMetrics(0, 4, advance, bearing), 0);
}

TEST(TrueTypeSourceMemoryTest, CompositeGlyphsDownloadEveryLevel)
{
    MemorySource source;
    // Glyph 3 uses 2 and 1, and glyph 2 uses 1 again, so one download has to bring in three glyphs
    // over two levels.
    setGlyphs(source, {simpleGlyph(), simpleGlyph(), composite({1}), composite({2, 1})});
    GFontInfo info;
    EXPECT_EQ(source.downloadGlyph(0, 3, 0x41, kUnicode, 0, info, 0), 1);
    GByteBlock* block = nullptr;
    for (uint16_t glyph : {1, 2, 3}) {
        SCOPED_TRACE(glyph);
        EXPECT_EQ(source.cachedGlyphData(glyph, block), 1);
        // Each successful call gives the caller a block to delete.
        delete block;
    }
    // No glyph in the chain refers to glyph 0, so it must not have been downloaded.
    EXPECT_EQ(source.cachedGlyphData(0, block), 0);
}

// Sixteen levels of composites each using the next one four times: walked
// at every reference, the last level was reached 4^15 times (minutes for a
// font of a few hundred bytes).
TEST(TrueTypeSourceMemoryTest, SharedComponentsAreWalkedOnce)
{
    MemorySource source;
    // Fills index 0, so that the composite of level n is glyph n.
    std::vector<std::vector<uint8_t>> glyphs {simpleGlyph()};
    for (uint16_t level = 1; level <= GTTFontSource::kMaxComponentDepth; ++level) {
        const auto next = static_cast<uint16_t>(level + 1);
        glyphs.push_back(composite({next, next, next, next}));
    }
    // The glyph that the last level refers to. Without it the chain would end in a glyph that does
    // not exist, and the download would have a reason to fail.
    glyphs.push_back(simpleGlyph());
    setGlyphs(source, glyphs);
    GFontInfo info;
    // A chain of kMaxComponentDepth composites is still accepted; the limit must not refuse it.
    EXPECT_EQ(source.downloadGlyph(0, 1, 0, 0, 0, info, 0), 1);
}

TEST(TrueTypeSourceMemoryTest, CompositeCyclesAndShortRecordsFail)
{
    MemorySource source;
    // The contour count reads as -1, and after the ten header bytes only the flags of a component
    // are left, without its glyph index.
    std::vector<uint8_t> shortRecord(12, 0xFF);  // a composite cut inside its first record
    // Glyphs 1, 2 and 4 each name themselves as a component. Glyph 4 goes on to name glyph 0, a
    // usable one, which must not make up for the cycle.
    setGlyphs(source, {simpleGlyph(), composite({1}), composite({2}), shortRecord, composite({4, 0})});
    GFontInfo info;
    EXPECT_EQ(source.downloadGlyph(0, 1, 0, 0, 0, info, 0), 0);  // glyph 1 refers to itself
    EXPECT_EQ(source.downloadGlyph(0, 2, 0, 0, 0, info, 0), 0);  // through glyph 1
    EXPECT_EQ(source.downloadGlyph(0, 3, 0, 0, 0, info, 0), 0);
    EXPECT_EQ(source.downloadGlyph(0, 4, 0, 0, 0, info, 0), 0);
    // A simple glyph still downloads after the four failures, so they leave nothing behind that
    // blocks the source.
    EXPECT_EQ(source.downloadGlyph(0, 0, 0, 0, 0, info, 0), 1);
}

TEST(TrueTypeSourceMemoryTest, LocaOutsideTheGlyphTableFails)
{
    MemorySource source;
    setGlyphs(source, {simpleGlyph()});
    auto& loca = source.tables[tag('l', 'o', 'c', 'a')];
    // Changes the high byte of the second offset, so the glyph would end at 0x7F00000C in a table
    // of 12 bytes.
    loca[4] = 0x7F;  // the end of glyph 0 far beyond 'glyf'
    GByteBlock* block = nullptr;
    EXPECT_EQ(source.glyphData(0, 1, 0, block), 0u);
    EXPECT_EQ(block, nullptr);
    // A glyph needs its own offset and the next one; 'loca' has two entries, enough for glyph 0
    // alone.
    EXPECT_EQ(source.glyphData(0, 1, 1, block), 0u);  // no entry for glyph 1 at all
}

TEST(TrueTypeTablesTest, MortPairsSubstituteOnlyInTheKnownLayout)
{
    std::vector<uint8_t> mort(80, 0);
    // Positions and the bytes they must hold for the table to be accepted; the positions not
    // listed stay 0 at this point.
    const std::pair<int, uint8_t> layout[] = {{1, 1}, {7, 1}, {11, 1}, {17, 3}, {19, 1}, {21, 3}, {27, 1}, {28, 0xFF},
        {29, 0xFF}, {30, 0xFF}, {31, 0xFF}, {33, 3}, {35, 1}, {40, 0xFF}, {41, 0xFF}, {42, 0xFF}, {43, 0xFE}, {45, 8},
        {58, 0x80}, {59, 4}, {63, 1}, {65, 6}, {67, 4}};
    for (auto [at, value] : layout)
        mort[at] = value;
    mort[69] = 1;  // one pair
    // The pair is two 16-bit numbers, glyph 34 and its substitute 99. It fills bytes 76 to 79 and
    // so ends exactly with the table.
    mort[76] = 0;
    mort[77] = 34;
    mort[78] = 0;
    mort[79] = 99;
    EXPECT_EQ(TrueTypeTables::mortVertical(Bytes {mort.data(), 80}, 34), 99);
    // A glyph without a pair comes back unchanged, which is also the answer for a table that is
    // refused.
    EXPECT_EQ(TrueTypeTables::mortVertical(Bytes {mort.data(), 80}, 35), 35);
    mort[69] = 2;  // a second pair would leave the table
    EXPECT_EQ(TrueTypeTables::mortVertical(Bytes {mort.data(), 80}, 34), 34);
    // The count is put back first, so the changed byte at 59 is the only reason left for refusing
    // the table.
    mort[69] = 1;
    mort[59] = 5;
    EXPECT_EQ(TrueTypeTables::mortVertical(Bytes {mort.data(), 80}, 34), 34);
}

// A 'vert' feature naming one lookup thousands of times, whose thousands of
// subtables share one long coverage table, then a second lookup that covers
// the glyph: searched reference by reference this took minutes a glyph.
TEST(TrueTypeTablesTest, RepeatedGsubReferencesAreReadOnce)
{
    constexpr uint16_t kRepeats = 3000;
    constexpr uint16_t kGlyph = 7;
    std::vector<uint8_t> gsub;
    put16(gsub, 1);
    put16(gsub, 0);
    put16(gsub, 0);   // script list
    put16(gsub, 10);  // feature list
    // The header takes 10 bytes, the feature list 8, the start of the feature 4, and its lookup
    // numbers 2 each: 10 + 8 + 4 + 6000 = 6022. The assertion below checks the bytes written
    // against this sum.
    const size_t lookupListAt = 10 + 8 + 4 + 2 * kRepeats;
    put16(gsub, static_cast<uint16_t>(lookupListAt));
    put16(gsub, 1);
    for (char c : {'v', 'e', 'r', 't'})
        gsub.push_back(static_cast<uint8_t>(c));
    put16(gsub, 8);  // the feature, from the feature list
    put16(gsub, 0);
    put16(gsub, kRepeats);
    // Writes 2999 references to lookup 0; the last one, written after the loop, names lookup 1.
    // The search has to get past all the repeats to reach it.
    for (uint16_t i = 0; i + 1 < kRepeats; ++i)
        put16(gsub, 0);
    put16(gsub, 1);
    ASSERT_EQ(gsub.size(), lookupListAt);
    put16(gsub, 2);
    put16(gsub, 6);  // lookup 0
    // Counted from the lookup list: 6 for its count and two offsets, 6 + 6000 for lookup 0, 6 for
    // its subtable, and 4 + 6000 for the coverage, 12022 in all. Offsets here have 16 bits, so a
    // larger repeat count must keep this sum below 65536.
    const uint16_t secondLookup = static_cast<uint16_t>(6 + 6 + 2 * kRepeats + 6 + 4 + 2 * kRepeats);
    put16(gsub, secondLookup);
    // Lookup 0: every subtable is the same one, covering other glyphs.
    put16(gsub, 1);
    put16(gsub, 0);
    put16(gsub, kRepeats);
    for (uint16_t i = 0; i < kRepeats; ++i)
        put16(gsub, static_cast<uint16_t>(6 + 2 * kRepeats));
    // The shared subtable adds 500 to each glyph its coverage lists, and the coverage starts 6
    // bytes into it.
    put16(gsub, 1);
    put16(gsub, 6);
    put16(gsub, 500);
    put16(gsub, 1);
    put16(gsub, kRepeats);
    for (uint16_t i = 0; i < kRepeats; ++i)
        put16(gsub, static_cast<uint16_t>(1000 + i));
    ASSERT_EQ(gsub.size(), lookupListAt + secondLookup);
    // Lookup 1: one subtable covering the glyph, adding 100.
    for (uint16_t v : std::initializer_list<uint16_t> {1, 0, 1, 8, 1, 6, 100, 1, 1, kGlyph})
        put16(gsub, v);
    const Bytes table {gsub.data(), static_cast<uint32_t>(gsub.size())};
    // Lookup 0 covers glyphs 1000 to 3999, so glyph 7 is found only in lookup 1 and becomes 107.
    EXPECT_EQ(TrueTypeTables::gsubVertical(table, kGlyph), kGlyph + 100);
    // Reading a repeated subtable once must not mean skipping it: glyph 1000 still gets its 500.
    EXPECT_EQ(TrueTypeTables::gsubVertical(table, 1000), 1500);
    EXPECT_EQ(TrueTypeTables::gsubVertical(table, 6), 6);
}

TEST(TrueTypeTablesTest, DamagedCmapSubtablesAnswerGlyphZero)
{
    // cmap header with one (3, 1) record pointing at a format 4 subtable.
    std::vector<uint8_t> cmap;
    // The last two values form the 32-bit offset 12, right behind the header and its one record.
    for (uint16_t v : {0, 1, 3, 1, 0, 12})
        put16(cmap, v);
    for (uint16_t v : {4, 32, 0, 0xFFFE /* segCountX2 far beyond the table */, 0, 0, 0})
        put16(cmap, v);
    const Bytes bytes {cmap.data(), static_cast<uint32_t>(cmap.size())};
    // Choosing goes by the record and reads the format; the false segment count matters only in
    // the lookup.
    const auto choice = TrueTypeTables::selectCmapSubtable(bytes, kUnicode);
    ASSERT_TRUE(choice.chosen);
    EXPECT_EQ(choice.format, 4);
    EXPECT_EQ(TrueTypeTables::lookupCmap(bytes, choice.offset, 0x41), 0);
    // Adding 16 to this offset wraps to 0 in 32 bits, so a bounds check on the plain sum would
    // read from the start of the table.
    EXPECT_EQ(TrueTypeTables::lookupCmap(bytes, 0xFFFFFFF0u, 0x41), 0);
    // A record whose offset leaves the table.
    cmap[10] = 0x7F;
    // The changed byte makes the record's offset 0x7F0C, and the table is cut to 12 bytes, so only
    // the header and the record are left.
    const auto far = TrueTypeTables::selectCmapSubtable(Bytes {cmap.data(), 12}, kUnicode);
    EXPECT_EQ(TrueTypeTables::lookupCmap(Bytes {cmap.data(), 12}, far.offset, 0x41), 0);
}

TEST(TrueTypeTablesTest, OnlyEncodingTenChosenAndNotRead)
{
    std::vector<uint8_t> cmap;
    // Two records, (1, 0) and (3, 10), both point to byte 20 = 4 + 2 * 8, where a format 12
    // subtable starts.
    for (uint16_t v : {0, 2, 1, 0, 0, 20, 3, 10, 0, 20})
        put16(cmap, v);
    for (uint16_t v : {12, 0, 0, 0, 0, 0})
        put16(cmap, v);
    const Bytes bytes {cmap.data(), static_cast<uint32_t>(cmap.size())};
    const auto choice = TrueTypeTables::selectCmapSubtable(bytes, kUnicode);
    ASSERT_TRUE(choice.chosen);
    // The record of encoding 10 wins over the one of platform 1. The lookup then answers 0 for its
    // format and does not go back to the other record.
    EXPECT_EQ(choice.encoding, 10);
    EXPECT_EQ(TrueTypeTables::lookupCmap(bytes, choice.offset, 0x41), 0);
}

// The pool: sharing, use counts and the save and restore rules.
class TrueTypePoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_id = kv::test::dejaVuId();
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // valid font ID.
        ASSERT_NE(m_id, 0);
    }
    std::string path(const char* name) const { return (m_root.path() / name).string(); }

    kv::test::TempStateRoot m_root;
    int32_t m_id = 0;
};

TEST_F(TrueTypePoolTest, TwoFilesShareOneSource)
{
    HostTTFilePool pool;
    std::unique_ptr<GTTFontFile> first(pool.openSource(m_id));
    std::unique_ptr<GTTFontFile> second(pool.openSource(m_id));
    ASSERT_EQ(first->source(), second->source());
    // Three uses: one for the pool and one for each file.
    EXPECT_EQ(first->source()->useCount(), 3);
    first.reset();
    second.reset();
    EXPECT_TRUE(pool.contains(static_cast<uint32_t>(m_id)));
    // With both files gone only the pool's use is left, so releasing it drops the source from the
    // pool.
    EXPECT_EQ(pool.release(static_cast<uint32_t>(m_id)), 1);
    EXPECT_FALSE(pool.contains(static_cast<uint32_t>(m_id)));
}

TEST_F(TrueTypePoolTest, ClearReleasesSourcesOnlyThePoolHeld)
{
    HostTTFilePool pool;
    std::unique_ptr<GTTFontFile> held(pool.openSource(m_id));
    const int32_t other = kv::test::generatedFontId("symbol.ttf");
    // The file is deleted at once, which leaves this source with the pool's use only, while the
    // first one is also held by a file.
    delete pool.openSource(other);
    EXPECT_EQ(pool.count(), 2u);
    pool.clear();
    EXPECT_EQ(pool.count(), 0u);
    // The held source lost the pool's use and goes with its last file.
    EXPECT_EQ(held->source()->useCount(), 1);
    // A source outside the pool still answers lookups; 36 is the glyph of 'A' in DejaVu Sans.
    EXPECT_EQ(held->glyphIndex(m_id, 0, 'A', kUnicode), 36);
}

TEST_F(TrueTypePoolTest, SaveWritesOnlyTheJobsSourcesOnce)
{
    HostTTFilePool pool;
    std::unique_ptr<GTTFontFile> file(pool.openSource(m_id));
    {
        // The inner block closes the file, so its size on disk is final when it is checked.
        RWFile out(path("none").c_str(), "wb");
        ASSERT_EQ(pool.saveTo(out, 7), 1);
    }
    // The source is in the pool but not marked for job 7, so none of it is written.
    EXPECT_EQ(std::filesystem::file_size(path("none")), 4u);
    file->markForSave(7);
    {
        RWFile out(path("one").c_str(), "wb");
        ASSERT_EQ(pool.saveTo(out, 7), 1);
    }
    EXPECT_GT(std::filesystem::file_size(path("one")), 4u);
    // Saving takes the job's mark away, so one mark leads to one write.
    EXPECT_FALSE(file->source()->hasUser(7));
}

TEST_F(TrueTypePoolTest, RestoreKeepsReplacesOrMergesByVersion)
{
    HostTTFilePool pool;
    std::unique_ptr<GTTFontFile> file(pool.openSource(m_id));
    const uint32_t key = static_cast<uint32_t>(m_id);
    (void)file->glyphIndex(m_id, 0, 'A', kUnicode);  // caches 'OS/2' and 'cmap'
    file->markForSave(1);
    {
        RWFile out(path("newer").c_str(), "wb");
        ASSERT_EQ(pool.saveTo(out, 1), 1);
    }
    // The glyph lookup above cached tables, which raised the version above 0. The cases below need
    // a stored copy newer than a source that was just opened.
    const uint32_t savedVersion = file->source()->version();
    ASSERT_GT(savedVersion, 0u);

    // Equal version: the pooled source stays.
    GTTFontSource* pooled = file->source();
    ASSERT_EQ(pool.loadFromPath(RWWString(u""), 0), 0);
    {
        RWFile in(path("newer").c_str(), "rb");
        ASSERT_EQ(pool.restoreFrom(in), 1);
    }
    // find adds a use, which releaseSource gives back below.
    GTTFontSource* found = pool.find(key, 0);
    EXPECT_EQ(found, pooled);
    (void)pool.releaseSource(found);

    // A newer stored copy meets a source in use (pool and file): merged.
    HostTTFilePool fresh;
    std::unique_ptr<GTTFontFile> young(fresh.openSource(m_id));
    GTTFontSource* inUse = young->source();
    // The merge is tried only if the pooled source is older than the stored one, so this is made
    // sure of first.
    ASSERT_LT(inUse->version(), savedVersion);
    {
        RWFile in(path("newer").c_str(), "rb");
        ASSERT_EQ(fresh.restoreFrom(in), 1);
    }
    found = fresh.find(key, 0);
    // The file still points to this object, so the merge has to fill it in place and not put
    // another in the pool.
    EXPECT_EQ(found, inUse);
    EXPECT_EQ(inUse->version(), savedVersion);
    // No glyph was looked up through this source, so a cached 'cmap' can only have come from the
    // stored copy.
    EXPECT_TRUE(inUse->tableCache()->isCached(GTTFontSource::eTable_cmap));
    (void)fresh.releaseSource(found);

    // A newer stored copy meets a source only the pool holds: replaced, and
    // the restoring job owns it.
    HostTTFilePool third;
    // Leaves the source with the pool's use alone, the condition for replacing it and not merging.
    delete third.openSource(m_id);
    std::u16string wide;
    // Widens the path one byte at a time, which is right for ASCII paths only.
    for (char c : path("newer"))
        wide.push_back(static_cast<char16_t>(c));
    ASSERT_EQ(third.loadFromPath(RWWString(wide), 9), 1);
    found = third.find(key, savedVersion);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->ownerCount(), 1u);
    // The pool's use and the one find just added. The latter is given back first, so that the
    // job's release finds the pool as the only user.
    EXPECT_EQ(found->useCount(), 2);
    (void)third.releaseSource(found);
    // The job's release takes it out: no other owner, only the pool's use.
    third.releaseForContext(9);
    EXPECT_FALSE(third.contains(key));
}

TEST_F(TrueTypePoolTest, PurgeKeepsEverySource)
{
    HostTTFilePool pool;
    delete pool.openSource(m_id);
    // Unlike clear, purge leaves a source in place even when the pool is its only user.
    pool.purge();
    EXPECT_TRUE(pool.contains(static_cast<uint32_t>(m_id)));
}

}  // namespace
