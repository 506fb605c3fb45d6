// Soft font download of the PCL XL generator: font headers, glyphs and their
// bookkeeping, checked byte for byte against golden bytes built from the
// font files' own tables by an independent reader.
#include "engine/attributes/GValueAttribute.h"
#include "engine/fonts/GBitmapFont.h"
#include "engine/fonts/GElementBlock.h"
#include "engine/fonts/GFontContextHooks.h"
#include "engine/fonts/GFontRequest.h"
#include "engine/fonts/GScaledFont.h"
#include "engine/fonts/GTTFilePool.h"
#include "engine/fonts/GTTFont.h"
#include "engine/fonts/GTextString.h"
#include "engine/host/HostOSFactory.h"
#include "engine/host/HostTTFilePool.h"
#include "engine/pdl/pclxl/GOceluneDownloadedFontRef.h"
#include "engine/raster/GByteBlock.h"
#include "tests/engine/fonts/TestFonts.h"
#include "tests/engine/pdl/pclxl/PclXlJobSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using kv::test::PclXlPrinter;
using kv::test::XLGolden;
using Bytes = std::vector<uint8_t>;

// --- An sfnt reader of its own, for the golden bytes ---

uint16_t fdlBig16(const Bytes& b, size_t at) { return static_cast<uint16_t>((b.at(at) << 8) | b.at(at + 1)); }
// Both reads go through at(), so a truncated font file ends in an exception instead of a read past
// the data.
uint32_t fdlBig32(const Bytes& b, size_t at) { return (uint32_t {fdlBig16(b, at)} << 16) | fdlBig16(b, at + 2); }

// Holds the whole font file and slices tables, outlines and metrics out of it. It shares no code
// with the engine's own font reader, so an error there cannot hide by appearing on both sides of a
// comparison.
struct FdlFontFile {
    Bytes data;
    std::map<std::string, std::pair<uint32_t, uint32_t>> tables;  // tag → offset, length

    explicit FdlFontFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(in), {});
        // The table count is at byte 4, and the 16-byte directory entries begin at byte 12 with
        // tag, checksum, offset and length. A file that could not be opened leaves the data empty,
        // and this read then throws.
        const uint16_t count = fdlBig16(data, 4);
        for (uint16_t i = 0; i < count; ++i) {
            const size_t entry = 12 + 16u * i;
            tables[std::string(data.begin() + static_cast<long>(entry), data.begin() + static_cast<long>(entry) + 4)] =
                {fdlBig32(data, entry + 8), fdlBig32(data, entry + 12)};
        }
    }
    bool has(const std::string& tag) const { return tables.count(tag) != 0; }
    // Returns a copy with the length from the directory, without padding. A tag the font lacks
    // makes at() throw, so ask has() first for the optional tables.
    Bytes table(const std::string& tag) const
    {
        const auto [offset, length] = tables.at(tag);
        return Bytes(data.begin() + offset, data.begin() + offset + length);
    }
    Bytes glyph(uint16_t index) const
    {
        const Bytes loca = table("loca");
        // Byte 50 of 'head' tells how 'loca' stores its offsets: 1 for 32-bit byte offsets,
        // otherwise 16-bit values in units of two bytes. With the short form glyph 3 starts at
        // twice the value at byte 6 and ends at twice the value at byte 8. Equal offsets give an
        // empty outline.
        const bool wide = fdlBig16(table("head"), 50) == 1;
        const uint32_t start = wide ? fdlBig32(loca, index * 4u) : fdlBig16(loca, index * 2u) * 2u;
        const uint32_t end = wide ? fdlBig32(loca, index * 4u + 4) : fdlBig16(loca, index * 2u + 2) * 2u;
        const Bytes glyf = table("glyf");
        return Bytes(glyf.begin() + start, glyf.begin() + end);
    }
    // Advance and side bearing from 'hmtx' ('vmtx' for the vertical ones).
    std::pair<uint16_t, int16_t> metrics(uint16_t index, bool vertical = false) const
    {
        // Only the first `full` glyphs have an advance of their own. Later ones repeat the last
        // advance, and their bearings follow the pairs as bare 16-bit values. With 3 pairs, glyph
        // 5 takes its advance from byte 8 and its bearing from byte (3 + 5) * 2 = 16.
        const uint16_t full = fdlBig16(table(vertical ? "vhea" : "hhea"), 34);
        const Bytes mtx = table(vertical ? "vmtx" : "hmtx");
        const uint16_t advance = fdlBig16(mtx, index < full ? index * 4u : full * 4u - 4);
        const auto bearing = static_cast<int16_t>(fdlBig16(mtx, index < full ? index * 4u + 2 : (full + index) * 2u));
        return {advance, bearing};
    }
};

std::string fdlPath(const char* name) { return std::string(KV_TEST_FONT_DIR) + "/" + name; }

// --- Golden PCL XL of font operators ---

void fdlBE16(Bytes& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
// Font data is high byte first, unlike the operator arguments around it, which XLGolden writes low
// byte first; hence these helpers beside le32.
void fdlBE32(Bytes& b, uint32_t v)
{
    fdlBE16(b, static_cast<uint16_t>(v >> 16));
    fdlBE16(b, static_cast<uint16_t>(v));
}

// Embedded data in the short form below 256 bytes, else the long form.
XLGolden& fdlData(XLGolden& g, const Bytes& bytes)
{
    // The short form has one byte for the length, so 255 bytes is its limit; 256 bytes already
    // need the long form with a 32-bit length.
    if (bytes.size() < 256)
        g.raw({0xFB, static_cast<uint8_t>(bytes.size())});
    else
        g.raw({0xFA}).le32(static_cast<uint32_t>(bytes.size()));
    g.bytes.insert(g.bytes.end(), bytes.begin(), bytes.end());
    return g;
}
XLGolden& fdlReadFontHeader(XLGolden& g, const Bytes& bytes)
{
    // The length goes out in 16 bits, so a piece may hold at most 65535 bytes. Callers with more
    // data must cut it first.
    g.u16(static_cast<uint16_t>(bytes.size())).attr(0xA7).op(0x50);
    return fdlData(g, bytes);
}
XLGolden& fdlBeginFontHeader(XLGolden& g, const std::string& name)
{
    return g.text(name).attr(0xA8).ub(0).attr(0xA9).op(0x4F);
}
// This writes just the opening operator. The caller adds its characters and then the closing
// op(0x54), so several characters can share one opening, as the generator does for one text.
XLGolden& fdlBeginChar(XLGolden& g, const std::string& name) { return g.text(name).attr(0xA8).op(0x52); }
XLGolden& fdlRemoveFont(XLGolden& g, const std::string& name) { return g.text(name).attr(0xA8).op(0x55); }
XLGolden& fdlReadChar(XLGolden& g, uint16_t code, const Bytes& data)
{
    // The data size stands twice in the stream, once as this attribute and once in the embedded
    // data's own length, and both must count the character header as well as the outline.
    g.u16(code).attr(0xA2).u32(static_cast<uint32_t>(data.size())).attr(0xA3).op(0x53);
    return fdlData(g, data);
}

Bytes fdlHex(const char* text)
{
    Bytes out;
    // Spaces are skipped singly and the digits taken in pairs. Testing p[1] as well keeps a lone
    // last digit from being read together with the terminator.
    for (const char* p = text; p[0] != 0 && p[1] != 0;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

// The galley segments are complete with their own header, so a test can pass them straight to
// fdlTrueTypeHeader, which wraps each in one ReadFontHeader.
const char* const kFdlGalleyOther = "47 43 00 00 00 06 00 00 FF FF 00 00";
const char* const kFdlGalleyShiftJis = "47 43 00 00 00 0C 00 00 FF FF 00 01 00 00 00 FF 00 A5";
const char* const kFdlGalleyUnicode =
    "47 43 00 00 00 18 00 00 FF FF 00 03 00 20 00 7D FF 65 20 3E 20 3E FF 65 FF 61 FF 9F FF 65";

// The class 0 TrueType header of `file`: descriptor, "GT" with the table
// directory and the tables, then `segments` and the null segment.
Bytes fdlTrueTypeHeader(const FdlFontFile& file, const std::string& name, uint16_t symbolSet, uint16_t slots,
    const std::vector<Bytes>& segments)
{
    XLGolden g;
    fdlBeginFontHeader(g, name);
    // The descriptor is eight bytes: the symbol set sits at byte 2 and the slot count at byte 6,
    // both high byte first.
    Bytes descriptor {0, 0};
    fdlBE16(descriptor, symbolSet);
    descriptor.push_back(1);
    descriptor.push_back(0);
    fdlBE16(descriptor, slots);
    fdlReadFontHeader(g, descriptor);

    const std::vector<std::string> dataOrder = {"cvt ", "fpgm", "head", "maxp", "prep"};
    std::vector<std::string> present;
    for (const auto& tag : dataOrder)
        if (file.has(tag)) present.push_back(tag);
    // The extra table is 'gdir', which has a directory entry but no data. The plain font has just
    // 'head' and 'maxp' of the listed tables, so it counts 3; the hinted font has all five and
    // counts 6.
    const uint32_t t = static_cast<uint32_t>(present.size()) + 1;
    uint32_t dataSize = 0;
    for (const auto& tag : present)
        dataSize += (file.table(tag).size() + 3) / 4 * 4;
    const uint32_t directory = 12 + 16 * t;
    Bytes gt {'G', 'T'};
    // The segment size covers directory and padded tables but not the six bytes of "GT" and the
    // size itself. For the plain font it is 12 + 3 * 16 + 56 + 32 = 148.
    fdlBE32(gt, directory + dataSize);
    fdlReadFontHeader(g, gt);
    uint16_t selector = 0;
    // Finds the largest power of two not above the table count, as the sfnt header needs it. For 6
    // tables the selector is 2, the search range 16 << 2 = 64 and the rest 96 - 64 = 32.
    while ((2u << selector) <= t)
        ++selector;
    Bytes head;
    fdlBE32(head, 0x00010000);
    fdlBE16(head, static_cast<uint16_t>(t));
    fdlBE16(head, static_cast<uint16_t>(16u << selector));
    fdlBE16(head, selector);
    fdlBE16(head, static_cast<uint16_t>(16 * t - (16u << selector)));
    fdlReadFontHeader(g, head);
    std::map<std::string, uint32_t> offsets;
    // Offsets count from the start of the sfnt header, not from the segment. With 3 directory
    // entries the first table is at 12 + 48 = 60, and the next follows its padded end.
    uint32_t offset = directory;
    for (const auto& tag : present) {
        offsets[tag] = offset;
        offset += static_cast<uint32_t>((file.table(tag).size() + 3) / 4 * 4);
    }
    // The directory must be in tag order, which puts 'gdir' between 'fpgm' and 'head' with offset
    // and length 0. Checksums are 0 throughout, and the lengths are the padded ones, matching the
    // data sent below.
    for (const std::string tag : {"cvt ", "fpgm", "gdir", "head", "maxp", "prep"}) {
        if (tag != "gdir" && !file.has(tag)) continue;
        Bytes entry(tag.begin(), tag.end());
        fdlBE32(entry, 0);
        fdlBE32(entry, tag == "gdir" ? 0 : offsets[tag]);
        fdlBE32(entry, tag == "gdir" ? 0 : static_cast<uint32_t>((file.table(tag).size() + 3) / 4 * 4));
        fdlReadFontHeader(g, entry);
    }
    for (const auto& tag : present) {
        Bytes table = file.table(tag);
        // The padding is zeros up to a multiple of four: a 'head' of 54 bytes goes out as 56. Each
        // table travels in its own ReadFontHeader.
        table.resize((table.size() + 3) / 4 * 4, 0);
        fdlReadFontHeader(g, table);
    }
    for (const Bytes& segment : segments)
        fdlReadFontHeader(g, segment);
    // The null segment has no data and must be last; after it op(0x51) closes the font header.
    fdlReadFontHeader(g, {0xFF, 0xFF, 0, 0, 0, 0});
    g.op(0x51);
    return g.bytes;
}

// The character data of a TrueType glyph: the class 1 (or, with `vertical`,
// class 2) header and the outline.
Bytes fdlGlyphData(const FdlFontFile& file, uint16_t glyph, bool vertical = false)
{
    const Bytes outline = file.glyph(glyph);
    const auto [advance, bearing] = file.metrics(glyph);
    Bytes data {1, static_cast<uint8_t>(vertical ? 2 : 1)};
    // The size counts from its own field onward and leaves out the two bytes before it. Size,
    // bearing, advance and glyph number make 8, and the top bearing of class 2 makes 10. An
    // outline of 26 bytes therefore gives 34 in class 1.
    fdlBE16(data, static_cast<uint16_t>(outline.size() + (vertical ? 10 : 8)));
    fdlBE16(data, static_cast<uint16_t>(bearing));
    fdlBE16(data, advance);
    // The top bearing sits between advance and glyph number. It is read from 'vmtx', so `vertical`
    // must not be asked of a font without vertical metrics: the table lookup would throw.
    if (vertical) fdlBE16(data, static_cast<uint16_t>(file.metrics(glyph, true).second));
    fdlBE16(data, glyph);
    data.insert(data.end(), outline.begin(), outline.end());
    return data;
}

GTextString fdlText(const std::vector<uint16_t>& codes, int32_t encoding)
{
    return GTextString(new GElementBlock(GElementBlock::eWidth_Word, static_cast<uint32_t>(codes.size()), codes.data()),
        static_cast<uint16_t>(codes.size()), 2, encoding);
}

GFontRequest fdlRequest(
    const std::string& path, int32_t characterSet = 16, uint16_t first = 32, uint16_t last = 126, int32_t vertical = 0)
{
    // The defaults give codes 32 to 126, which is 95 slots in the header. The face name ends up in
    // the printer's name for the font, so with "KVDL" the first font of a job is "1TTKVDL".
    GFontRequest r;
    r.fontId = kv::test::testFontId(path);
    r.info.emSize = 24;
    r.info.weight = 400;
    r.info.characterSet = characterSet;
    r.info.firstCharacter = first;
    r.info.lastCharacter = last;
    r.info.isVertical = vertical;
    r.info.xResolution = 600;
    r.info.yResolution = 600;
    r.info.faceName = "KVDL";
    r.rendition.requestedWeight = 400;
    return r;
}

// A TrueType font whose reads can be damaged: one table answering fewer
// bytes than its length, one table missing, or a glyph without metrics.
class FdlDamagedFont : public GTTFont {
public:
    explicit FdlDamagedFont(const GFontRequest& request) : GTTFont(request) { }

    uint32_t readTable(uint32_t index, int32_t cacheFlag, GByteBlock*& block) override
    {
        // The real read comes first, and its block is then swapped for a copy without the last two
        // bytes. The returned length agrees with the shorter block, so the damage shows just
        // against tableLength, which still gives the full length.
        const uint32_t length = GTTFont::readTable(index, cacheFlag, block);
        if (index != shortTable || block == nullptr || length < 2) return length;
        auto* bytes = new uint8_t[length - 2];
        std::copy(block->data(), block->data() + length - 2, bytes);
        // The caller sees one block through the reference, so the full one has to be deleted here
        // before the pointer is replaced.
        delete block;
        block = new GByteBlock(bytes, length - 2, 1);
        return length - 2;
    }
    // A length of 0 is how this font says that a table does not exist.
    uint32_t tableLength(uint32_t index) override { return index == missingTable ? 0 : GTTFont::tableLength(index); }
    int32_t horizontalMetrics(uint16_t glyph, uint16_t& advance, int16_t& sideBearing) override
    {
        // Answers 0 without touching advance or side bearing, so a caller that ignored the result
        // would use whatever those held before.
        if (glyph == glyphWithoutMetrics) return 0;
        return GTTFont::horizontalMetrics(glyph, advance, sideBearing);
    }

    // A damage is off while its field holds 0xFFFF. A test switches it on by storing a table index
    // or glyph number before the font is downloaded.
    uint32_t shortTable = 0xFFFF;
    uint32_t missingTable = 0xFFFF;
    uint32_t glyphWithoutMetrics = 0xFFFF;
};

// A bitmap font whose glyphs are 8 rows of 4 bytes: row r holds the code
// and r; code 0x5A has no glyph.
class FdlBitmapFont : public GBitmapFont {
public:
    explicit FdlBitmapFont(const GFontRequest& request) : GBitmapFont(request) { }

    uint32_t glyphBitmap(uint16_t code, int32_t, GGlyphCell& cell, GByteBlock*& image) override
    {
        image = nullptr;
        // Left -1, top 7, width 32 and height 8 reappear in the character header of the bitmap
        // test; the final 6 does not. The cell is filled in before the check for 0x5A, so a glyph
        // that is not there still has a cell, but a null image and a size of 0.
        cell = GGlyphCell {-1, 7, 32, 8, 6};
        if (code == 0x5A) return 0;
        // The parentheses set all 32 bytes to zero. The loop writes the first two bytes of a row,
        // and the expected data relies on the other two being 0.
        auto* bytes = new uint8_t[32]();
        for (uint8_t r = 0; r < 8; ++r) {
            bytes[r * 4] = static_cast<uint8_t>(code);
            bytes[r * 4 + 1] = r;
        }
        image = new GByteBlock(bytes, 32, 1);
        return 32;
    }
};

// Gives each test a fresh host factory and font file pool and keeps the fonts it makes. Printers
// are locals of the test bodies, so they are gone before TearDown takes the fonts and the pool
// away.
class PclXlFontDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory is installed before the pool, and TearDown undoes these steps in the
        // opposite order.
        m_factory = new kv::host::HostOSFactory;
        ASSERT_TRUE(GOSFactory::install(m_factory));
        ASSERT_TRUE(InstallTTFilePool(new kv::host::HostTTFilePool));
    }
    void TearDown() override
    {
        // The fonts go first, while the file pool and the host factory they were made under still
        // exist.
        m_fonts.clear();
        DestroyTTFilePool();
        delete m_factory;
    }

    template <class Font = GTTFont>
    Font& font(const GFontRequest& request)
    {
        // The fixture owns the font and the reference stays good until TearDown, even when the
        // printer that downloaded it is gone. A loop that calls this again gets a new font with no
        // earlier download attached.
        auto* made = new Font(request);
        m_fonts.emplace_back(made);
        return *made;
    }

    // The bytes a page of a one-page job holds after its opening (BeginPage
    // and SetClipMode); `removed` are the fonts the session's end removes.
    static Bytes pageBytes(
        PclXlPrinter& printer, const std::function<void(GOcelune&)>& draw, const std::vector<std::string>& removed)
    {
        // Starting and ending must answer -1 for the job to go on. Any other answer, like a body
        // whose opening or ending differs from the expected one, gives empty bytes.
        if (printer.startDocument() != -1 || printer.startPage() != -1) return {};
        draw(*printer.generator);
        if (printer.endPage() != -1 || printer.endDocument() != -1) return {};
        const Bytes body = printer.body();
        const Bytes head = XLGolden().session().plainPage().bytes;
        XLGolden tail;
        tail.endPage();
        // The names must be in the order in which the session's end removes them, and must leave
        // out fonts already removed during the page; otherwise the tail does not match.
        for (const auto& name : removed)
            fdlRemoveFont(tail, name);
        tail.endSession();
        // The size is checked first because std::equal reads as many bytes from the body as the
        // head and tail hold. The tail is compared backwards from the end, so the length of the
        // page in between does not matter.
        if (body.size() < head.size() + tail.bytes.size() || !std::equal(head.begin(), head.end(), body.begin()) ||
            !std::equal(tail.bytes.rbegin(), tail.bytes.rend(), body.rbegin()))
            return {};
        return Bytes(body.begin() + static_cast<long>(head.size()), body.end() - static_cast<long>(tail.bytes.size()));
    }

    std::vector<std::unique_ptr<GFont>> m_fonts;

private:
    kv::host::HostOSFactory* m_factory = nullptr;
};

TEST_F(PclXlFontDownloadTest, ATrueTypeFontGoesOutAsHeaderAndMissingGlyph)
{
    const FdlFontFile file(fdlPath("dl-plain.ttf"));
    GTTFont& tt = font(fdlRequest(fdlPath("dl-plain.ttf")));
    PclXlPrinter printer;
    GOceluneDownloadedFontRef* handle = nullptr;
    const Bytes page = pageBytes(printer,
        [&](GOcelune& generator) {
            // The second argument picks the symbol set of the header, 2 here giving 2, and the
            // third is the encoding of the texts to come.
            EXPECT_EQ(generator.downloadFont(tt, 2, 16, handle), 0);
            ASSERT_NE(handle, nullptr);
            EXPECT_EQ(tt.downloadedFont(), handle);
            EXPECT_EQ(handle->kind(), 3);
            EXPECT_EQ(handle->extra(), 2);
            EXPECT_EQ(handle->printerId(), 95);
            // The missing glyph has been sent by now but does not count: the count covers coded
            // characters, and these alone use up slots.
            EXPECT_EQ(handle->glyphCount(), 0);
            EXPECT_EQ(handle->containsCode(0xFFFF), 1);
            // 0x10000 is the mark of glyph 0, set apart from character codes by lying above 16
            // bits. Together with 0xFFFF it records the missing glyph just sent.
            EXPECT_EQ(handle->containsCode(0x10000), 1);
            EXPECT_EQ(handle->useStamp(), 1);
            // GT data, descriptor and segment header, the galley segment, the
            // glyph memory of one page of 256 slots and 7 glyphs, and the glyph
            // sent.
            const uint32_t gt = 12 + 3 * 16 + 56 + 32;
            // In numbers: 148 + 14 + 12 + 4 * 263 + 1674 = 2900 bytes, plus the missing glyph's
            // character data.
            const auto size = static_cast<int32_t>(gt + 14 + 12 + 4 * (256 + 7) + 1674 + fdlGlyphData(file, 0).size());
            EXPECT_EQ(handle->size(), size);
            EXPECT_EQ(generator.fontMemory().used(), static_cast<uint32_t>(size));
            ASSERT_NE(generator.downloadedFonts()->first(), nullptr);
            EXPECT_EQ(generator.downloadedFonts()->first()->handle->kind(), 3);
        },
        {"1TTKVDL"});

    XLGolden want;
    want.bytes = fdlTrueTypeHeader(file, "1TTKVDL", 2, 95, {fdlHex(kFdlGalleyOther)});
    fdlBeginChar(want, "1TTKVDL");
    // 0xFFFF is the code for characters no text can address; the missing glyph and the parts of
    // composite glyphs go out under it.
    fdlReadChar(want, 0xFFFF, fdlGlyphData(file, 0)).op(0x54);
    EXPECT_EQ(page, want.bytes);
    // The session's end removed the font and gave its memory back.
    EXPECT_EQ(handle->size(), 0);
    EXPECT_EQ(printer.generator->fontMemory().used(), 0u);
}

TEST_F(PclXlFontDownloadTest, AFontUsedInALaterJobIsDownloadedAgain)
{
    const FdlFontFile file(fdlPath("dl-plain.ttf"));
    // The font is made once, outside the loop, and so enters the second job still linked to the
    // handle of the first. That old link must not be taken for a font the new printer already has.
    GTTFont& tt = font(fdlRequest(fdlPath("dl-plain.ttf")));
    for (int job = 0; job < 2; ++job) {
        SCOPED_TRACE(job);
        PclXlPrinter printer;
        const Bytes page = pageBytes(printer,
            [&](GOcelune& generator) {
                GOceluneDownloadedFontRef* handle = nullptr;
                EXPECT_EQ(generator.downloadFont(tt, 2, 16, handle), 0);
                EXPECT_EQ(tt.downloadedFont(), handle);
            },
            {"1TTKVDL"});
        const Bytes header = fdlTrueTypeHeader(file, "1TTKVDL", 2, 95, {fdlHex(kFdlGalleyOther)});
        ASSERT_GE(page.size(), header.size());
        EXPECT_EQ(Bytes(page.begin(), page.begin() + static_cast<long>(header.size())), header);
    }
}

TEST_F(PclXlFontDownloadTest, HintingTablesAreListedInDirectoryOrderAndPadded)
{
    for (const char* name : {"dl-hinted.ttf", "dl-plain.ttf"}) {
        SCOPED_TRACE(name);
        const FdlFontFile file(fdlPath(name));
        // Encoding kind 5 leads to symbol set 293 in the header below, and codes 0x20 to 0x2FF
        // make the 736 slots.
        GTTFont& tt = font(fdlRequest(fdlPath(name), 16, 0x20, 0x2FF));
        PclXlPrinter printer;
        GOceluneDownloadedFontRef* handle = nullptr;
        const Bytes page = pageBytes(
            printer, [&](GOcelune& generator) { EXPECT_EQ(generator.downloadFont(tt, 5, 5, handle), 0); }, {"1TTKVDL"});
        // 736 codes: three pages and the extra one.
        const Bytes header = fdlTrueTypeHeader(file, "1TTKVDL", 293, 736, {fdlHex(kFdlGalleyOther)});
        ASSERT_GE(page.size(), header.size());
        EXPECT_EQ(Bytes(page.begin(), page.begin() + static_cast<long>(header.size())), header);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->printerId(), 736);
    }
    // The hinted font's directory: cvt, fpgm, gdir, head, maxp, prep.
    const FdlFontFile hinted(fdlPath("dl-hinted.ttf"));
    // This part checks the golden builder and not the generator: with six tables its sfnt header
    // must hold 6, 64, 2 and 32. The name, symbol set and slots play no part in that, so they are
    // dummies.
    const Bytes header = fdlTrueTypeHeader(hinted, "n", 0, 0, {});
    const Bytes directory = fdlHex("00 01 00 00 00 06 00 40 00 02 00 20");
    EXPECT_NE(std::search(header.begin(), header.end(), directory.begin(), directory.end()), header.end());
}

TEST_F(PclXlFontDownloadTest, DejaVuSansHeaderCarriesItsOwnTables)
{
    const FdlFontFile file(KV_DEJAVU_SANS);
    // Without the three hinting tables the golden header would silently leave them out and the
    // test would prove nothing about them.
    ASSERT_TRUE(file.has("cvt ") && file.has("fpgm") && file.has("prep"));
    // Codes 32 to 0xFFFD would make 65502 slots; the header below must show the upper limit of
    // 1024 instead.
    GFontRequest request = fdlRequest(KV_DEJAVU_SANS, 16, 32, 0xFFFD);
    request.info.faceName = "DejaVu Sans";
    GTTFont& tt = font(request);
    PclXlPrinter printer;
    GOceluneDownloadedFontRef* handle = nullptr;
    const Bytes page = pageBytes(printer,
        [&](GOcelune& generator) { EXPECT_EQ(generator.downloadFont(tt, 2, 16, handle), 0); }, {"1TTDejaVu Sans"});
    const Bytes header = fdlTrueTypeHeader(file, "1TTDejaVu Sans", 2, 1024, {fdlHex(kFdlGalleyOther)});
    ASSERT_GE(page.size(), header.size());
    EXPECT_EQ(Bytes(page.begin(), page.begin() + static_cast<long>(header.size())), header);
}

TEST_F(PclXlFontDownloadTest, NamesCountUpAcrossKindsFromOne)
{
    GTTFont& first = font(fdlRequest(fdlPath("dl-plain.ttf")));
    GTTFont& second = font(fdlRequest(fdlPath("dl-hinted.ttf")));
    GFontRequest bitmapRequest = fdlRequest(fdlPath("dl-plain.ttf"));
    bitmapRequest.info.faceName = "Pixels";
    FdlBitmapFont& third = font<FdlBitmapFont>(bitmapRequest);
    PclXlPrinter printer;
    std::vector<std::string> names;
    (void)pageBytes(printer,
        [&](GOcelune& generator) {
            // A printer name is made of a running number, TT or BM for the kind, and the face
            // name. The first two fonts share a face name, so it is the number that keeps them
            // apart, and the bitmap font goes on counting from them.
            for (GFont* each : std::initializer_list<GFont*> {&first, &second, &third}) {
                GOceluneDownloadedFontRef* handle = nullptr;
                EXPECT_EQ(generator.downloadFont(*each, 2, 16, handle), 0);
                ASSERT_NE(handle, nullptr);
                names.push_back(handle->name()->data());
            }
        },
        {"1TTKVDL", "2TTKVDL", "3BMPixels"});
    EXPECT_EQ(names, (std::vector<std::string> {"1TTKVDL", "2TTKVDL", "3BMPixels"}));
}

TEST_F(PclXlFontDownloadTest, GalleyAndVerticalSegmentsFollowCharacterSetAndEncoding)
{
    const char* const veUnicode = "56 45 00 00 00 12 00 04 00 00 00 FF 20 A9 20 A9 FF 60 FF DF FF E7 FF FF";
    const char* const veSingle = "56 45 00 00 00 06 00 01 00 00 00 7F";
    const char* const veShiftJis = "56 45 00 00 00 06 00 01 00 00 00 FF";
    const char* const veShiftJisUnicode =
        "56 45 00 00 00 5E 00 17 00 00 00 A6 00 A9 00 AF 00 B2 00 B3 00 B5 00 B5 00 B7 00 F6 00 F8 00 FF 20 A9 20 A9 "
        "21 95 21 95 21 B5 21 B5 22 A0 22 A0 25 50 25 51 25 54 25 54 25 57 25 57 25 5A 25 5A 25 5D 25 5D 25 60 25 60 "
        "25 63 25 63 25 66 25 66 25 69 25 69 25 6C 25 6C 25 91 25 92 FF 60 FF DF FF E7 FF FF";
    const char* const veBig5Unicode =
        "56 45 00 00 00 32 00 0C 00 00 00 A1 00 A4 00 A4 00 A6 00 A6 00 A9 00 AF 00 B2 00 B3 00 B6 00 B6 00 B9 00 D6 "
        "00 D8 00 F6 00 F8 00 FF 20 A9 20 A9 FF 60 FF DF FF E7 FF FF";
    const char* const veGbUnicode =
        "56 45 00 00 00 36 00 0D 00 00 00 A6 00 A9 00 AF 00 B2 00 DF 00 E2 00 E7 00 EB 00 EB 00 EE 00 F1 00 F4 00 F6 "
        "00 F8 00 F8 00 FB 00 FB 00 FD 00 FF 20 A9 20 A9 FF 60 FF DF FF E7 FF FF";
    const char* const vr = "56 52 00 00 00 04 00 00 FF 38";  // the descender -200
    // Each row gives the font file, character set, text encoding and vertical flag, then the
    // segments in the order they are written: galley, vertical exclusion, vertical rotation. The
    // same set can need different segments under another encoding, as the rows for set 17 show, or
    // none at all.
    const struct {
        const char* file;
        int32_t set, encoding, vertical;
        std::vector<const char*> segments;
    } cases[] = {
        {"dl-plain.ttf", 17, 17, 0, {kFdlGalleyShiftJis}},
        {"dl-plain.ttf", 17, 2, 0, {kFdlGalleyShiftJis}},
        {"dl-plain.ttf", 17, 16, 0, {kFdlGalleyUnicode}},
        {"dl-plain.ttf", 17, 5, 0, {}},
        {"dl-plain.ttf", 5, 17, 0, {kFdlGalleyOther}},
        {"dl-vertical.ttf", 16, 16, 1, {kFdlGalleyOther, veUnicode, vr}},
        {"dl-vertical.ttf", 16, 5, 1, {kFdlGalleyOther, veUnicode, vr}},
        {"dl-vertical.ttf", 17, 17, 1, {kFdlGalleyShiftJis, veShiftJis, vr}},
        {"dl-vertical.ttf", 17, 16, 1, {kFdlGalleyUnicode, veShiftJisUnicode, vr}},
        {"dl-vertical.ttf", 17, 2, 1, {kFdlGalleyShiftJis, vr}},
        {"dl-vertical.ttf", 23, 16, 1, {kFdlGalleyOther, veBig5Unicode, vr}},
        {"dl-vertical.ttf", 23, 23, 1, {kFdlGalleyOther, veSingle, vr}},
        {"dl-vertical.ttf", 23, 17, 1, {kFdlGalleyOther, vr}},
        {"dl-vertical.ttf", 18, 16, 1, {kFdlGalleyOther, veGbUnicode, vr}},
        {"dl-vertical.ttf", 19, 18, 1, {kFdlGalleyOther, veSingle, vr}},
        {"dl-vertical.ttf", 19, 20, 1, {kFdlGalleyOther, vr}},
        {"dl-vertical.ttf", 21, 16, 1, {kFdlGalleyOther, veUnicode, vr}},
        {"dl-vertical.ttf", 22, 20, 1, {kFdlGalleyOther, veSingle, vr}},
        {"dl-vertical.ttf", 20, 19, 1, {kFdlGalleyOther, vr}},
        {"dl-vertical.ttf", 5, 17, 1, {kFdlGalleyOther, veSingle, vr}},
        {"dl-vertical36.ttf", 5, 5, 1, {kFdlGalleyOther, veSingle}},
    };
    // Font and printer are new for each row, which keeps the name at "1TTKVDL" and stops one row's
    // download from answering for the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " set " + std::to_string(c.set) + " encoding " + std::to_string(c.encoding));
        const FdlFontFile file(fdlPath(c.file));
        GTTFont& tt = font(fdlRequest(fdlPath(c.file), c.set, 32, 126, c.vertical));
        PclXlPrinter printer;
        GOceluneDownloadedFontRef* handle = nullptr;
        const Bytes page = pageBytes(printer,
            [&](GOcelune& generator) {
                EXPECT_EQ(generator.downloadFont(tt, 2, c.encoding, handle), 0);
                ASSERT_NE(handle, nullptr);
                EXPECT_EQ(handle->hasVerticalMetrics(), c.vertical);
                // A galley segment that names a replacement character needs that character in the
                // printer, so it has to count as sent right after the header: 165 for the
                // Shift-JIS segment and 65381 for the Unicode one.
                if (c.set == 17 && (c.encoding == 2 || c.encoding == 17)) {
                    EXPECT_EQ(handle->containsCode(165), 1);
                }
                if (c.set == 17 && c.encoding == 16) {
                    EXPECT_EQ(handle->containsCode(65381), 1);
                }
            },
            {"1TTKVDL"});
        std::vector<Bytes> segments;
        for (const char* segment : c.segments)
            segments.push_back(fdlHex(segment));
        const Bytes header = fdlTrueTypeHeader(file, "1TTKVDL", 2, 95, segments);
        ASSERT_GE(page.size(), header.size());
        EXPECT_EQ(Bytes(page.begin(), page.begin() + static_cast<long>(header.size())), header);
    }
}

TEST_F(PclXlFontDownloadTest, AVerticalFontSendsClassTwoGlyphs)
{
    const FdlFontFile file(fdlPath("dl-vertical.ttf"));
    GTTFont& tt = font(fdlRequest(fdlPath("dl-vertical.ttf"), 16, 32, 126, 1));
    PclXlPrinter printer;
    const Bytes page = pageBytes(printer,
        [&](GOcelune& generator) {
            GOceluneDownloadedFontRef* handle = nullptr;
            // The missing glyph goes out with the header and must be in class 2 as well, which is
            // why the expected bytes below start with it.
            ASSERT_EQ(generator.downloadFont(tt, 16, 16, handle), 0);
            const GTextString text = fdlText({0x45}, 16);
            EXPECT_EQ(generator.downloadMissingGlyphs(tt, *handle, text, text), 0);
        },
        {"1TTKVDL"});
    XLGolden want;
    fdlBeginChar(want, "1TTKVDL");
    fdlReadChar(want, 0xFFFF, fdlGlyphData(file, 0, true)).op(0x54);
    fdlBeginChar(want, "1TTKVDL");
    fdlReadChar(want, 0x45, fdlGlyphData(file, 6, true)).op(0x54);
    ASSERT_GE(page.size(), want.bytes.size());
    // Just the end of the page is compared; the font header in front of it is covered by the
    // segment test above.
    EXPECT_EQ(Bytes(page.end() - static_cast<long>(want.bytes.size()), page.end()), want.bytes);
}

TEST_F(PclXlFontDownloadTest, HeaderDataIsCutIntoPiecesAndPadded)
{
    // A piece holds at most 65535 bytes. Padding is worked out from the last piece, not the whole
    // length: 131071 leaves a last piece of 1, which grows to 4. It joins that piece if the sum
    // still fits; 65533 + 3 does not, so the three zeros go out as a piece of their own.
    const struct {
        uint32_t length;
        bool pad;
        std::vector<uint32_t> blocks;  // ReadFontHeader lengths
    } cases[] = {
        {8, false, {8}},
        {6, true, {8}},
        {3, true, {4}},
        {65532, true, {65532}},
        {65533, true, {65533, 3}},
        {65534, true, {65534, 2}},
        {65535, false, {65535}},
        {65535, true, {65535, 1}},
        {65536, false, {65535, 1}},
        {131070, true, {65535, 65535, 1}},
        {131071, true, {65535, 65535, 4}},
        {131075, false, {65535, 65535, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.pad ? " padded" : ""));
        Bytes data(c.length);
        // Steps of 7 run through all 256 byte values before repeating, so a byte lost or doubled
        // at a cut shows up in the comparison.
        for (uint32_t i = 0; i < c.length; ++i)
            data[i] = static_cast<uint8_t>(i * 7 + 1);
        PclXlPrinter printer;
        const Bytes page = pageBytes(
            printer, [&](GOcelune& generator) { generator.writeFontHeaderData(data.data(), c.length, c.pad); }, {});
        XLGolden want;
        uint32_t at = 0;
        for (uint32_t block : c.blocks) {
            Bytes piece;
            // `at` runs on across the pieces, and positions past the data stand for the zero
            // padding, whether it shares a piece or has its own.
            for (uint32_t i = 0; i < block; ++i, ++at)
                piece.push_back(at < c.length ? data[at] : 0);
            fdlReadFontHeader(want, piece);
        }
        EXPECT_EQ(page, want.bytes);
    }
}

TEST_F(PclXlFontDownloadTest, CompositeComponentsGoOnceUnderTheUncodedCharacter)
{
    const FdlFontFile file(fdlPath("dl-plain.ttf"));
    GTTFont& tt = font(fdlRequest(fdlPath("dl-plain.ttf")));
    PclXlPrinter printer;
    GOceluneDownloadedFontRef* handle = nullptr;
    const Bytes page = pageBytes(printer,
        [&](GOcelune& generator) {
            ASSERT_EQ(generator.downloadFont(tt, 16, 16, handle), 0);
            // 'A', 'D' (C and A), 'A', then 'A', 'B', 'D', 'space'.
            const GTextString first = fdlText({0x41, 0x44, 0x41}, 16);
            EXPECT_EQ(generator.downloadMissingGlyphs(tt, *handle, first, first), 0);
            // 'A' and 'D' count as two. The parts of 'D' that had to go along are sent without a
            // code and use no slot.
            EXPECT_EQ(handle->glyphCount(), 2);
            const GTextString second = fdlText({0x41, 0x42, 0x44, 0x20}, 16);
            EXPECT_EQ(generator.downloadMissingGlyphs(tt, *handle, second, second), 0);
            EXPECT_EQ(handle->glyphCount(), 4);
            // Everything in this text is already in the printer, so the repeat must add no bytes,
            // not even an opening and closing pair; the comparison at the end of the page would
            // show them.
            EXPECT_EQ(generator.downloadMissingGlyphs(tt, *handle, second, second), 0);
        },
        {"1TTKVDL"});
    // Glyphs: 1 A, 2 B, 3 C (A and B), 4 D (C and A), 5 space.
    XLGolden want;
    fdlBeginChar(want, "1TTKVDL");
    // 'A' is sent under its own code, so when 'D' and 'C' refer to it, it is not sent again. C and
    // B are new and follow 'D' under 0xFFFF.
    fdlReadChar(want, 0x41, fdlGlyphData(file, 1));
    fdlReadChar(want, 0x44, fdlGlyphData(file, 4));
    fdlReadChar(want, 0xFFFF, fdlGlyphData(file, 3));
    fdlReadChar(want, 0xFFFF, fdlGlyphData(file, 2)).op(0x54);
    fdlBeginChar(want, "1TTKVDL");
    // Glyph 2 is in the printer as a part of C, but no text can reach it there. The code 0x42
    // therefore needs a copy of its own.
    fdlReadChar(want, 0x42, fdlGlyphData(file, 2));
    fdlReadChar(want, 0x20, fdlGlyphData(file, 5)).op(0x54);
    ASSERT_GE(page.size(), want.bytes.size());
    EXPECT_EQ(Bytes(page.end() - static_cast<long>(want.bytes.size()), page.end()), want.bytes);
    // The class 1 header of 'A', field by field.
    const Bytes a = fdlGlyphData(file, 1);
    // Read from the front: format 1, class 1, size 34, side bearing 41, advance 0x258 = 600 and
    // glyph number 1.
    EXPECT_EQ(Bytes(a.begin(), a.begin() + 10), (Bytes {1, 1, 0, 26 + 8, 0, 41, 2, 0x58, 0, 1}));
}

TEST_F(PclXlFontDownloadTest, AGlyphWithoutMetricsGoesAsItsHeaderAlone)
{
    FdlDamagedFont& tt = font<FdlDamagedFont>(fdlRequest(fdlPath("dl-plain.ttf")));
    tt.glyphWithoutMetrics = 1;
    PclXlPrinter printer;
    const Bytes page = pageBytes(printer,
        [&](GOcelune& generator) {
            GOceluneDownloadedFontRef* handle = nullptr;
            ASSERT_EQ(generator.downloadFont(tt, 16, 16, handle), 0);
            const GTextString text = fdlText({0x41}, 16);
            EXPECT_EQ(generator.downloadMissingGlyphs(tt, *handle, text, text), 0);
        },
        {"1TTKVDL"});
    XLGolden want;
    fdlBeginChar(want, "1TTKVDL");
    // The font does have an outline for glyph 1, but without metrics it stays out: the size is 8,
    // bearing and advance are 0, and the glyph number ends the data.
    fdlReadChar(want, 0x41, {1, 1, 0, 8, 0, 0, 0, 0, 0, 1}).op(0x54);
    ASSERT_GE(page.size(), want.bytes.size());
    EXPECT_EQ(Bytes(page.end() - static_cast<long>(want.bytes.size()), page.end()), want.bytes);
}

// A code the font has no glyph for was marked sent while nothing went: the
// printer had no character under it.
TEST_F(PclXlFontDownloadTest, ACodeTheFontLacksGetsTheMissingGlyph)
{
    const FdlFontFile file(fdlPath("dl-plain.ttf"));
    GTTFont& tt = font(fdlRequest(fdlPath("dl-plain.ttf")));
    PclXlPrinter printer;
    const Bytes page = pageBytes(printer,
        [&](GOcelune& generator) {
            GOceluneDownloadedFontRef* handle = nullptr;
            ASSERT_EQ(generator.downloadFont(tt, 16, 16, handle), 0);
            const GTextString text = fdlText({0x5A}, 16);
            EXPECT_EQ(generator.downloadMissingGlyphs(tt, *handle, text, text), 0);
        },
        {"1TTKVDL"});
    XLGolden want;
    fdlBeginChar(want, "1TTKVDL");
    // The missing glyph's data goes out once more, now under 0x5A. The copy sent under 0xFFFF with
    // the header cannot be reached from a text.
    fdlReadChar(want, 0x5A, fdlGlyphData(file, 0)).op(0x54);
    ASSERT_GE(page.size(), want.bytes.size());
    EXPECT_EQ(Bytes(page.end() - static_cast<long>(want.bytes.size()), page.end()), want.bytes);
}

// A code repeated in one string, or sent with an earlier one, goes once:
// below 256 and above it alike.
TEST_F(PclXlFontDownloadTest, EachCodeGoesOnceHoweverOftenItRepeats)
{
    // `earlier` is sent as a text of its own first, and `sent` lists what `codes` must still add,
    // in the order of first appearance.
    struct Case {
        const char* name;
        std::vector<uint16_t> earlier;
        std::vector<uint16_t> codes;
        std::vector<uint16_t> sent;
    };
    const std::vector<Case> cases = {
        {"repeats below 256", {}, {0x41, 0x81, 0x41, 0x41, 0x81}, {0x41, 0x81}},
        {"repeats above 256", {}, {0x141, 0x2A0, 0x141, 0x2A0}, {0x141, 0x2A0}},
        {"the same low byte above and below 256", {}, {0x41, 0x141, 0x241, 0x41, 0x141}, {0x41, 0x141, 0x241}},
        {"sent before", {0x41, 0x141}, {0x141, 0x41, 0x45, 0x141, 0x45}, {0x45}},
        {"top of each range", {}, {0xFF, 0x100, 0xFF, 0x100}, {0xFF, 0x100}},
    };
    const FdlFontFile file(fdlPath("dl-plain.ttf"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The wide range gives 736 slots, so no case comes near an overflow, which would remove
        // the font and send codes again.
        GTTFont& tt = font(fdlRequest(fdlPath("dl-plain.ttf"), 16, 0x20, 0x2FF));
        PclXlPrinter printer;
        int16_t before = 0;
        const Bytes page = pageBytes(printer,
            [&](GOcelune& generator) {
                GOceluneDownloadedFontRef* handle = nullptr;
                ASSERT_EQ(generator.downloadFont(tt, 16, 16, handle), 0);
                if (!c.earlier.empty()) {
                    const GTextString earlier = fdlText(c.earlier, 16);
                    ASSERT_EQ(generator.downloadMissingGlyphs(tt, *handle, earlier, earlier), 0);
                }
                // The count is taken after the earlier text, so the difference below belongs to
                // the second text alone.
                before = handle->glyphCount();
                const GTextString text = fdlText(c.codes, 16);
                EXPECT_EQ(generator.downloadMissingGlyphs(tt, *handle, text, text), 0);
                EXPECT_EQ(handle->glyphCount() - before, static_cast<int16_t>(c.sent.size()));
                for (const uint16_t code : c.codes)
                    EXPECT_EQ(handle->containsCode(code), 1) << code;
            },
            {"1TTKVDL"});
        XLGolden want;
        fdlBeginChar(want, "1TTKVDL");
        for (size_t i = 0; i < c.sent.size(); ++i) {
            const uint16_t glyph = tt.glyphIndex(c.sent[i], 16);
            // One character per code is expected, without parts. The cases keep away from 0x43 and
            // 0x44, whose composite glyphs would bring further characters along.
            fdlReadChar(want, c.sent[i], fdlGlyphData(file, glyph));
        }
        want.op(0x54);
        ASSERT_GE(page.size(), want.bytes.size());
        EXPECT_EQ(Bytes(page.end() - static_cast<long>(want.bytes.size()), page.end()), want.bytes);
    }
}

TEST_F(PclXlFontDownloadTest, SlotOverflowRemovesTheFontAndSendsItAgain)
{
    const FdlFontFile file(fdlPath("dl-plain.ttf"));
    // Three glyph slots.
    GTTFont& tt = font(fdlRequest(fdlPath("dl-plain.ttf"), 16, 0x41, 0x43));
    PclXlPrinter printer;
    const Bytes page = pageBytes(printer,
        [&](GOcelune& generator) {
            GOceluneDownloadedFontRef* handle = nullptr;
            ASSERT_EQ(generator.downloadFont(tt, 16, 16, handle), 0);
            const GTextString first = fdlText({0x41, 0x42}, 16);
            EXPECT_EQ(generator.downloadMissingGlyphs(tt, *handle, first, first), 0);
            // 0x41 is already there and 0x45 takes the third and last slot, so this text still
            // fits.
            const GTextString second = fdlText({0x41, 0x45}, 16);
            EXPECT_EQ(generator.downloadMissingGlyphs(tt, *handle, second, second), 0);
            EXPECT_EQ(handle->glyphCount(), 3);
            // 0x44 would need a fourth slot. The font is removed and downloaded again under the
            // same handle, which forgets all its codes; 0x45 must then be sent again too, and the
            // count ends at 2.
            const GTextString third = fdlText({0x44, 0x45}, 16);
            EXPECT_EQ(generator.downloadMissingGlyphs(tt, *handle, third, third), 0);
            EXPECT_EQ(handle->glyphCount(), 2);
            EXPECT_EQ(handle->containsCode(0x41), 0);
            // The second download takes the next use stamp, which makes the font the most recently
            // used one again.
            EXPECT_EQ(handle->useStamp(), 2);
        },
        {"1TTKVDL"});
    XLGolden want;
    // The printer must drop the old font before a header with the same name arrives, so the
    // removal comes first.
    fdlRemoveFont(want, "1TTKVDL");
    const Bytes header = fdlTrueTypeHeader(file, "1TTKVDL", 590, 3, {fdlHex(kFdlGalleyOther)});
    want.bytes.insert(want.bytes.end(), header.begin(), header.end());
    fdlBeginChar(want, "1TTKVDL");
    fdlReadChar(want, 0xFFFF, fdlGlyphData(file, 0)).op(0x54);
    fdlBeginChar(want, "1TTKVDL");
    fdlReadChar(want, 0x44, fdlGlyphData(file, 4));
    // After the new download nothing but the missing glyph is there, so 'D' brings all three of
    // its parts along, 'A' included. They take no slots, which is why five characters fit a font
    // of three.
    fdlReadChar(want, 0xFFFF, fdlGlyphData(file, 3));
    fdlReadChar(want, 0xFFFF, fdlGlyphData(file, 1));
    fdlReadChar(want, 0xFFFF, fdlGlyphData(file, 2));
    fdlReadChar(want, 0x45, fdlGlyphData(file, 6)).op(0x54);
    ASSERT_GE(page.size(), want.bytes.size());
    EXPECT_EQ(Bytes(page.end() - static_cast<long>(want.bytes.size()), page.end()), want.bytes);
}

TEST_F(PclXlFontDownloadTest, ASmallBudgetEvictsTheLeastRecentlyUsedFont)
{
    // 10,485 bytes: room for three headers of the plain font (2,936 bytes
    // each, 2,906 asked before each) but not a fourth.
    auto* configuration = new GConfiguration;
    // The value must be in the configuration before the printer is built from it.
    configuration->insert(new GValueAttribute(1, eAttr_AvailableMemory));
    PclXlPrinter printer(configuration);
    std::vector<GTTFont*> fonts;
    for (int i = 0; i < 4; ++i)
        fonts.push_back(&font(fdlRequest(fdlPath("dl-plain.ttf"))));
    std::vector<GOceluneDownloadedFontRef*> handles(4, nullptr);
    const Bytes page = pageBytes(printer,
        [&](GOcelune& generator) {
            for (int i = 0; i < 3; ++i)
                ASSERT_EQ(generator.downloadFont(*fonts[i], 16, 16, handles[i]), 0);
            // Three fonts use 3 * 2,936 = 8,808 bytes. Asking 2,906 more makes 11,714, over the
            // budget, so the fourth download has to evict one.
            EXPECT_EQ(generator.fontMemory().used(), 3u * static_cast<uint32_t>(handles[0]->size()));
            // The first font was used after the second.
            (void)handles[0]->setUseStamp(10);
            ASSERT_EQ(generator.downloadFont(*fonts[3], 16, 16, handles[3]), 0);
            EXPECT_EQ(handles[1]->size(), 0);
            EXPECT_NE(handles[0]->size(), 0);
            EXPECT_NE(handles[2]->size(), 0);
        },
        {"1TTKVDL", "3TTKVDL", "4TTKVDL"});
    XLGolden removal;
    fdlRemoveFont(removal, "2TTKVDL");
    fdlBeginFontHeader(removal, "4TTKVDL");
    // The search is for both operators back to back: the removal has to stand directly before the
    // new font's header, so that the printer has the room when the header arrives.
    EXPECT_NE(std::search(page.begin(), page.end(), removal.bytes.begin(), removal.bytes.end()), page.end());
    XLGolden other;
    fdlRemoveFont(other, "1TTKVDL");
    EXPECT_EQ(std::search(page.begin(), page.end(), other.bytes.begin(), other.bytes.end()), page.end());
}

TEST_F(PclXlFontDownloadTest, ABitmapFontGoesOutWithTheSessionResolution)
{
    GFontRequest request = fdlRequest(fdlPath("dl-plain.ttf"), 16, 32, 0x3FF);
    request.info.faceName = "Pixels";
    FdlBitmapFont& bitmap = font<FdlBitmapFont>(request);
    PclXlPrinter printer;
    GOceluneDownloadedFontRef* handle = nullptr;
    const Bytes page = pageBytes(printer,
        [&](GOcelune& generator) {
            ASSERT_EQ(generator.downloadFont(bitmap, 2, 16, handle), 0);
            GScaledFont scaled(&bitmap, 1.0f, 1.0f);
            // The text holds a repeated code and 0x5A, for which the font has no image.
            const GTextString text = fdlText({0x41, 0x5A, 0x41}, 16);
            EXPECT_EQ(generator.downloadMissingBitmapGlyphs(scaled, *handle, text, text), 0);
            EXPECT_EQ(handle->kind(), 2);
            EXPECT_EQ(handle->printerId(), 992);
            // Two different codes make a count of 2, although 0x41 alone has an image and reaches
            // the printer.
            EXPECT_EQ(handle->glyphCount(), 2);
            // The 24 is the descriptor's 8 bytes, the resolution segment's 10 and the null
            // segment's 6. The slots take 4 bytes each over five pages of 256, and the 42 is a
            // 10-byte character header with the 32-byte image.
            EXPECT_EQ(handle->size(), 24 + 5 * 1024 + 1674 + 42);
        },
        {"1BMPixels"});
    XLGolden want;
    fdlBeginFontHeader(want, "1BMPixels");
    // 992 slots: four pages and the extra one.
    fdlReadFontHeader(want, {0, 0, 0, 2, 254, 0, 0x03, 0xE0});
    // Both resolutions are 0x258 = 600. A bitmap font has this segment where a TrueType font has
    // its tables.
    fdlReadFontHeader(want, {'B', 'R', 0, 0, 0, 4, 0x02, 0x58, 0x02, 0x58});
    fdlReadFontHeader(want, {0xFF, 0xFF, 0, 0, 0, 0}).op(0x51);
    fdlBeginChar(want, "1BMPixels");
    // The left edge of -1 goes out as 0xFF 0xFF, followed by top 7, width 32 and height 8. No
    // missing glyph comes before this character, unlike with a TrueType font.
    Bytes glyph {0, 0, 0xFF, 0xFF, 0, 7, 0, 32, 0, 8};
    for (uint8_t r = 0; r < 8; ++r)
        glyph.insert(glyph.end(), {0x41, r, 0, 0});
    fdlReadChar(want, 0x41, glyph).op(0x54);
    EXPECT_EQ(page, want.bytes);
}

TEST_F(PclXlFontDownloadTest, DamagedFontsFailWithoutWritingTheGlyph)
{
    const struct {
        const char* file;
        uint16_t code;
    } glyphCases[] = {
        {"dl-badloca.ttf", 0x45},       // the glyph's range ends past 'glyf'
        {"dl-badcomposite.ttf", 0x44},  // a component record runs past the outline
    };
    for (const auto& c : glyphCases) {
        SCOPED_TRACE(c.file);
        GTTFont& tt = font(fdlRequest(fdlPath(c.file)));
        PclXlPrinter printer;
        const Bytes page = pageBytes(printer,
            [&](GOcelune& generator) {
                GOceluneDownloadedFontRef* handle = nullptr;
                // The header needs neither the damaged range nor the component record, so the
                // download itself succeeds and the failure comes with the text.
                ASSERT_EQ(generator.downloadFont(tt, 16, 16, handle), 0);
                const GTextString text = fdlText({c.code}, 16);
                EXPECT_EQ(generator.downloadMissingGlyphs(tt, *handle, text, text), GOcelune::kDamagedFontStatus);
            },
            {"1TTKVDL"});
        XLGolden want;
        // The opening operator is already out when the damage is found. The closing one must still
        // follow, with nothing between them, so that the stream stays well formed.
        fdlBeginChar(want, "1TTKVDL").op(0x54);
        ASSERT_GE(page.size(), want.bytes.size());
        EXPECT_EQ(Bytes(page.end() - static_cast<long>(want.bytes.size()), page.end()), want.bytes);
    }

    // A 'maxp' that reads two bytes shorter than its length: no header.
    FdlDamagedFont& shortTable = font<FdlDamagedFont>(fdlRequest(fdlPath("dl-plain.ttf")));
    // Index 4 is 'maxp', one of the tables the header carries, so the failure comes before
    // anything is written.
    shortTable.shortTable = 4;
    PclXlPrinter printer;
    GOceluneDownloadedFontRef* handle = nullptr;
    const Bytes page = pageBytes(printer,
        [&](GOcelune& generator) {
            EXPECT_EQ(generator.downloadFont(shortTable, 16, 16, handle), GOcelune::kDamagedFontStatus);
            // A failed download must not keep memory reserved. The handle exists all the same,
            // with no slots and a size of 0, and the session's end has no font to remove.
            EXPECT_EQ(generator.fontMemory().used(), 0u);
        },
        {});
    EXPECT_TRUE(page.empty());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->printerId(), 0);
    EXPECT_EQ(handle->size(), 0);
}

TEST_F(PclXlFontDownloadTest, AFontWithoutTheNeededTablesGetsNoSlots)
{
    FdlDamagedFont& tt = font<FdlDamagedFont>(fdlRequest(fdlPath("dl-plain.ttf")));
    tt.missingTable = 16;  // 'hhea'
    PclXlPrinter printer;
    GOceluneDownloadedFontRef* handle = nullptr;
    const Bytes page = pageBytes(printer,
        [&](GOcelune& generator) {
            // Unlike damage, a missing table is not an error: the status is 0, but the handle gets
            // no slots. Code that goes on to print must look at printerId and not at the status
            // alone.
            EXPECT_EQ(generator.downloadFont(tt, 16, 16, handle), 0);
            ASSERT_NE(handle, nullptr);
            const GTextString text = fdlText({0x41, 0x42}, 16);
            // Without slots the call succeeds and does nothing, so no character is sent and no
            // code is marked as sent.
            EXPECT_EQ(generator.downloadMissingGlyphs(tt, *handle, text, text), 0);
        },
        {});
    EXPECT_TRUE(page.empty());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->printerId(), 0);
    EXPECT_EQ(handle->useStamp(), 1);
    EXPECT_EQ(handle->containsCode(0x41), 0);
}

TEST_F(PclXlFontDownloadTest, SymbolSetsOfEncodingKinds)
{
    // Pairs of encoding kind and symbol set. Kinds without a set of their own, such as 0 and 56,
    // give 0, and 20 and 21 share one set. The entries for 2, 5 and 16 are the ones the expected
    // headers above rely on: 2, 293 and 590.
    const std::pair<int32_t, uint16_t> cases[] = {{1, 1}, {2, 2}, {3, 621}, {4, 629}, {5, 293}, {6, 180}, {7, 295},
        {8, 296}, {9, 310}, {10, 0}, {12, 620}, {14, 306}, {15, 628}, {16, 590}, {17, 619}, {18, 579}, {19, 643},
        {20, 616}, {21, 616}, {22, 584}, {23, 596}, {53, 18540}, {54, 18604}, {55, 460}, {0, 0}, {56, 0}};
    for (const auto& [kind, set] : cases)
        EXPECT_EQ(GOcelune::symbolSetFor(kind), set) << kind;
}

}  // namespace
