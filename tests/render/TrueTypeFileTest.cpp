/*
 * Checks how TrueType data is found and read, from raw table directories up to whole fonts. The
 * first tests hand byte images built in memory straight to the lookup functions, then damage
 * single fields. The fixture tests go a longer way: an image's address is put in a consumer
 * record, the record is hung on a font object, and the key table turns that object into the
 * integer id the font source takes. The image must therefore stay in place while its id is used.
 * The last tests do the same with fonts opened by the simulated engine.
 */
#include "engine/fonts/GTTFontFile.h"
#include "engine/raster/GByteBlock.h"
#include "platform/bytes/BigEndian.h"
#include "platform/gdi/EngineObjects.h"
#include "render/GTTFilePoolNT.h"
#include "render/winnt/GFontConsumerRecord.h"
#include "render/winnt/GFontKeyTableNT.h"
#include "render/winnt/GTTFontFileNT.h"
#include "render/winnt/ttflplnt.h"
#include "tests/render/TrueTypeImages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kv::test::truetype;
using kv::platform::AppendBigEndian16;
using TrueTypeImage::TTFindTable;
using TrueTypeImage::TTFontOffset;

TEST(TrueTypeImageTest, FindsTablesInsideTheImageOnly)
{
    std::vector<uint8_t> image;
    // The directory takes 12 + 3 * 16 = 60 bytes, so 'head' lies at 60 to 114, the first 'name' at
    // 114 to 117 and the second at 117 to 121, the end of the image.
    appendFont(
        image, {{tagOf("head"), std::vector<uint8_t>(54)}, {tagOf("name"), {1, 2, 3}}, {tagOf("name"), {4, 5, 6, 7}}});
    const auto size = static_cast<uint32_t>(image.size());
    uint32_t offset = 99;
    EXPECT_EQ(TTFindTable(image.data(), size, 0, tagOf("head"), offset), 54);
    EXPECT_EQ(offset, 12u + 3 * 16);
    EXPECT_EQ(TTFindTable(image.data(), size, 0, tagOf("name"), offset), 4) << "the last of two entries wins";
    EXPECT_EQ(image[offset], 4);
    // A miss also sets the offset back to 0, so the place found by the call before is not left in
    // it.
    EXPECT_EQ(TTFindTable(image.data(), size, 0, tagOf("glyf"), offset), -1);
    EXPECT_EQ(offset, 0u);

    // The header needs 12 bytes and the whole directory 60, so sizes of 11 and 44 both cut it
    // short.
    const struct {
        const char* fault;
        uint32_t imageSize;
        uint32_t fontStart;
    } damaged[] = {
        {"the directory header leaves the image", 11, 0},
        {"the entries leave the image", 12 + 16 * 2, 0},
        {"the font starts past the image", size, size},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.fault);
        EXPECT_EQ(TTFindTable(image.data(), d.imageSize, d.fontStart, tagOf("head"), offset), -1);
    }
    // A table whose bytes leave the image is not there.
    EXPECT_EQ(TTFindTable(image.data(), size - 1, 0, tagOf("name"), offset), -1);
}

TEST(TrueTypeImageTest, FindsACollectionMemberByItsFullName)
{
    // The member offsets stand at bytes 12 and 16, so the first font starts at 20. Its directory
    // takes 28 bytes and its naming table 6 + 12 + 24 = 42, which puts the second font at 90.
    const std::vector<uint8_t> image = collectionOf({u"Kestrel Sans", u"Kestrel Sans Mono"});
    const auto size = static_cast<uint32_t>(image.size());
    uint32_t offset = 0;
    EXPECT_EQ(TTFontOffset(image.data(), size, u"Kestrel Sans Mono", offset), 1);
    EXPECT_EQ(offset, kv::platform::ReadBigEndian32(image.data() + 16));
    EXPECT_EQ(TTFontOffset(image.data(), size, u"@Kestrel Sans", offset), 1) << "a vertical face's at sign is skipped";
    EXPECT_EQ(offset, kv::platform::ReadBigEndian32(image.data() + 12));
    EXPECT_EQ(TTFontOffset(image.data(), size, u"Kestrel", offset), 0) << "a prefix is not the name";
    EXPECT_EQ(offset, 0u);

    // A single font leaves no member to choose, so the call succeeds although the names differ.
    // Offset 0 is also what a failed search gives, so the return value has to be tested, not the
    // offset.
    std::vector<uint8_t> plain;
    appendFont(plain, {{tagOf("name"), nameTableOf(u"Other")}});
    EXPECT_EQ(TTFontOffset(plain.data(), static_cast<uint32_t>(plain.size()), u"Kestrel", offset), 1);
    EXPECT_EQ(offset, 0u);
}

TEST(TrueTypeImageTest, RefusesDamagedCollectionsAndNamingTables)
{
    const std::vector<uint8_t> good = collectionOf({u"Kestrel Sans", u"Kestrel Sans Mono"});
    const uint32_t second = kv::platform::ReadBigEndian32(good.data() + 16);
    // The second member's naming table starts after its one directory entry.
    const uint32_t name = second + 12 + 16;
    // The second naming table is 52 bytes long: 6 of header, 12 of record and 34 of string. A
    // string offset of 0x10 = 16 falls short of the records' end at 18, and a name placed 0x40 =
    // 64 into the strings would start at 18 + 64 = 82.
    const struct {
        const char* fault;
        size_t at;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a member count past the image", 8, {0x00, 0x01, 0x00, 0x00}},
        {"a member offset past the image", 16, {0x7F, 0xFF, 0xFF, 0xFF}},
        {"a naming format other than 0", name, {0x00, 0x01}},
        {"no naming records", name + 2, {0x00, 0x00}},
        {"a string offset inside the records", name + 4, {0x00, 0x10}},
        {"a string offset past the table", name + 4, {0x40, 0x00}},
        {"a name string past the table", name + 6 + 10, {0x00, 0x40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        std::vector<uint8_t> image = good;
        std::memcpy(image.data() + c.at, c.bytes.data(), c.bytes.size());
        // Starting from 1 shows that the 0 expected below was written by the call.
        uint32_t offset = 1;
        EXPECT_EQ(TTFontOffset(image.data(), static_cast<uint32_t>(image.size()), u"Kestrel Sans Mono", offset), 0);
        EXPECT_EQ(offset, 0u);
    }
}

// The expected values fit (a * b + c - 1) / c, cut toward zero: 1 * 100 / 3 becomes 102 / 3 = 34.
// For -102 with equal scales it is -206849 / 2048, cut to -101. A divisor of 0 yields 0.
TEST(TrueTypeFileTest, ScalesUpByTheFormula)
{
    const struct {
        int32_t a, b, c, expected;
    } cases[] = {
        {-102, 2048, 2048, -101}, {102, 2048, 2048, 102}, {1, 100, 3, 34}, {5, 5, 0, 0},
        {0x10001, 2, 1, 2},  // a is taken as 16 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c);
        EXPECT_EQ(GTTFontFileNT::scaleUp(c.a, c.b, c.c), c.expected);
    }
}

// A font object of the driver's key table whose consumer record maps the
// image, as the text output leaves it.
class MappedFontTest : public ::testing::Test {
protected:
    // The key table is reached through static calls and outlives the fixture, whose font and
    // record are destroyed after each test.
    void TearDown() override { GFontKeyTableNT::clear(); }
    // Stores the address of the image's bytes, so the vector passed in must outlive the use of the
    // id and must not be resized meanwhile.
    int32_t map(const std::vector<uint8_t>& image, uint32_t fontOffset = 0)
    {
        record.image = image.data();
        record.imageSize = static_cast<uint32_t>(image.size());
        record.fontOffset = fontOffset;
        font.pvConsumer = &record;
        return static_cast<int32_t>(GFontKeyTableNT::keyOf(&font));
    }

    FONTOBJ font {};
    GFontConsumerRecord record;
    GTTFontFileNT source {1};
};

std::vector<uint8_t> glyphFont()
{
    std::vector<uint8_t> head(54, 0);  // short offsets
    std::vector<uint8_t> loca;
    // Short offsets are stored halved, and n glyphs need n + 1 entries: glyph 1 runs from 0 * 2 =
    // 0 to 3 * 2 = 6.
    for (uint16_t half : {0, 0, 3, 3})  // glyph 0 empty, glyph 1 six bytes, glyph 2 empty
        AppendBigEndian16(loca, half);
    std::vector<uint8_t> image;
    appendFont(image, {{tagOf("head"), head}, {tagOf("loca"), loca}, {tagOf("glyf"), {1, 2, 3, 4, 5, 6}}});
    return image;
}

TEST_F(MappedFontTest, GlyphDataPointsIntoTheImage)
{
    const std::vector<uint8_t> image = glyphFont();
    const int32_t id = map(image);
    GByteBlock* block = nullptr;
    EXPECT_EQ(source.glyphData(id, 0, 0, block), 0u) << "equal offsets give an empty glyph";
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->size(), 0u);
    delete block;
    // This read has to come before the record loses its image below, as it is what puts glyph 1 in
    // the cache. The caller deletes the block it gets.
    ASSERT_EQ(source.glyphData(id, 1, 1, block), 6u);
    uint32_t glyf = 0;
    ASSERT_EQ(TTFindTable(image.data(), static_cast<uint32_t>(image.size()), 0, tagOf("glyf"), glyf), 6);
    EXPECT_EQ(block->data(), image.data() + glyf) << "the glyph is read in place";
    delete block;
    // The cached copy answers without the image.
    record.image = nullptr;
    ASSERT_EQ(source.glyphData(id, 0, 1, block), 6u);
    EXPECT_EQ(block->data()[5], 6);
    delete block;
}

TEST_F(MappedFontTest, DamagedLocationsGiveNoGlyph)
{
    std::vector<uint8_t> image = glyphFont();
    uint32_t loca = 0;
    ASSERT_EQ(TTFindTable(image.data(), static_cast<uint32_t>(image.size()), 0, tagOf("loca"), loca), 8);
    // The entry that ends glyph 1 changes from 3 to 0x4003 = 16387, which doubled is byte 32774 of
    // a 'glyf' table of 6 bytes.
    image[loca + 4] = 0x40;  // glyph 1 would end far past 'glyf'
    const int32_t id = map(image);
    GByteBlock* block = nullptr;
    EXPECT_EQ(source.glyphData(id, 0, 1, block), 0u);
    delete block;
    // Glyph 9 would need entries 9 and 10, but the 8 bytes of 'loca' hold four.
    EXPECT_EQ(source.glyphData(id, 0, 9, block), 0u) << "a glyph past 'loca'";
    delete block;
}

TEST_F(MappedFontTest, TableAccessStaysInsideTheTable)
{
    const std::vector<uint8_t> image = glyphFont();
    const int32_t id = map(image);
    uint8_t buffer[8] {};
    EXPECT_EQ(source.fontData(id, 0, 0, nullptr, 0), 0) << "tag 0 with no buffer and count copies nothing";
    EXPECT_EQ(source.fontData(id, tagOf("glyf"), 0, nullptr, 0), 6);
    // The count is cut to what the table has left, 6 - 4 = 2 bytes. A null buffer with count 0, as
    // above, asks for the length instead.
    EXPECT_EQ(source.fontData(id, tagOf("glyf"), 4, buffer, 8), 2);
    EXPECT_EQ(buffer[1], 6);
    EXPECT_EQ(source.fontData(id, tagOf("maxp"), 0, buffer, 4), -1);
    // Unlike fontData, this call is all or nothing: the 2 bytes left do not satisfy a request for
    // 4.
    EXPECT_EQ(source.readTableBytes(id, tagOf("glyf"), 4, buffer, 4), 0u) << "fewer bytes than asked is a failure";
    EXPECT_EQ(source.readTableBytes(id, tagOf("glyf"), 2, buffer, 4), 4u);
    EXPECT_EQ(source.tableLength(id, tagOf("head")), 54u);
    EXPECT_EQ(source.tableLength(id, tagOf("maxp")), 0u);
    GByteBlock* whole = nullptr;
    EXPECT_EQ(source.readWholeTable(id, tagOf("glyf"), whole, 6), 6u);
    ASSERT_NE(whole, nullptr);
    // The block borrows the mapped image's bytes, so it must not be used after the image is gone.
    EXPECT_EQ(whole->owned(), 0) << "tables are not copied";
    delete whole;
    EXPECT_EQ(source.tableLength(id + 64, tagOf("head")), 0u) << "a key that names no font";
}

// Device coordinates count sixteenths with y down, while the result is 16.16 fixed point with y
// up. The corner (160, 160) thus becomes (10, -10). Closing the figure adds no point, so three
// follow the start.
TEST_F(MappedFontTest, OutlineOfOneClosedFigureOfLines)
{
    kv::gdi::Path path;
    // A square of 10 font units (16 device sixteenths per unit with no transform).
    ASSERT_TRUE(PATHOBJ_bMoveTo(&path, {0, 0}));
    POINTFIX corners[] = {{160, 0}, {160, 160}, {0, 160}};
    ASSERT_TRUE(PATHOBJ_bPolyLineTo(&path, corners, 3));
    ASSERT_TRUE(PATHOBJ_bCloseFigure(&path));
    std::vector<uint8_t> out;
    ASSERT_TRUE(GTTFontFileNT::outlinePolygons(&font, &path, out));
    std::vector<int32_t> expected = {16 + 4 + 3 * 8, 0, 0, 0};  // size, type, start point
    // The shift is done on an unsigned value because shifting a negative signed one left is
    // undefined before C++20. For -10 the bits are 0xFFF60000.
    const auto fixed = [](int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) << 16); };
    std::vector<uint8_t> bytes(expected.size() * 4);
    std::memcpy(bytes.data(), expected.data(), bytes.size());
    const uint16_t record[2] = {1, 3};
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(record), reinterpret_cast<const uint8_t*>(record) + 4);
    for (const auto& [x, y] : {std::pair {10, 0}, {10, -10}, {0, -10}}) {
        const int32_t point[2] = {fixed(x), fixed(y)};
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(point), reinterpret_cast<const uint8_t*>(point) + 8);
    }
    EXPECT_EQ(out, bytes);
}

// The pool over font objects of the simulated engine, their images mapped.
class DriverTrueTypePoolTest : public MappedFontTest {
protected:
    // Each engine font needs a record of its own when several are mapped at once, since a record
    // holds one image address.
    int32_t mapFont(kv::gdi::Font& engineFont, GFontConsumerRecord& fontRecord)
    {
        fontRecord.image = engineFont.file.data();
        fontRecord.imageSize = static_cast<uint32_t>(engineFont.file.size());
        engineFont.pvConsumer = &fontRecord;
        return static_cast<int32_t>(GFontKeyTableNT::keyOf(&engineFont));
    }
};

TEST_F(DriverTrueTypePoolTest, OneSourcePerFaceAndTheImageReadInPlace)
{
    std::string problem;
    auto small = kv::gdi::openFont("DejaVuSans.ttf", 40, 600, &problem);
    auto large = kv::gdi::openFont("DejaVuSans.ttf", 90, 600, &problem);
    auto bold = kv::gdi::openFont("DejaVuSans-Bold.ttf", 40, 600, &problem);
    ASSERT_TRUE(small && large && bold) << problem;
    GFontConsumerRecord records[3];
    const int32_t ids[3] = {mapFont(*small, records[0]), mapFont(*large, records[1]), mapFont(*bold, records[2])};
    // Declared before the files, so that they are destroyed first, while the pool still exists.
    GTTFilePoolNT pool;
    std::unique_ptr<GTTFontFile> files[3];
    for (int i = 0; i < 3; ++i) {
        files[i].reset(pool.openSource(ids[i]));
        ASSERT_NE(files[i], nullptr) << i;
    }
    // The two fonts were opened separately and have different records and ids, so the sharing does
    // not depend on the id.
    EXPECT_EQ(files[0]->source(), files[1]->source()) << "one face at two sizes shares its source";
    EXPECT_NE(files[0]->source(), files[2]->source());
    EXPECT_EQ(pool.openSource(ids[0] + 4096), nullptr) << "a key that names no font";
    EXPECT_EQ(files[0]->tableLength(ids[0], GTTFontSource::eTable_head), 54u);
    uint16_t glyphs = 0;
    EXPECT_EQ(files[0]->numGlyphs(ids[0], glyphs), 1);
    EXPECT_GT(glyphs, 1000);
    uint32_t offset = 1;
    EXPECT_EQ(TTFontOffset(small->file.data(), records[0].imageSize, u"DejaVu Sans", offset), 1);
    EXPECT_EQ(offset, 0u);
}

TEST_F(DriverTrueTypePoolTest, OutlinesComeBackInFontUnits)
{
    std::string problem;
    auto engineFont = kv::gdi::openFont("DejaVuSans.ttf", 2048, 600, &problem);  // one pixel per font unit
    ASSERT_TRUE(engineFont) << problem;
    const int32_t id = mapFont(*engineFont, record);
    const HGLYPH glyph = engineFont->glyphIndex(u'L');
    GFontInfo info;
    info.emSize = 2048;
    // The first call gives a size that bounds what the second one writes, so the two must be given
    // the same glyph and info.
    const int32_t size = source.platformGlyphOutline(id, glyph, 0, 0, info);
    ASSERT_GT(size, 10);
    GByteBlock* outline = nullptr;
    const int32_t written = source.platformGlyphMetrics(id, 1, glyph, u'L', outline, 0, 0, info);
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(written, static_cast<int32_t>(outline->size()));
    EXPECT_LE(written, size);
    // The outline begins with five 16-bit values in host byte order. Copying them out avoids
    // reading the block through a pointer that may be misaligned.
    int16_t header[5] {};
    std::memcpy(header, outline->data(), sizeof header);
    EXPECT_EQ(header[0], 2048);
    // 'L' of DejaVu Sans sits on the baseline, its stem left of its foot's end.
    EXPECT_LT(header[1], header[2]);
    EXPECT_GT(header[3], 1000) << "the top of the L, y up";
    EXPECT_EQ(header[4], 0);
    delete outline;
    GByteBlock* cached = nullptr;
    // This succeeds because platformGlyphMetrics has already been called for the same glyph on
    // this source.
    EXPECT_EQ(source.cachedGlyphMetrics(static_cast<uint16_t>(glyph), cached), 1);
    delete cached;
}

}  // namespace
