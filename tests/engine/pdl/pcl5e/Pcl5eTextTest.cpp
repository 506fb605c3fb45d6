// Text through the PCL 5e generator: character sets and symbol sets, printer
// fonts matched by face list and selected by template or by name, the
// selection cache, characters as cursor moves and bytes, labels for rotated
// and cut text, TrueType, bitmap and glyph soft fonts, and the rendering
// driver's font questions, byte for byte.
#include "engine/commands/GTextStringGraphic.h"
#include "engine/fonts/GBitmapFont.h"
#include "engine/fonts/GDeviceFontList.h"
#include "engine/fonts/GDeviceFontListComposite.h"
#include "engine/fonts/GFontRequest.h"
#include "engine/fonts/GTTFilePool.h"
#include "engine/fonts/GTTFont.h"
#include "engine/fonts/unicode.h"
#include "engine/foundation/GCapabilities.h"
#include "engine/foundation/GPoint.h"
#include "engine/foundation/MPersistentComposite.h"
#include "engine/foundation/osfactry.h"
#include "engine/graphics/GClipToSingleRectangle.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/host/HostOSFactory.h"
#include "engine/host/HostTTFilePool.h"
#include "engine/pdl/DeviceFontMatch.h"
#include "engine/pdl/pcl5e/GPcl5eDownloadedFontRef.h"
#include "engine/raster/GByteBlock.h"
#include "tests/engine/fonts/TestFonts.h"
#include "tests/engine/pdl/PdlTextSupport.h"
#include "tests/engine/pdl/pcl5e/Pcl5eJobSupport.h"
#include "tests/support/TextCounts.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A named namespace: the tests of this directory share one unity source.
namespace pcl5e_text_test {

using namespace kv::test;

const std::string kEsc = "\x1b";

// The shared request with the ascent, the character widths and the
// resolution of a 600 dpi printer.
GFontRequest fontRequest(const char* face, int16_t emSize = 50, int32_t characterSet = 4, uint32_t flags = 0)
{
    GFontRequest r = kv::test::fontRequest(face, emSize, characterSet, flags);
    r.info.ascent = 40;
    r.info.maxCharWidth = 30;
    r.info.averageCharWidth = 25;
    r.info.xResolution = 600;
    r.info.yResolution = 600;
    return r;
}

// A bitmap font whose glyphs are 8 rows of 4 bytes padded from 12 pixels:
// row r holds the code and r; code 'Z' has no glyph.
class RowsFont : public GBitmapFont {
public:
    explicit RowsFont(const GFontRequest& request) : GBitmapFont(request) { }
    RowsFont(const RowsFont& other) = default;
    int16_t fontKind() const override { return 1; }

    uint32_t glyphBitmap(uint16_t code, int32_t, GGlyphCell& cell, GByteBlock*& image) override
    {
        image = nullptr;
        cell = GGlyphCell {1, 7, 12, 8, 12};
        if (code == 'Z') return 0;
        auto* bytes = new uint8_t[32]();
        for (uint8_t r = 0; r < 8; ++r) {
            bytes[r * 4] = static_cast<uint8_t>(code);
            bytes[r * 4 + 1] = r;
            bytes[r * 4 + 2] = 0xEE;  // padding, never sent
        }
        image = new GByteBlock(bytes, 32, 1);
        return 32;
    }
};

GDeviceFontDescription description(const char* faces, const char* selection, std::vector<int32_t> sets,
    int32_t selectionKind = 0, int32_t scalable = 1, int16_t height = 0, uint16_t weight = 400, int32_t italic = 0)
{
    return GDeviceFontDescription(faces, selection, 4, sets, weight, italic, 48, 1, scalable, height, 0, selectionKind);
}

// 8-bit text at (x, y) with the given advances.
GTextStringGraphic* byteText(GFont* font, const std::string& text, int16_t advance, int16_t x, int16_t y)
{
    std::vector<int16_t> widths(text.size(), advance);
    const uint32_t origin = static_cast<uint16_t>(x) | (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
    auto* command = new GTextStringGraphic(font, font->characterSet(), text.data(), widths.data(),
        static_cast<uint16_t>(text.size()), origin, nullptr, nullptr);
    command->ownData();
    return command;
}

// 16-bit codes of character set `encoding`, one every `advance` dots.
GTextStringGraphic* wideText(
    GFont* font, const std::vector<uint16_t>& codes, int32_t encoding, int16_t advance, int16_t x, int16_t y)
{
    std::vector<GPoint> positions;
    for (size_t i = 0; i < codes.size(); ++i)
        positions.emplace_back(static_cast<int16_t>(x + advance * static_cast<int16_t>(i)), y);
    auto* owned = new uint16_t[codes.size()];
    std::copy(codes.begin(), codes.end(), owned);
    return new GTextStringGraphic(
        font, owned, 1, encoding, positions.data(), static_cast<uint16_t>(codes.size()), nullptr);
}

std::string cursor(int x, int y) { return kEsc + "*p" + std::to_string(x) + "x" + std::to_string(y) + "Y"; }
std::string cursorX(int x) { return kEsc + "*p" + std::to_string(x) + "X"; }

// The bytes of a one-page job's page after its set-up, up to its copies and
// form feed; "?" when the job does not have that frame. What the document's
// end adds (soft fonts deleted) is left out.
std::string textPage(const std::function<void(Pcl5ePrinter&)>& draw, GConfiguration* configuration = nullptr)
{
    Pcl5ePrinter printer(configuration);
    if (printer.startDocument() != -1 || printer.startPage() != -1) return "?";
    draw(printer);
    if (printer.endPage() != -1 || printer.endDocument() != -1) return "?";
    const std::string all = printer.text();
    const std::string head = kPclJobStart + kPclPlainPage;
    const size_t end = all.rfind(kPclPageEnd);
    if (all.compare(0, head.size(), head) != 0 || end == std::string::npos || end < head.size()) return "?";
    return all.substr(head.size(), end - head.size());
}

TEST(Pcl5eTextTest, CharacterSetsMapToSymbolSetsAndDownloadEncodings)
{
    const struct {
        int32_t set;
        int16_t symbolSet;
        int32_t encoding;
    } cases[] = {{1, 1, 2}, {2, 2, 2}, {3, 621, 3}, {4, 629, 4}, {16, 590, 2}, {17, 619, 2}, {21, 616, 2}, {23, 596, 2},
        {24, 0, 24}, {53, 18540, 53}, {55, 460, 55}, {0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        EXPECT_EQ(GPcl5e::symbolSetFor(c.set), c.symbolSet);
        EXPECT_EQ(GPcl5e::downloadEncoding(c.set), c.encoding);
    }
}

// A printer font's face names are a comma-ended list; the plain equality of
// names never matched one.
TEST(Pcl5eTextTest, PrinterFontsMatchOnTheirFaceList)
{
    GFontInfo info;
    info.faceName = "Roman";
    info.weight = 400;
    info.characterSet = 4;
    info.emSize = 50;
    GFontInfo stretched = info;
    stretched.xScale = 2.0f;
    const struct {
        const char* name;
        const GFontInfo& info;
        GDeviceFontDescription description;
        bool matches;
    } cases[] = {
        {"first in the list", info, description("Roman,Gothic,", "s", {4}), true},
        {"later in the list", info, description("Gothic,Roman,", "s", {4}), true},
        {"a longer name", info, description("Romanesque,", "s", {4}), false},
        {"named plainly, as a font list file names it", info, description("Roman", "s", {4}), true},
        {"a longer plain name", info, description("Romanesque", "s", {4}), false},
        {"set not offered", info, description("Roman,", "s", {16}), false},
        {"bolder", info, description("Roman,", "s", {4}, 0, 1, 0, 700), false},
        {"italic", info, description("Roman,", "s", {4}, 0, 1, 0, 400, 1), false},
        {"fixed size, same size", info, description("Roman,", "s", {4}, 0, 0, 50), true},
        {"fixed size, stretched", stretched, description("Roman,", "s", {4}, 0, 0, 50), false},
        {"fixed size, other size", info, description("Roman,", "s", {4}, 0, 0, 60), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(matchesDeviceFont(c.info, c.description), c.matches);
    }
}

// The selection string is completed with the height, sent with the symbol
// set once, and a second string in the same font selects nothing.
TEST(Pcl5eTextTest, APrinterFontIsSelectedOnceForTwoStrings)
{
    const std::string page = drawnOnPage(
        [](Pcl5ePrinter& p) {
            auto* font = new KindFont(fontRequest("Roman"), 1);
            auto* again = new KindFont(*font);
            EXPECT_EQ(p.send(byteText(font, "Hi", 20, 100, 200)), -1);
            EXPECT_EQ(p.send(byteText(again, "!", 20, 100, 300)), -1);
        },
        printerFonts({description("Gothic,Roman,", "#1B(s#HEIGHTV", {3, 4})}));
    EXPECT_EQ(
        page, kEsc + "(19U" + kEsc + "(s6.00V" + cursor(100, 200) + "H" + cursorX(120) + "i" + cursor(100, 300) + "!");
}

// Selection by name: the name goes into the alphanumeric ID commands with
// '%' and '#' standing for themselves.
TEST(Pcl5eTextTest, APrinterFontSelectedByName)
{
    const std::string page = drawnOnPage(
        [](Pcl5ePrinter& p) { EXPECT_EQ(p.send(byteText(new KindFont(fontRequest("Roman"), 1), "A", 0, 0, 40)), -1); },
        printerFonts({description("Roman,", "N%1#", {4}, 2)}));
    const std::string name("N%1#");
    EXPECT_EQ(page,
        kEsc + "(19U" + kEsc + "(s20.00h6.00V" + kEsc + "&n5W" + std::string(1, '\0') + name + kEsc + "&n5W\x01" +
            name + kEsc + "&n5W\x02" + name + cursor(0, 40) + "A");
}

// 120 printable characters: the cursor moves and bytes go out as they were
// gathered; a control code is printed transparently.
TEST(Pcl5eTextTest, CharactersAndControlCodes)
{
    std::string line;
    for (int i = 0; i < 120; ++i)
        line += static_cast<char>('A' + i % 26);
    line[60] = '\x07';
    const std::string page = drawnOnPage(
        [&](Pcl5ePrinter& p) {
            EXPECT_EQ(p.send(byteText(new KindFont(fontRequest("Roman"), 1), line, 10, 0, 100)), -1);
        },
        printerFonts({description("Roman,", "#1B(s#HEIGHTV", {4})}));
    std::string expected = kEsc + "(19U" + kEsc + "(s6.00V" + cursor(0, 100) + "A";
    for (int i = 1; i < 120; ++i) {
        expected += cursorX(10 * i);
        if (i == 60) expected += kEsc + "&p1X";
        expected += line[static_cast<size_t>(i)];
    }
    EXPECT_EQ(page, expected);
}

// A first character half outside the clip goes out as a label in the
// vector language; the rest are characters.
TEST(Pcl5eTextTest, ACutFirstCharacterIsALabel)
{
    int32_t number = 0;
    const std::string page = textPage([&](Pcl5ePrinter& p) {
        const RowsFont font(fontRequest("Pixel"));
        auto* bundle = new GGraphicBundle;
        bundle->setClip(new GClipToSingleRectangle(GRect(100, 0, 1000, 1000), 0, 1, 0));
        auto* command = byteText(new RowsFont(font), "AB", 40, 90, 100);
        command->setState(bundle);
        EXPECT_EQ(p.send(command), -1);
        number = dynamic_cast<GPcl5eDownloadedFontRef*>(font.downloadedFont())->fontNumber();
    });
    EXPECT_NE(page.find("LO21FI"), std::string::npos) << page;
    EXPECT_NE(page.find("SSPU90,100LBA\x03"), std::string::npos) << page;
    const std::string drawn = kVectorSetUp + "IW99,-1,1000,1000LO21FI" + std::to_string(number) + "SSPU90,100LBA\x03" +
        kBackToPcl + cursor(130, 100) + "B";
    ASSERT_GT(page.size(), drawn.size());
    EXPECT_EQ(page.substr(page.size() - drawn.size()), drawn);
}

// Glyphs with cells of their own (left offset and width), drawn by RowsFont.
class CellsFont : public RowsFont {
public:
    CellsFont(const GFontRequest& request, std::map<uint16_t, std::pair<int16_t, int16_t>> cells)
        : RowsFont(request), m_cells(std::move(cells))
    { }
    CellsFont(const CellsFont& other) = default;

    int32_t glyphCell(uint16_t code, GGlyphCell& cell) override
    {
        const auto found = m_cells.find(code);
        if (found == m_cells.end()) return 0;
        cell = GGlyphCell {found->second.first, 7, found->second.second, 8, found->second.second};
        return 1;
    }

private:
    std::map<uint16_t, std::pair<int16_t, int16_t>> m_cells;
};

// Each character is held against the clip by its own glyph's cell where the
// font knows it, by the font's widest character (30 dots) where it does not
// or in a double-byte set: inside it prints as a character, cut it is a
// label, wholly outside with its origin it is left out.
TEST(Pcl5eTextTest, TheClipCutsEachGlyphByItsOwnCell)
{
    enum Outcome {
        eCharacter,
        eLabel,
        eNothing
    };
    const struct {
        const char* name;
        int16_t left;  // the glyph's left offset; no metrics when the width is 0
        int16_t width;
        int16_t x;
        int32_t characterSet;
        bool printerFont;  // the printer holds the face
        Outcome outcome;
    } cases[] = {
        {"a glyph right of an origin outside", 15, 10, 90, 4, false, eCharacter},
        {"no metrics: the widest character from an origin outside", 0, 0, 90, 4, false, eLabel},
        {"a glyph reaching left out of the box", -20, 15, 110, 4, false, eLabel},
        {"a narrow glyph at the right edge", 0, 5, 990, 4, false, eCharacter},
        {"no metrics at the right edge", 0, 0, 990, 4, false, eLabel},
        {"a glyph and its origin left of the box", 0, 5, 80, 4, false, eNothing},
        {"a double-byte set keeps the widest character", 0, 5, 990, 18, false, eLabel},
        {"a printer font keeps the widest character", 0, 5, 990, 4, true, eLabel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<uint16_t, std::pair<int16_t, int16_t>> cells;
        if (c.width > 0) cells['A'] = {c.left, c.width};
        const std::string page = textPage(
            [&](Pcl5ePrinter& p) {
                auto* bundle = new GGraphicBundle;
                bundle->setClip(new GClipToSingleRectangle(GRect(100, 0, 1000, 1000), 0, 1, 0));
                auto* font = new CellsFont(fontRequest("Pixel", 50, c.characterSet), cells);
                GTextStringGraphic* command = c.characterSet == 4 ? byteText(font, "A", 40, c.x, 100)
                                                                  : wideText(font, {'A'}, c.characterSet, 40, c.x, 100);
                command->setState(bundle);
                EXPECT_EQ(p.send(command), -1);
            },
            c.printerFont ? printerFonts({description("Pixel,", "#1B(s#HEIGHTV", {4})}) : nullptr);
        const bool label = page.find("LBA\x03") != std::string::npos;
        const bool character =
            page.find("Y" + std::string(1, 'A')) != std::string::npos || page.find("XA") != std::string::npos;
        EXPECT_EQ(label, c.outcome == eLabel) << page;
        EXPECT_EQ(character, c.outcome == eCharacter) << page;
    }
}

// Rows padded to 32 bits go out in whole bytes; a glyph without an image is
// neither sent nor printed.
TEST(Pcl5eTextTest, ABitmapSoftFont)
{
    int32_t number = 0;
    const std::string page = textPage([&](Pcl5ePrinter& p) {
        const RowsFont font(fontRequest("Pixel"));
        EXPECT_EQ(p.send(byteText(new RowsFont(font), "AZA", 20, 0, 100)), -1);
        auto* record = dynamic_cast<GPcl5eDownloadedFontRef*>(font.downloadedFont());
        ASSERT_NE(record, nullptr);
        number = record->fontNumber();
        EXPECT_EQ(record->kind(), 2);
        EXPECT_EQ(record->printerId(), 224);
    });
    const std::string id = kEsc + "*c" + std::to_string(number) + "D";
    std::string header =
        std::string("\x00\x44\x14\x02\x00\x00\x00\x28\x00\x1e\x00\x32\x00\x01\x00\x15\x00\x6c\x00\x64\x00\x00"
                    "\x00\x00\x00",
            25) +
        static_cast<char>(number & 0xFF) + std::string("\xf0\x00\x02\x00\xf9\x00", 6) + std::string(6, '\0') +
        std::string("\x00\xff", 2) + std::string(8, '\0') + "Pixel" + std::string(11, '\0') +
        std::string("\x02\x58\x02\x58", 4);
    std::string glyph = std::string("\x04\x00\x0e\x01\x00\x00\x00\x01\x00\x07\x00\x0c\x00\x08\x00\x30", 16);
    for (char r = 0; r < 8; ++r)
        glyph += std::string("A") + r;
    EXPECT_EQ(page,
        id + kEsc + ")s68W" + header + id + kEsc + "*c65E" + kEsc + "(s32W" + glyph + kEsc + "(" +
            std::to_string(number) + "X" + cursor(0, 100) + "A" + cursorX(40) + "A");
}

// 16-bit text in a printer font goes out at once, character by character:
// a code above 255 as two bytes, high first.
TEST(Pcl5eTextTest, SixteenBitCodesInAPrinterFont)
{
    const std::string page = textPage(
        [](Pcl5ePrinter& p) {
            EXPECT_EQ(
                p.send(wideText(new KindFont(fontRequest("Roman", 50, 16), 1), {0x0411, 0x41, 0x05}, 16, 10, 0, 60)),
                -1);
        },
        printerFonts({description("Roman,", "#1B(s#HEIGHTV", {16})}));
    // Set 16 selects as set 4 (19U).
    EXPECT_EQ(page,
        kEsc + "(19U" + kEsc + "(s6.00V" + cursor(0, 60) + "\x04\x11" + cursorX(10) + "A" + cursorX(20) + kEsc +
            "&p1X\x05");
}

TEST(Pcl5eTextTest, AFontWithoutOutlinesOrBitmapsWritesNothing)
{
    EXPECT_EQ(textPage([](Pcl5ePrinter& p) {
        EXPECT_EQ(p.send(byteText(new KindFont(fontRequest("Air"), 0), "A", 0, 0, 60)), -1);
    }),
        "");
}

TEST(Pcl5eTextTest, FontHandlingAnswersForTheRenderingDriver)
{
    Pcl5ePrinter printer(printerFonts({description("Roman,", "r", {4}, 5), description("Gothic,", "g", {4}, 0)}));
    GFontRequest wide = fontRequest("Arial");
    wide.info.lastCharacter = 300;
    GFontRequest emboldened = fontRequest("Arial");
    emboldened.rendition.requestedWeight = 700;
    GFontRequest japanese = fontRequest("Arial", 50, 17);
    const struct {
        const char* name;
        GFontRequest request;
        int16_t kind;
        uint8_t answer;
    } cases[] = {
        {"no glyph kind", fontRequest("Arial"), 0, 4},
        {"TrueType data only", fontRequest("Arial"), 2, 20},
        {"bitmap", fontRequest("Arial"), 1, 32},
        {"TrueType and bitmaps", fontRequest("Arial"), 3, 48},
        {"printer font of a special selection", fontRequest("Roman"), 1, 72},
        {"printer font", fontRequest("Gothic"), 3, 8},
        {"TrueType data only ignores printer fonts", fontRequest("Gothic"), 2, 20},
        {"more than 256 characters", wide, 3, 128},
        {"synthetic bold", emboldened, 3, 128},
        {"double-byte set", japanese, 3, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KindFont font(c.request, c.kind);
        EXPECT_EQ(printer.generator->fontDownloadKind(font), c.answer);
    }
    GFontInfo roman = fontRequest("Roman").info;
    GFontInfo arial = fontRequest("Arial").info;
    const struct {
        const char* name;
        const GFontInfo& info;
        int32_t requestKind;
        int32_t italic;
        int32_t weight;
        uint8_t answer;
        bool matched;
    } queries[] = {
        {"outline request", arial, 0, 0, 400, 32, false},
        {"other request", arial, 1, 0, 400, 48, false},
        {"unknown request", roman, 3, 0, 400, 4, false},
        {"printer font", roman, 2, 0, 400, 72, true},
        {"heavier than the font", roman, 0, 0, 700, 128, false},
        {"italic the font lacks", roman, 0, 1, 400, 128, false},
    };
    for (const auto& q : queries) {
        SCOPED_TRACE(q.name);
        const char* mapping = "unset";
        const GDeviceFontDescription* match = nullptr;
        EXPECT_EQ(printer.generator->queryFont(q.info, q.requestKind, 0, mapping, q.italic, q.weight, match), q.answer);
        EXPECT_EQ(match != nullptr, q.matched);
        EXPECT_EQ(mapping, nullptr);
    }
}

// Fonts written at build time by fontTools, read through the host's font
// file pool: dl-plain.ttf has A, B, C (of A and B), D, space and E.
class Pcl5eTrueTypeTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_factory = std::make_unique<kv::host::HostOSFactory>();
        ASSERT_TRUE(GOSFactory::install(m_factory.get()));
        ASSERT_TRUE(InstallTTFilePool(new kv::host::HostTTFilePool));
    }
    void TearDown() override
    {
        m_fonts.clear();
        DestroyTTFilePool();
        m_factory.reset();
    }
    GTTFont& font(uint16_t lastCharacter = 126, float escapement = 0.0f)
    {
        GFontRequest request = fontRequest("KVDL", 50, 16);
        request.fontId = testFontId(std::string(KV_TEST_FONT_DIR) + "/dl-plain.ttf");
        request.info.lastCharacter = lastCharacter;
        request.rendition.escapement = escapement;
        m_fonts.push_back(std::make_unique<GTTFont>(request));
        return *m_fonts.back();
    }
    static GTextStringGraphic* text(GTTFont& font, const std::u16string& codes, int16_t x, int16_t y)
    {
        const std::vector<uint16_t> units(codes.begin(), codes.end());
        std::vector<int16_t> widths(units.size(), 30);
        const uint32_t origin = static_cast<uint16_t>(x) | (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
        auto* command = new GTextStringGraphic(new GTTFont(font), kCharSetUnicode, units.data(), widths.data(),
            static_cast<uint16_t>(units.size()), origin, nullptr, nullptr);
        command->ownData();
        return command;
    }
    static int32_t fontNumber(GTTFont& font)
    {
        auto* record = dynamic_cast<GPcl5eDownloadedFontRef*>(font.downloadedFont());
        return record != nullptr ? record->fontNumber() : -1;
    }

private:
    std::unique_ptr<kv::host::HostOSFactory> m_factory;
    std::vector<std::unique_ptr<GTTFont>> m_fonts;
};

// The header and the characters first, then the scalable selection with the
// font's number, then the characters.
TEST_F(Pcl5eTrueTypeTextTest, TextInATrueTypeSoftFont)
{
    GTTFont& plain = font();
    int32_t number = 0;
    const std::string page = textPage([&](Pcl5ePrinter& p) {
        EXPECT_EQ(p.send(text(plain, u"AB", 100, 200)), -1);
        EXPECT_EQ(p.send(text(plain, u"BA", 100, 300)), -1);
        number = fontNumber(plain);
    });
    const std::string n = std::to_string(number);
    EXPECT_EQ(page.find(kEsc + "*c" + n + "D" + kEsc + ")s"), 0u) << page;
    EXPECT_EQ(occurrences(page, kEsc + ")s"), 1u);
    EXPECT_EQ(occurrences(page, std::string("\x0f\x00\x02\x0f", 4)), 2u);
    const std::string selection = kEsc + "(16A" + kEsc + "(s1p6.00V" + kEsc + "(" + n + "X";
    const size_t at = page.find(selection);
    ASSERT_NE(at, std::string::npos) << page;
    EXPECT_EQ(page.substr(at),
        selection + cursor(100, 200) + "A" + cursorX(130) + "B" + cursor(100, 300) + "B" + cursorX(130) + "A");
}

// Rotated text is labelled in the vector language, the font chosen there
// by its number with its height.
TEST_F(Pcl5eTrueTypeTextTest, RotatedTextIsLabelled)
{
    GTTFont& turned = font(126, 90.0f);
    int32_t number = 0;
    const std::string page = textPage([&](Pcl5ePrinter& p) {
        EXPECT_EQ(p.send(text(turned, u"AB", 100, 200)), -1);
        number = fontNumber(turned);
    });
    const std::string labels = "SD4,6.00FI" + std::to_string(number) + "SB0DI0,8192";
    const size_t at = page.find(labels);
    ASSERT_NE(at, std::string::npos) << page;
    const std::string rest = page.substr(at + labels.size());
    EXPECT_NE(rest.find("PU100,200LBA\x03"), std::string::npos) << rest;
    EXPECT_NE(rest.find("PU100,170LBB\x03"), std::string::npos) << rest;
    EXPECT_EQ(rest.find(kEsc + "*p"), std::string::npos) << rest;
}

// More codes than the font's slots: the font is deleted, sent again from
// its header and selected again.
TEST_F(Pcl5eTrueTypeTextTest, AFontOutOfSlotsIsSentAndSelectedAgain)
{
    GTTFont& plain = font();
    int32_t number = 0;
    const std::string page = textPage([&](Pcl5ePrinter& p) {
        EXPECT_EQ(p.send(text(plain, u"AB", 100, 200)), -1);
        number = fontNumber(plain);
        (void)plain.downloadedFont()->setPrinterId(3);
        EXPECT_EQ(p.send(text(plain, u"DE", 100, 300)), -1);
    });
    const std::string n = std::to_string(number);
    EXPECT_EQ(occurrences(page, kEsc + "*c" + n + "d2F"), 1u);
    EXPECT_EQ(occurrences(page, kEsc + ")s"), 2u);
    EXPECT_EQ(occurrences(page, kEsc + "(" + n + "X"), 2u);
    EXPECT_LT(page.find(kEsc + "*c" + n + "d2F"), page.rfind(kEsc + "(" + n + "X"));
}

// A font of more than 256 characters goes glyph by glyph through 68-byte
// glyph fonts, one for each page of printer codes.
TEST_F(Pcl5eTrueTypeTextTest, TextOfAWideFontGoesThroughGlyphFonts)
{
    GTTFont& wide = font(300);
    const std::string page = textPage([&](Pcl5ePrinter& p) {
        EXPECT_EQ(p.send(text(wide, u"ABA", 100, 200)), -1);
        EXPECT_EQ(p.send(text(wide, u"B", 100, 300)), -1);
    });
    const size_t header = page.find(kEsc + ")s68W");
    ASSERT_NE(header, std::string::npos) << page;
    EXPECT_EQ(occurrences(page, kEsc + ")s68W"), 1u);
    const std::string bytes = page.substr(header + 6, 68);
    EXPECT_EQ(bytes[2], '\x14');
    EXPECT_EQ(bytes[25], '\xfe');
    EXPECT_EQ(bytes.substr(38, 2), std::string("\x00\xff", 2));
    EXPECT_EQ(occurrences(page, kEsc + "*c65E"), 1u);
    EXPECT_EQ(occurrences(page, kEsc + "*c66E"), 1u);
    EXPECT_EQ(occurrences(page, kEsc + "*p"), 4u);
}

TEST_F(Pcl5eTrueTypeTextTest, GlyphFontsAreSentAgainAfterASlotOverflow)
{
    GTTFont& wide = font(300);
    const std::string page = textPage([&](Pcl5ePrinter& p) {
        EXPECT_EQ(p.send(text(wide, u"AB", 100, 200)), -1);
        (void)wide.downloadedFont()->setPrinterId(3);
        EXPECT_EQ(p.send(text(wide, u"DE", 100, 300)), -1);
    });
    EXPECT_EQ(occurrences(page, kEsc + ")s68W"), 2u);
    EXPECT_EQ(occurrences(page, "d2F"), 1u);
    const size_t deleted = page.find("d2F");
    ASSERT_NE(deleted, std::string::npos);
    const std::string after = page.substr(deleted);
    EXPECT_NE(after.find(kEsc + "*c68E"), std::string::npos);
    EXPECT_NE(after.find(kEsc + "*p100x300Y" + kEsc + "("), std::string::npos) << after;
}

// With universal downloads a TrueType font goes out in format 16 with its
// missing glyph as code 0xFFFF, and each string names its parsing method.
TEST_F(Pcl5eTrueTypeTextTest, UniversalDownloadsSendTheMissingGlyphAndTheParsingMethod)
{
    GTTFont& wide = font(300);
    auto* configuration = new GConfiguration;
    auto* capabilities = new MPersistentComposite(eAttr_Capabilities);
    const uint32_t universal = 0;
    capabilities->insert(new GCapabilities(eAttr_CapabilityFlags, 16, &universal, 1));
    configuration->insert(capabilities);
    int32_t number = 0;
    const std::string page = textPage(
        [&](Pcl5ePrinter& p) {
            EXPECT_EQ(p.send(text(wide, u"A\u0411", 100, 200)), -1);
            number = fontNumber(wide);
        },
        configuration);
    const std::string n = std::to_string(number);
    const size_t header = page.find(kEsc + ")s");
    ASSERT_NE(header, std::string::npos) << page;
    const size_t size = page.find('W', header);
    EXPECT_EQ(page[size + 3], '\x10');  // format 16
    EXPECT_NE(page.find(kEsc + "*c65535E"), std::string::npos);
    // The Cyrillic letter is remapped to a code of the high range.
    const std::string tail = kEsc + "(" + n + "X" + kEsc + "&t38P" + cursor(100, 200) + "A" + cursorX(130) + "\x80\x04";
    ASSERT_GT(page.size(), tail.size());
    EXPECT_EQ(page.substr(page.size() - tail.size()), tail);
}

}  // namespace pcl5e_text_test
