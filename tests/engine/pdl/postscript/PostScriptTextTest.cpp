// Text through the PostScript generator: its font bookkeeping, the Type 1
// charstrings, the Type 42 tables, and whole jobs rendered by Ghostscript.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GDownloadFace.h"
#include "engine/commands/GTextStringGraphic.h"
#include "engine/fonts/FaceNameList.h"
#include "engine/fonts/GBitmapFont.h"
#include "engine/fonts/GDeviceFontDescription.h"
#include "engine/fonts/GDeviceFontList.h"
#include "engine/fonts/GDeviceFontListComposite.h"
#include "engine/fonts/GElementBlock.h"
#include "engine/fonts/GFontRequest.h"
#include "engine/fonts/GTTFilePool.h"
#include "engine/fonts/GTTFont.h"
#include "engine/fonts/GTextEscapements.h"
#include "engine/fonts/GTextString.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/host/HostTTFilePool.h"
#include "engine/pdl/postscript/GPostScriptDownloadedFontList.h"
#include "engine/pdl/postscript/GPostScriptDownloadedFontRef.h"
#include "engine/pdl/postscript/GPostScriptFontIDAllocator.h"
#include "engine/pdl/postscript/GPostScriptPageTable.h"
#include "engine/pdl/postscript/PSTrueTypeData.h"
#include "engine/pdl/postscript/PSType1.h"
#include "engine/raster/GByteBlock.h"
#include "tests/engine/fonts/TestFonts.h"
#include "tests/engine/foundation/HostFactoryFixture.h"
#include "tests/engine/pdl/GhostscriptRender.h"
#include "tests/engine/pdl/PdlTextSupport.h"
#include "tests/engine/pdl/postscript/PostScriptJobSupport.h"
#include "tests/support/TextCounts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kv::test;

// ---- Bookkeeping ----

TEST(PostScriptFontBookkeepingTest, TheAllocatorSkipsTheLowCodesOfEveryPage)
{
    GPostScriptFontIDAllocator allocator;
    EXPECT_EQ(allocator.remap(0x41), 0x41);
    EXPECT_EQ(allocator.remap(0xFF), 0xFF);
    std::vector<uint16_t> codes;
    for (uint16_t code = 0x400; code < 0x400 + 224; ++code)
        codes.push_back(allocator.remap(code));
    EXPECT_EQ(codes.front(), 0x121);
    EXPECT_EQ(codes[222], 0x1FF);
    EXPECT_EQ(codes[223], 0x221);
    // A code keeps its printer code.
    EXPECT_EQ(allocator.remap(0x400), 0x121);
    // Punctuation is remapped too: left as it is, 0x2014 would stand on a
    // page of its own at a low byte below 0x21.
    EXPECT_EQ(allocator.remap(0x2014), 0x222);
    allocator.clear();
    EXPECT_EQ(allocator.remap(0x500), 0x121);
}

TEST(PostScriptFontBookkeepingTest, AdvanceStepsTheCounterAndWrapsAt0x80)
{
    // The counter starts at 256 and grows by one a call; on its way round
    // through 0xFFFF it passes 0x80, where the wrap flag sends it to 0x8000.
    const struct {
        int32_t wrap;
        uint16_t at0x80;
        uint16_t after;
    } cases[] = {{0, 0x80, 0x81}, {1, 0x80, 0x8001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wrap);
        GPostScriptFontIDAllocator allocator;
        EXPECT_EQ(allocator.wrap(), 0);
        EXPECT_EQ(allocator.setWrap(c.wrap), c.wrap);
        EXPECT_EQ(allocator.advance(), 0x101);
        EXPECT_EQ(allocator.advance(), 0x102);
        uint16_t last = 0x102;
        for (int steps = 0; steps < 0x10000 && last != 0x7F; ++steps)
            last = allocator.advance();
        ASSERT_EQ(last, 0x7F);
        EXPECT_EQ(allocator.advance(), c.at0x80);
        EXPECT_EQ(allocator.advance(), c.after);
    }
}

TEST(PostScriptFontBookkeepingTest, RemappingAndAdvanceShareOneCounter)
{
    GPostScriptFontIDAllocator allocator;
    EXPECT_EQ(allocator.remap(0x400), 0x121);
    EXPECT_EQ(allocator.advance(), 0x123);
    EXPECT_EQ(allocator.remap(0x401), 0x123);
    // A code already given out moves nothing, even on a page boundary.
    for (uint16_t code = 0x402; allocator.remap(code) != 0x1FF; ++code) { }
    EXPECT_EQ(allocator.remap(0x400), 0x121);
    EXPECT_EQ(allocator.advance(), 0x201);
    allocator.clear();
    EXPECT_EQ(allocator.advance(), 0x101);
}

TEST(PostScriptFontBookkeepingTest, TheFontNumberIsTheNamesLeadingNumber)
{
    const struct {
        const char* name;
        int32_t number;
    } cases[] = {{"12TTGothic", 12}, {"-3BMx", -3}, {"7", 7}, {"TTGothic", 0}, {"", 0}, {"0042BMa", 42}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GPostScriptDownloadedFontRef::fontNumberOf(c.name), c.number);
    }
}

TEST(PostScriptFontBookkeepingTest, AFaceIsListedOnlyAsAWholeName)
{
    const struct {
        const char* list;
        const char* face;
        bool listed;
    } cases[] = {{"Gothic,Roman,", "Roman", true}, {"Gothic,Roman,", "Gothic", true}, {"Gothic,Roman,", "oman", false},
        {"Gothic,Roman,", "Rom", false}, {"Gothic,Roman", "Roman", true}, {"Roman", "Roman", true},
        {"Roman", "Rom", false}, {"Gothic,Roman,", "", false}, {"", "Roman", false},
        // Only the first place the name and comma stand counts.
        {"XRoman,Roman,", "Roman", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " / " + c.face);
        EXPECT_EQ(faceNameListed(c.list, c.face), c.listed);
    }
}

TEST(PostScriptFontBookkeepingTest, ThePageTableMarksFontsOfAnyNumber)
{
    GPostScriptPageTable table;
    EXPECT_EQ(table.highestPageFont(), -1);
    table.markPageDefined(5, 1);
    table.markPageDefined(5, 255);
    // Fonts numbered 512 and up: a table of fixed size would never mark
    // them, and their page fonts would be defined again at every glyph.
    table.markPageDefined(600, 0);
    EXPECT_TRUE(table.isPageDefined(5, 1));
    EXPECT_TRUE(table.isPageDefined(5, 255));
    EXPECT_FALSE(table.isPageDefined(5, 2));
    EXPECT_TRUE(table.isPageDefined(600, 0));
    EXPECT_FALSE(table.isPageDefined(70000, 0));
    EXPECT_EQ(table.highestPageFont(), 600);
    table.clearFontPages(5);
    EXPECT_FALSE(table.isPageDefined(5, 1));
    EXPECT_TRUE(table.isPageDefined(600, 0));
}

// ---- Type 1 ----

TEST(PostScriptType1Test, NumbersTakeTheirShortestEncoding)
{
    const struct {
        int32_t value;
        std::vector<uint8_t> bytes;
    } cases[] = {{0, {139}}, {107, {246}}, {-107, {32}}, {108, {247, 0}}, {1131, {250, 255}}, {-108, {251, 0}},
        {-1131, {254, 255}}, {1132, {255, 0, 0, 4, 108}}, {-1132, {255, 0xFF, 0xFF, 0xFB, 0x94}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        uint8_t out[5] = {};
        const int count = PSType1::encodeNumber(c.value, out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + count), c.bytes);
    }
}

TEST(PostScriptType1Test, ASquareContourTakesTheShortMovesAndLines)
{
    PSType1::GlyphOutline outline;
    outline.advance = 200;
    PSType1::OutlineContour square;
    square.start = {0, 0};
    square.parts.push_back({PSType1::OutlinePart::kPolyLine, {{100, 0}, {100, 50}, {0, 50}}});
    outline.contours.push_back(square);
    const std::vector<uint8_t> expected = {0x47, 0x24, 0xB5, 0xCA,
        // 0 0 200 0 sbw
        139, 139, 247, 92, 139, 12, 7,
        // 0 vmoveto, 100 hlineto, 50 vlineto, -100 hlineto, closepath, endchar
        139, 4, 239, 6, 189, 7, 39, 6, 9, 14};
    EXPECT_EQ(PSType1::charstring(outline), expected);
}

TEST(PostScriptType1Test, CurvesBecomeRelativeCubics)
{
    PSType1::GlyphOutline outline;
    PSType1::OutlineContour contour;
    contour.start = {0, 0};
    // A quadratic arc from (0, 0) through control (30, 60) to (60, 0):
    // controls (20, 40) and (40, 40).
    contour.parts.push_back({PSType1::OutlinePart::kQuadratic, {{30, 60}, {60, 0}}});
    // A cubic with one point left after its group of three draws a line to it.
    contour.parts.push_back({PSType1::OutlinePart::kCubic, {{60, 10}, {50, 20}, {40, 20}, {10, 10}}});
    outline.contours.push_back(contour);
    const std::vector<uint8_t> bytes = PSType1::charstring(outline);
    const std::vector<uint8_t> tail = {// 0 vmoveto
        139, 4,
        // 20 40 20 0 20 -40 rrcurveto
        159, 179, 159, 139, 159, 99, 8,
        // 0 10 -10 10 -10 0 rrcurveto
        139, 149, 129, 149, 129, 139, 8,
        // -30 -10 rlineto, closepath, endchar
        109, 129, 5, 9, 14};
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - static_cast<long>(tail.size()), bytes.end()), tail);
}

TEST(PostScriptType1Test, EncryptionFollowsThePublishedExample)
{
    // Four zero bytes under the eexec key, and the charstring key's first
    // cipher byte of a zero byte: the high byte of the key.
    const uint8_t zeros[4] = {};
    EXPECT_EQ(PSType1::encrypt(zeros, 4, PSType1::kEexecKey), "D9D66F63");
    EXPECT_EQ(static_cast<uint8_t>(PSType1::encrypt(zeros, 1, PSType1::kCharstringKey)[0]), 4330 >> 8);
}

// ---- Jobs ----

GTextStringGraphic* wideText(
    GFont* font, const std::vector<uint16_t>& codes, int16_t x, int16_t y, int16_t step = 60, int32_t encoding = 16)
{
    std::vector<GPoint> positions;
    for (size_t i = 0; i < codes.size(); ++i)
        positions.emplace_back(static_cast<int16_t>(x + step * static_cast<int16_t>(i)), y);
    auto* owned = new uint16_t[codes.size()];
    std::copy(codes.begin(), codes.end(), owned);
    return new GTextStringGraphic(
        font, owned, 1, encoding, positions.data(), static_cast<uint16_t>(codes.size()), nullptr);
}

std::vector<uint16_t> codesOf(const std::string& text) { return std::vector<uint16_t>(text.begin(), text.end()); }

// True when some pixel of the box (600 dpi dots) is dark.
bool inkIn(const PageRaster& page, int resolution, int left, int top, int right, int bottom)
{
    for (int y = top * resolution / 600; y <= bottom * resolution / 600; ++y)
        for (int x = left * resolution / 600; x <= right * resolution / 600; ++x)
            if (page.gray(x, y) >= 0 && page.gray(x, y) < 128) return true;
    return false;
}

// TrueType text through the generator, DejaVu Sans from the platform's
// font files.
class PostScriptTrueTypeTextTest : public HostFactoryFixture {
protected:
    void SetUp() override
    {
        HostFactoryFixture::SetUp();
        ASSERT_TRUE(InstallTTFilePool(new kv::host::HostTTFilePool));
    }
    void TearDown() override
    {
        m_fonts.clear();
        DestroyTTFilePool();
        HostFactoryFixture::TearDown();
    }

    // A 100-dot DejaVu Sans for Unicode text; commands hold copies sharing
    // its body.
    const GTTFont& dejaVu(int16_t emSize = 100, const char* file = nullptr)
    {
        GFontRequest request = testFontRequest(file != nullptr ? generatedFontId(file) : dejaVuId());
        request.info.emSize = emSize;
        request.info.firstCharacter = 32;
        request.info.lastCharacter = 0x4FF;
        request.rendition.flags = 1;
        m_fonts.push_back(std::make_unique<GTTFont>(request));
        return *m_fonts.back();
    }

    // A one-page job of the strings, TrueType sent as Type 42 (`type42`) or
    // Type 1.
    std::vector<uint8_t> job(bool type42, const std::vector<std::vector<uint16_t>>& lines, const GTTFont& font)
    {
        PostScriptPrinter printer;
        if (printer.startDocument(psSettings({{eAttr_PostScriptTrueTypeFormat, type42 ? 0 : 1}})) != -1) return {};
        if (printer.startPage() != -1) return {};
        int16_t y = 600;
        for (const auto& line : lines) {
            EXPECT_EQ(printer.send(wideText(new GTTFont(font), line, 300, y)), -1);
            y = static_cast<int16_t>(y + 200);
        }
        if (printer.endPage() != -1 || printer.endDocument() != -1) return {};
        return printer.job();
    }

    std::vector<std::unique_ptr<GTTFont>> m_fonts;
};

TEST_F(PostScriptTrueTypeTextTest, BothDownloadsRenderTheirWordsWithInkInTheirBoxes)
{
    for (const bool type42 : {true, false}) {
        SCOPED_TRACE(type42 ? "Type 42" : "Type 1");
        const std::vector<uint8_t> bytes = job(type42, {codesOf("Hello World"), codesOf("Quick brown fox")}, dejaVu());
        ASSERT_FALSE(bytes.empty());
        EXPECT_TRUE(RendersCleanly(bytes));
        const std::vector<PageRaster> pages = renderedPages(bytes, 100);
        ASSERT_EQ(pages.size(), 1u);
        // The first line's letters stand on the baseline at y 600, 60 dots
        // apart from x 300.
        EXPECT_TRUE(inkIn(pages[0], 100, 300, 530, 960, 600));
        EXPECT_FALSE(inkIn(pages[0], 100, 1200, 100, 4000, 400));
        const std::string words = renderedText(bytes);
        EXPECT_NE(words.find("Hello"), std::string::npos) << words;
        EXPECT_NE(words.find("World"), std::string::npos) << words;
        EXPECT_NE(words.find("fox"), std::string::npos) << words;
    }
}

TEST_F(PostScriptTrueTypeTextTest, Type42GlyphsGoIntoTheStringsOfTheirPage)
{
    const std::vector<uint8_t> bytes = job(true, {codesOf("AB"), codesOf("BA C")}, dejaVu());
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(occurrences(text, "/fontstring001000 [<"), 1u);
    EXPECT_EQ(occurrences(text, "1 0 initFont"), 1u);
    EXPECT_EQ(occurrences(text, "/F001000 t42newfontname t42mF"), 1u);
    // A, B, space and C: each glyph once, into the first glyph string.
    EXPECT_EQ(occurrences(text, "fontstring001000 1 get<"), 3u);
    // Page 0 lists no code below 32.
    const size_t list = text.find("t42BBC\r\n");
    const size_t end = text.find("t42EBC", list);
    ASSERT_NE(list, std::string::npos);
    const std::string pairs = text.substr(list, end - list);
    for (int code = 0; code < 32; ++code)
        EXPECT_EQ(pairs.find("/G" + std::to_string(code) + " "), std::string::npos) << code;
    EXPECT_NE(pairs.find("/G32 "), std::string::npos);
}

TEST_F(PostScriptTrueTypeTextTest, SixteenBitCodesAreShownOneRunPerPage)
{
    // 0x0121 and 0x0122 on page 1, 0x0221 on page 2; 60 dots apart.
    const std::vector<uint8_t> bytes = job(true, {{0x0121, 0x0221, 0x0122}}, dejaVu());
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("300 600 Q\r\n"), std::string::npos);
    const size_t first = text.find("/F001001 DF");
    const size_t second = text.find("/F001002 DF");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    // The page 2 character's advance joins the first one's; the last
    // character of a line has none.
    EXPECT_NE(text.find("<2122> [120 0 ]", first), std::string::npos);
    EXPECT_NE(text.find("360 600 Q", first), std::string::npos);
    EXPECT_NE(text.find("<21>  0  SH", second), std::string::npos);
    // Resource /DDL002001 (page, then font) beside the user name /F001002.
    EXPECT_NE(text.find("1 2 initFont"), std::string::npos);
    EXPECT_NE(text.find("/F001002 t42newfontname t42mF"), std::string::npos);
    EXPECT_TRUE(RendersCleanly(bytes));
}

TEST_F(PostScriptTrueTypeTextTest, EachType1PageFontIsDefinedOnce)
{
    // 223 Cyrillic letters fill printer codes 0x121 to 0x1FF; the second
    // string brings five more, on page 2.
    std::vector<uint16_t> first;
    for (uint16_t code = 0x410; code < 0x410 + 223; ++code)
        first.push_back(code);
    std::vector<uint16_t> second(first.begin(), first.begin() + 10);
    for (uint16_t code = 0x410 + 223; code < 0x410 + 228; ++code)
        second.push_back(code);
    const std::vector<uint8_t> bytes = job(false, {first, second}, dejaVu(40));
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(occurrences(text, "/F001001 /DDL001001 t1mF"), 1u);
    EXPECT_EQ(occurrences(text, "/F001002 /DDL001002 t1mF"), 1u);
    EXPECT_EQ(occurrences(text, " DefineNewType1Font\r\n"), 2u);
    EXPECT_TRUE(RendersCleanly(bytes));
}

TEST_F(PostScriptTrueTypeTextTest, AType1GlyphSectionDisassembles)
{
    const std::vector<uint8_t> bytes = job(false, {codesOf("Ab")}, dejaVu());
    const std::string text(bytes.begin(), bytes.end());
    // The glyph batch: the eexec section after the one that ends the font.
    const size_t font = text.find(" DefineNewType1Font\r\n");
    ASSERT_NE(font, std::string::npos);
    const size_t batch = text.find("currentfile eexec\r\n", font);
    ASSERT_NE(batch, std::string::npos);
    const size_t end = text.find("cleartomark\r\n", batch);
    ASSERT_NE(end, std::string::npos);
    // The section decrypted here, its private dictionary's /RD told first
    // (it came in the font's own section), and encrypted again for t1disasm.
    std::string hex;
    for (size_t at = text.find("\r\n", batch) + 2; at < end; ++at)
        if (std::isxdigit(static_cast<unsigned char>(text[at])) != 0) hex += text[at];
    std::string plain = "    /Private 8 dict dup begin /RD{string currentfile exch readstring pop}def /ND{def}def\n";
    uint16_t r = 55665;
    for (size_t at = 0; at + 1 < hex.size(); at += 2) {
        const auto c = static_cast<uint8_t>(std::stoi(hex.substr(at, 2), nullptr, 16));
        const auto p = static_cast<uint8_t>(c ^ (r >> 8));
        r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
        if (at >= 8) plain += static_cast<char>(p);
    }
    // t1disasm reads one definition a line.
    for (size_t at = plain.find(" ND /G"); at != std::string::npos; at = plain.find(" ND /G", at + 4))
        plain[at + 3] = '\n';
    std::string again;
    r = 55665;
    for (const char each : plain) {
        const auto c = static_cast<uint8_t>(static_cast<uint8_t>(each) ^ (r >> 8));
        r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
        static constexpr char kDigits[] = "0123456789abcdef";
        again += kDigits[c >> 4];
        again += kDigits[c & 15];
        if (again.size() % 65 == 64) again += '\n';
    }
    const ScratchDirectory directory;
    const std::filesystem::path file = directory.path() / "glyphs.pfa";
    std::ofstream(file, std::ios::binary) << "%!PS-AdobeFont-1.0: KVGlyphs 001.000\n/FontName /KVGlyphs def\n"
                                          << "currentfile eexec\n"
                                          << again << "\n"
                                          << std::string(64, '0') << "\ncleartomark\n";
    int status = 0;
    const std::string listing = runProgram("t1disasm '" + file.string() + "'", &status);
    ASSERT_EQ(status, 0) << listing;
    // Two charstrings, each beginning with its side bearings and width.
    size_t found = 0;
    for (size_t at = listing.find("/G"); at != std::string::npos; at = listing.find("/G", at + 1)) {
        const size_t open = listing.find('{', at);
        const size_t first = listing.find_first_not_of(" \t\r\n", open + 1);
        ASSERT_NE(first, std::string::npos);
        const size_t lineEnd = listing.find('\n', first);
        EXPECT_NE(listing.substr(first, lineEnd - first).find("sbw"), std::string::npos) << listing;
        ++found;
    }
    EXPECT_EQ(found, 2u) << listing;
}

// A TrueType font whose tables are given: eleven of them, the glyph data
// `glyphs` glyphs of 1000 bytes each; 'A' onwards map to glyphs 1 onwards.
class TableFont : public GTTFont {
public:
    TableFont(const GFontRequest& request, uint16_t glyphs, bool allTables) : GTTFont(request)
    {
        const auto be16 = [](std::vector<uint8_t>& out, size_t at, uint16_t v) {
            if (out.size() < at + 2) out.resize(at + 2);
            out[at] = static_cast<uint8_t>(v >> 8);
            out[at + 1] = static_cast<uint8_t>(v);
        };
        std::vector<uint8_t>& head = m_tables[PSTrueTypeData::eHead];
        head.assign(54, 0);
        be16(head, 18, 1000);
        be16(head, 50, 1);  // long 'loca' offsets
        std::vector<uint8_t>& maxp = m_tables[PSTrueTypeData::eMaxp];
        maxp.assign(6, 0);
        be16(maxp, 4, glyphs);
        std::vector<uint8_t>& hhea = m_tables[PSTrueTypeData::eHhea];
        hhea.assign(36, 0);
        be16(hhea, 34, 1);
        m_tables[PSTrueTypeData::eHmtx] = {0x02, 0x58, 0x00, 0x00};
        std::vector<uint8_t>& loca = m_tables[PSTrueTypeData::eLoca];
        for (uint32_t g = 0; g <= glyphs; ++g) {
            const uint32_t offset = g == 0 ? 0 : (g - 1) * 1000;
            loca.insert(loca.end(),
                {static_cast<uint8_t>(offset >> 24), static_cast<uint8_t>(offset >> 16),
                    static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset)});
        }
        m_tables[PSTrueTypeData::eGlyf].assign((glyphs - 1) * 1000u, 0);
        // One format 4 segment 'A'.. onwards (glyph = code - 64), and the end.
        std::vector<uint8_t>& cmap = m_tables[PSTrueTypeData::eCmap];
        const uint16_t last = static_cast<uint16_t>('A' + glyphs - 2);
        const std::vector<uint16_t> words = {0, 1, 3, 1, 0, 12, 4, 32, 0, 4, 4, 1, 0, last, 0xFFFF, 0, 'A', 0xFFFF,
            static_cast<uint16_t>(1 - 'A'), 1, 0, 0};
        for (size_t i = 0; i < words.size(); ++i)
            be16(cmap, 2 * i, words[i]);
        if (allTables)
            for (const uint32_t index : {PSTrueTypeData::eCvt, PSTrueTypeData::eFpgm, PSTrueTypeData::ePrep,
                     PSTrueTypeData::eVhea, PSTrueTypeData::eVmtx})
                m_tables[index] = {1, 2, 3, 4};
        else
            m_tables[PSTrueTypeData::ePrep] = {1, 2, 3, 4};
    }

    uint32_t tableLength(uint32_t index) override
    {
        const auto found = m_tables.find(index);
        return found == m_tables.end() ? 0 : static_cast<uint32_t>(found->second.size());
    }
    uint32_t readTable(uint32_t index, int32_t, GByteBlock*& block) override
    {
        block = nullptr;
        const uint32_t length = tableLength(index);
        if (length == 0) return 0;
        auto* bytes = new uint8_t[length];
        std::copy(m_tables[index].begin(), m_tables[index].end(), bytes);
        block = new GByteBlock(bytes, length, 1);
        return length;
    }

private:
    std::map<uint32_t, std::vector<uint8_t>> m_tables;
};

uint16_t imageWord(const std::vector<uint8_t>& image, size_t at)
{
    return static_cast<uint16_t>((image.at(at) << 8) | image.at(at + 1));
}

TEST_F(PostScriptTrueTypeTextTest, TheTableImageListsItsTablesInOrder)
{
    const struct {
        bool allTables;
        uint16_t tables;
        uint16_t searchRange;
        uint16_t entrySelector;
        uint16_t rangeShift;
    } cases[] = {{true, 11, 128, 3, 48}, {false, 7, 64, 2, 48}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tables);
        TableFont font(testFontRequest(dejaVuId()), 151, c.allTables);
        PSTrueTypeData data;
        ASSERT_TRUE(data.load(font));
        const PSTrueTypeData::Type42Layout& layout = data.type42Layout();
        EXPECT_EQ(imageWord(layout.image, 4), c.tables);
        EXPECT_EQ(imageWord(layout.image, 6), c.searchRange);
        EXPECT_EQ(imageWord(layout.image, 8), c.entrySelector);
        EXPECT_EQ(imageWord(layout.image, 10), c.rangeShift);
        // The last entry is 'glyf', pointing past the image's end.
        const size_t last = 12 + 16u * (c.tables - 1u);
        EXPECT_EQ(std::string(layout.image.begin() + static_cast<long>(last),
                      layout.image.begin() + static_cast<long>(last) + 4),
            "glyf");
        EXPECT_EQ(imageWord(layout.image, last + 10), layout.image.size() & 0xFFFF);
        // 150000 bytes of 1000-byte glyphs: chunks of whole glyphs.
        ASSERT_EQ(layout.chunks.size(), 3u);
        EXPECT_EQ(layout.chunks[0].length(), 65000u);
        EXPECT_EQ(layout.chunks[1].length(), 65000u);
        EXPECT_EQ(layout.chunks[2].length(), 20000u);
    }
}

TEST_F(PostScriptTrueTypeTextTest, LongGlyphDataIsReservedAsSeveralStrings)
{
    GFontRequest request = testFontRequest(dejaVuId());
    request.info.emSize = 100;
    const TableFont font(request, 151, true);
    PostScriptPrinter printer;
    ASSERT_EQ(printer.startDocument(), -1);
    ASSERT_EQ(printer.startPage(), -1);
    // 'A' is glyph 1 at offset 0; the glyph of code 'A' + 70 is glyph 71,
    // in the second chunk at 5000.
    ASSERT_EQ(printer.send(wideText(new TableFont(font), {'A', 'A' + 70}, 300, 600)), -1);
    ASSERT_EQ(printer.endPage(), -1);
    ASSERT_EQ(printer.endDocument(), -1);
    const std::string text = printer.text();
    EXPECT_NE(text.find("> 65000 string 65000 string 20000 string ] def\r\n\r\n"), std::string::npos);
    EXPECT_NE(text.find("fontstring001000 1 get<"), std::string::npos);
    EXPECT_NE(text.find("> 0 exch putinterval"), std::string::npos);
    EXPECT_NE(text.find("fontstring001000 2 get<"), std::string::npos);
    EXPECT_NE(text.find("> 5000 exch putinterval"), std::string::npos);
}

TEST_F(PostScriptTrueTypeTextTest, TablesPastOneStringAreSentAsSeveral)
{
    for (const bool type42 : {true, false}) {
        SCOPED_TRACE(type42 ? "Type 42" : "Type 1");
        const std::vector<uint8_t> bytes = job(type42, {codesOf("ABE")}, dejaVu(100, "dl-bigtables.ttf"));
        const std::string text(bytes.begin(), bytes.end());
        // The tables up to 'hmtx' fill the first string and 'loca' the
        // second; the glyphs go into the third.
        if (type42) {
            EXPECT_EQ(occurrences(text, ">\r\n<\r\n"), 1u);
            EXPECT_NE(text.find("fontstring001000 2 get<"), std::string::npos);
        }
        EXPECT_TRUE(RendersCleanly(bytes));
        const std::vector<PageRaster> pages = renderedPages(bytes, 100);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_TRUE(inkIn(pages[0], 100, 300, 530, 460, 600));
    }
}

TEST_F(PostScriptTrueTypeTextTest, AJobOfSixHundredFontsPrintsTheLastOnes)
{
    PostScriptPrinter printer;
    ASSERT_EQ(printer.startDocument(psSettings({{eAttr_PostScriptTrueTypeFormat, 0}})), -1);
    ASSERT_EQ(printer.startPage(), -1);
    // Each string in a font of its own: the bodies differ, so no record is
    // shared and the font numbers run to 600.
    for (int n = 0; n < 600; ++n) {
        GFontRequest request = testFontRequest(generatedFontId("dl-plain.ttf"));
        request.info.emSize = static_cast<int16_t>(40 + n % 7);
        request.rendition.flags = 1;
        const GTTFont own(request);
        ASSERT_EQ(printer.send(wideText(new GTTFont(own), codesOf("AB"), static_cast<int16_t>(100 + (n % 20) * 200),
                      static_cast<int16_t>(200 + (n / 20) * 200))),
            -1);
    }
    ASSERT_EQ(printer.endPage(), -1);
    ASSERT_EQ(printer.endDocument(), -1);
    const std::string text = printer.text();
    EXPECT_EQ(occurrences(text, "/F600000 t42newfontname t42mF"), 1u);
    EXPECT_EQ(occurrences(text, "fontstring600000 1 get<"), 2u);
    EXPECT_TRUE(RendersCleanly(printer.job()));
    const std::vector<PageRaster> pages = renderedPages(printer.job(), 100);
    ASSERT_EQ(pages.size(), 1u);
    // The last string, font 600, stands at (3900, 6000).
    EXPECT_TRUE(inkIn(pages[0], 100, 3900, 5960, 3990, 6000));
}

TEST_F(PostScriptTrueTypeTextTest, AWholeFaceCarriesAllItsGlyphs)
{
    const GTTFont& font = dejaVu(100);
    PostScriptPrinter printer;
    ASSERT_EQ(printer.startDocument(psSettings({{eAttr_PostScriptTrueTypeFormat, 0}})), -1);
    ASSERT_EQ(printer.startPage(), -1);
    auto* face = new GDownloadFace(new GTTFont(font), 16);
    (void)face->setFontNumber(7);
    ASSERT_EQ(printer.send(face), -1);
    ASSERT_EQ(printer.send(wideText(new GTTFont(font), codesOf("Face"), 300, 600)), -1);
    ASSERT_EQ(printer.endPage(), -1);
    ASSERT_EQ(printer.endDocument(), -1);
    const std::string text = printer.text();
    EXPECT_EQ(occurrences(text, "/F007000 t42newfontname t42mF"), 1u);
    // The glyph data goes whole with the face: no string is left to fill.
    EXPECT_EQ(text.find("string] def"), std::string::npos);
    EXPECT_EQ(occurrences(text, "/fontstring007000 [<"), 1u);
    EXPECT_NE(text.find("/F007000 DF"), std::string::npos);
    EXPECT_TRUE(RendersCleanly(printer.job()));
    const std::vector<PageRaster> pages = renderedPages(printer.job(), 100);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(inkIn(pages[0], 100, 300, 530, 520, 600));
}

// ---- Printer-resident fonts and bitmap fonts ----

// A configuration whose printer holds `fonts` in its own font list.
GConfiguration* residentFonts(const std::vector<GDeviceFontDescription>& fonts)
{
    auto* list = new GDeviceFontList(eAttr_Key424);
    for (const GDeviceFontDescription& each : fonts)
        list->append(each);
    auto* lists = new GDeviceFontListComposite;
    lists->insert(list);
    auto* configuration = new GConfiguration;
    configuration->insert(lists);
    return configuration;
}

GDeviceFontDescription resident(const char* faces, const char* selection, std::vector<int32_t> sets)
{
    return GDeviceFontDescription(faces, selection, sets.front(), sets, 400, 0, 32, 0, 1, 0, 0, 2);
}

GTextStringGraphic* byteText(GFont* font, int32_t encoding, const std::string& text, int16_t x, int16_t y)
{
    std::vector<int16_t> widths(text.size(), 50);
    const uint32_t origin = static_cast<uint16_t>(x) | (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
    auto* command = new GTextStringGraphic(
        font, encoding, text.data(), widths.data(), static_cast<uint16_t>(widths.size()), origin, nullptr, nullptr);
    command->ownData();
    return command;
}

TEST(PostScriptDeviceFontTest, AResidentFontIsReencodedOncePerJob)
{
    const GBitmapFont font(fontRequest("Helvetica", 100, 4));
    PostScriptPrinter printer(residentFonts({resident("Sans,Helvetica,", "Helvetica", {4})}));
    ASSERT_EQ(printer.startDocument(), -1);
    ASSERT_EQ(printer.startPage(), -1);
    ASSERT_EQ(printer.send(byteText(new GBitmapFont(font), 4, "Caf\xE9 one", 300, 600)), -1);
    ASSERT_EQ(printer.send(byteText(new GBitmapFont(font), 4, "two", 300, 800)), -1);
    ASSERT_EQ(printer.endPage(), -1);
    ASSERT_EQ(printer.startPage(), -1);
    ASSERT_EQ(printer.send(byteText(new GBitmapFont(font), 4, "three", 300, 600)), -1);
    ASSERT_EQ(printer.endPage(), -1);
    ASSERT_EQ(printer.endDocument(), -1);
    const std::string text = printer.text();
    EXPECT_EQ(occurrences(text, "mappings 0 ["), 1u);
    EXPECT_EQ(occurrences(text, "(Helvetica000) DF"), 3u);
    EXPECT_NE(text.find("<436166E9206F6E65>"), std::string::npos);
    EXPECT_EQ(text.find("DefineNewFont"), std::string::npos);
    EXPECT_TRUE(RendersCleanly(printer.job()));
    const std::vector<PageRaster> pages = renderedPages(printer.job(), 100);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(inkIn(pages[0], 100, 300, 530, 700, 600));
    EXPECT_TRUE(inkIn(pages[1], 100, 300, 530, 500, 600));
}

// Conversions of Unicode text go through the platform's converter.
class PostScriptUnicodeDeviceFontTest : public HostFactoryFixture { };

TEST_F(PostScriptUnicodeDeviceFontTest, UnicodeTextTakesTheFirstSetThatHoldsIt)
{
    const GBitmapFont font(fontRequest("Helvetica", 100, 4));
    // Code pages 1252 then 1250: "é" is 0xE9 in the first.
    PostScriptPrinter printer(residentFonts({resident("Helvetica,", "Helvetica", {4, 5})}));
    ASSERT_EQ(printer.startDocument(), -1);
    ASSERT_EQ(printer.startPage(), -1);
    ASSERT_EQ(printer.send(wideText(new GBitmapFont(font), {0xE9}, 300, 600)), -1);
    // "ő" is only in code page 1250, as 0xF5.
    ASSERT_EQ(printer.send(wideText(new GBitmapFont(font), {0x151}, 300, 800)), -1);
    ASSERT_EQ(printer.endPage(), -1);
    ASSERT_EQ(printer.endDocument(), -1);
    const std::string text = printer.text();
    EXPECT_NE(text.find("(Helvetica000) DF \r\n<E9>"), std::string::npos) << text;
    EXPECT_NE(text.find("mappings 1 ["), std::string::npos);
    EXPECT_NE(text.find("(Helvetica001) DF \r\n<F5>"), std::string::npos);
    EXPECT_TRUE(RendersCleanly(printer.job()));
}

TEST(PostScriptDeviceFontTest, ASelectionStringCannotEndItsString)
{
    const GBitmapFont font(fontRequest("Odd", 100, 4));
    PostScriptPrinter printer(residentFonts({resident("Odd,", "A)B\\C\x01", {4})}));
    ASSERT_EQ(printer.startDocument(), -1);
    ASSERT_EQ(printer.startPage(), -1);
    ASSERT_EQ(printer.send(byteText(new GBitmapFont(font), 4, "x", 300, 600)), -1);
    ASSERT_EQ(printer.endPage(), -1);
    ASSERT_EQ(printer.endDocument(), -1);
    EXPECT_NE(printer.text().find("(A\\)B\\\\C\\001000) DF"), std::string::npos) << printer.text();
}

// A bitmap font whose glyphs are 9 dots wide and 12 rows high: a frame.
class FrameBitmapFont : public GBitmapFont {
public:
    explicit FrameBitmapFont(const GFontRequest& request) : GBitmapFont(request) { }
    FrameBitmapFont(const FrameBitmapFont& other) = default;

    uint32_t glyphBitmap(uint16_t code, int32_t, GGlyphCell& cell, GByteBlock*& image) override
    {
        if (code == ' ') {
            image = nullptr;
            cell = GGlyphCell {};
            return 0;
        }
        cell = GGlyphCell {2, 12, 9, 12, 9};
        auto* bytes = new uint8_t[4 * 12]();
        for (int row = 0; row < 12; ++row) {
            bytes[row * 4] = row == 0 || row == 11 ? 0xFF : 0x80;
            bytes[row * 4 + 1] = 0x80;
        }
        image = new GByteBlock(bytes, 4 * 12, 1);
        return 4 * 12;
    }
};

TEST(PostScriptBitmapFontTest, BitmapGlyphsGoAsType3ImageMasks)
{
    const FrameBitmapFont font(fontRequest("Pixel", 20, 4));
    PostScriptPrinter printer;
    ASSERT_EQ(printer.startDocument(), -1);
    ASSERT_EQ(printer.startPage(), -1);
    ASSERT_EQ(printer.send(byteText(new FrameBitmapFont(font), 4, "AB A", 300, 600)), -1);
    ASSERT_EQ(printer.send(byteText(new FrameBitmapFont(font), 4, "BC", 300, 800)), -1);
    ASSERT_EQ(printer.endPage(), -1);
    ASSERT_EQ(printer.endDocument(), -1);
    const std::string text = printer.text();
    EXPECT_EQ(occurrences(text, "1 0 20 20 DefineNewFont /F001000 /DDL001000 t3mF"), 1u);
    // Nine dots a row: two bytes, four digits.
    EXPECT_NE(text.find("] AddImg\r\nFF80\r\n8080\r\n"), std::string::npos);
    EXPECT_EQ(occurrences(text, "] AddImg\r\n"), 3u);
    EXPECT_EQ(occurrences(text, "] AddImg \r\n\r\n"), 1u);
    EXPECT_TRUE(RendersCleanly(printer.job()));
    const std::vector<PageRaster> pages = renderedPages(printer.job(), 300);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(inkIn(pages[0], 300, 300, 585, 320, 600));
    EXPECT_TRUE(inkIn(pages[0], 300, 300, 785, 320, 800));
}

TEST(PostScriptBitmapFontTest, AfterADoubleByteFontEachPageEndsItsType3Fonts)
{
    GFontRequest request = fontRequest("Pixel", 20, 17);
    request.info.lastCharacter = 0xFFFF;
    const FrameBitmapFont font(request);
    PostScriptPrinter printer;
    ASSERT_EQ(printer.startDocument(), -1);
    for (int page = 0; page < 2; ++page) {
        ASSERT_EQ(printer.startPage(), -1);
        ASSERT_EQ(printer.send(wideText(new FrameBitmapFont(font), {'A', 0x3042, 'B'}, 300, 600)), -1);
        ASSERT_EQ(printer.endPage(), -1);
    }
    ASSERT_EQ(printer.endDocument(), -1);
    const std::string text = printer.text();
    EXPECT_TRUE(printer.generator->cjkFontUsed());
    // Pages 0 and 1 of the font each emptied at both page ends, and defined
    // again with their glyphs on the second page.
    EXPECT_EQ(occurrences(text, "1 0 100 100 DefineNewFont /F001000 /DDL001000 t3mF %%Font Delete"), 2u);
    EXPECT_EQ(occurrences(text, "1 1 100 100 DefineNewFont /F001001 /DDL001001 t3mF %%Font Delete"), 2u);
    EXPECT_EQ(occurrences(text, "1 0 20 20 DefineNewFont /F001000"), 2u);
    EXPECT_EQ(occurrences(text, "] AddImg\r\n"), 6u);
    EXPECT_TRUE(RendersCleanly(printer.job()));
    const std::vector<PageRaster> pages = renderedPages(printer.job(), 300);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(inkIn(pages[1], 300, 300, 585, 420, 600));
}

// The records the generator's list holds.
size_t recordCount(GPostScript& generator)
{
    auto* list = dynamic_cast<GPostScriptDownloadedFontList*>(generator.downloadedFonts());
    if (list == nullptr) return 0;
    size_t count = 0;
    for (std::unique_ptr<GPostScriptDownloadedFontRef> at(list->firstFont()); at; at.reset(list->nextFont()))
        ++count;
    return count;
}

// Each string brings a font object of its own; the second finds the record
// the first made instead of making (and downloading) another.
TEST_F(PostScriptTrueTypeTextTest, TwoStringsOfOneFontShareOneRecord)
{
    const FrameBitmapFont bitmaps(fontRequest("Pixel", 20, 4));
    const GTTFont& outlines = dejaVu();
    const struct {
        const char* kind;
        int32_t trueTypeFormat;
        bool bitmap;
        const char* definition;
    } cases[] = {{"Type 42", 0, false, "/F001000 t42newfontname t42mF"},
        {"Type 1", 1, false, "/F001000 /DDL001000 t1mF"},
        {"Type 3", 0, true, "DefineNewFont /F001000 /DDL001000 t3mF"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto font = [&]() -> GFont* {
            if (c.bitmap) return new FrameBitmapFont(bitmaps);
            return new GTTFont(outlines);
        };
        PostScriptPrinter printer;
        ASSERT_EQ(printer.startDocument(psSettings({{eAttr_PostScriptTrueTypeFormat, c.trueTypeFormat}})), -1);
        ASSERT_EQ(printer.startPage(), -1);
        ASSERT_EQ(printer.send(wideText(font(), codesOf("AB"), 300, 600)), -1);
        ASSERT_EQ(printer.send(wideText(font(), codesOf("BA"), 300, 800)), -1);
        EXPECT_EQ(recordCount(*printer.generator), 1u);
        ASSERT_EQ(printer.endPage(), -1);
        ASSERT_EQ(printer.endDocument(), -1);
        const std::string text = printer.text();
        EXPECT_EQ(occurrences(text, c.definition), 1u) << text;
        EXPECT_EQ(text.find("/F002"), std::string::npos);
    }
}

// The font and code ("[9 32") of each glyph a string sends by itself, not
// as part of a whole face.
std::vector<std::string> glyphsSentByStrings(const std::string& text)
{
    std::vector<std::string> sent;
    for (size_t at = text.find("] AddImg"); at != std::string::npos; at = text.find("] AddImg", at + 1)) {
        if (text.compare(at, 11, "] AddImgStd") == 0) continue;
        const size_t line = text.rfind('[', at);
        const size_t second = text.find(' ', text.find(' ', line) + 1);
        sent.push_back(text.substr(line, second - line));
    }
    return sent;
}

// A string in a downloaded face finds the face's font and sends only the
// glyphs the face does not hold under their own codes.
TEST(PostScriptBitmapFontTest, ADownloadedBitmapFaceRendersItsTextWithoutSendingItsGlyphsAgain)
{
    const struct {
        const char* name;
        int32_t set;
        std::vector<uint16_t> codes;
        std::vector<std::string> sent;
        int16_t lastX;
    } cases[] = {
        {"letters only", 4, codesOf("ABBA"), {}, 450},
        // The face's /space is the glyph of 0xA0, which takes the name again.
        {"with a space", 4, codesOf("AB A"), {"[9 32"}, 450},
        // The euro sign is remapped to 0x121, a page the face does not have.
        {"Unicode", 16, {'A', 0xE9, 0x20AC}, {"[9 33"}, 420},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameBitmapFont font(fontRequest("Pixel", 20, c.set));
        PostScriptPrinter printer;
        ASSERT_EQ(printer.startDocument(), -1);
        ASSERT_EQ(printer.startPage(), -1);
        auto* face = new GDownloadFace(new FrameBitmapFont(font), c.set);
        (void)face->setFontNumber(9);
        ASSERT_EQ(printer.send(face), -1);
        if (c.set == 16) {
            ASSERT_EQ(printer.send(wideText(new FrameBitmapFont(font), c.codes, 300, 600)), -1);
        } else {
            const std::string bytes(c.codes.begin(), c.codes.end());
            ASSERT_EQ(printer.send(byteText(new FrameBitmapFont(font), 4, bytes, 300, 600)), -1);
        }
        ASSERT_EQ(printer.endPage(), -1);
        ASSERT_EQ(printer.endDocument(), -1);
        const std::string text = printer.text();
        EXPECT_EQ(occurrences(text, "DefineNewFont /F009000 /DDL009000 t3mF"), 1u);
        // Every inked code of the face (all but 0 and the space) goes under
        // its Windows Latin 1 name; the string then finds the face's font
        // rather than making one of its own.
        if (c.set == 4) {
            EXPECT_EQ(occurrences(text, "] AddImgStd\r\n"), 254u);
        }
        EXPECT_EQ(glyphsSentByStrings(text), c.sent);
        EXPECT_EQ(text.find("/F001000"), std::string::npos);
        EXPECT_NE(text.find("/F009000 DF"), std::string::npos);
        EXPECT_TRUE(RendersCleanly(printer.job()));
        const std::vector<PageRaster> pages = renderedPages(printer.job(), 300);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_TRUE(inkIn(pages[0], 300, 300, 585, 320, 600));
        EXPECT_TRUE(inkIn(pages[0], 300, c.lastX, 585, c.lastX + 20, 600));
        EXPECT_FALSE(inkIn(pages[0], 300, 300, 700, 600, 900));
    }
}

}  // namespace
