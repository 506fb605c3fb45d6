// Raster blocks as images and pattern paints as patterns of the procset:
// colour spaces and palettes, depths, dithering, the encodings of the data,
// clipping, the pattern cell and the raster operation.
#include "engine/commands/GRasterGraphic.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/device/GMedia.h"
#include "engine/foundation/MPersistentComposite.h"
#include "engine/graphics/GBrush.h"
#include "engine/graphics/GClipToSingleRectangle.h"
#include "engine/graphics/GColorVector.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/graphics/GPen.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/graphics/GRasterOperation.h"
#include "engine/raster/GBitmap.h"
#include "engine/raster/GDitherMatrix.h"
#include "engine/raster/GPaletteTable.h"
#include "engine/raster/GRasterPaint.h"
#include "tests/engine/pdl/GhostscriptRender.h"
#include "tests/engine/pdl/postscript/PostScriptJobSupport.h"
#include "tests/engine/pdl/PdlTestBitmaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A named namespace: the tests of this directory share one unity source.
namespace postscript_raster_test {

using namespace kv::test;

// Sends one graphic at a time to a PostScript printer and compares the text written for the page
// with exact operators and data. The builders make the settings, the configuration and the raster
// blocks; a test passes them to drawnOnPage with a callback that sends the graphic, and -1 is the
// result each send has to give. The dithering and encoding tests look only at parts of the page
// text, and the latter turns the data back into pixels with the decoders for ASCII85, run-length
// and tagged binary. Elsewhere a changed space or line end is enough to fail a comparison.
GRasterGraphic* rasterBlock(
    const GBitmap& bitmap, const GRect& source, const GRect& destination, GGraphicBundle* bundle = nullptr)
{
    return new GRasterGraphic(bitmap, bundle, source, destination, GBitmap());
}

// Puts the same dpi on both axes in a nested resolution composite, on top of whatever psSettings
// makes of the pairs. The dpi matters to grey images: the tests below expect them dithered at 600
// and left alone at 1200.
GState* resolutionSettings(int16_t dpi, std::initializer_list<std::pair<int32_t, int16_t>> more)
{
    GState* settings = psSettings(more);
    auto* resolution = new GState(eAttr_Resolution);
    resolution->insert(new GValueAttribute(dpi, eAttr_XResolution));
    resolution->insert(new GValueAttribute(dpi, eAttr_YResolution));
    settings->insert(resolution);
    return settings;
}

// The configuration's dither matrices: a 2 x 2 one for 600 dpi.
GConfiguration* ditherConfiguration()
{
    auto* configuration = new GConfiguration;
    auto* matrices = new MPersistentComposite(eAttr_DitherMatrices);
    const uint8_t thresholds[] = {32, 160, 224, 96};
    matrices->insert(new GDitherMatrix(2, 2, thresholds, 600, 0));
    configuration->insert(matrices);
    return configuration;
}

// Hexadecimal data, uncompressed: the document settings of most cases.
GState* hexRows(std::initializer_list<std::pair<int32_t, int16_t>> more = {})
{
    GState* settings = psSettings(more);
    // Both values are needed for hexadecimal. With the protocol at 1, switching ASCII85 on gives
    // base-85 run-length text instead, and protocol 0 gives binary data.
    settings->insert(new GValueAttribute(0, eAttr_PostScriptAscii85));
    settings->insert(new GValueAttribute(1, eAttr_PostScriptDataProtocol));
    return settings;
}

TEST(PostScriptRasterTest, ColourSpaceFollowsTheRowsAndThePalette)
{
    // Each row pairs a bitmap with the colour space text and the image header numbers it has to
    // produce.
    const struct {
        const char* name;
        std::function<GBitmap()> bitmap;
        int16_t colorMode;  // 0 colour, 1 grey
        std::string space;
        // 1 when the samples are looked up in a palette, 0 when they are the colour values
        // themselves.
        int mapping;
        // Bits of one component, not of a pixel: the 24-bit row expects 8 here.
        int bits;
        int width;
        std::string data;
    } cases[] = {
        {"a two-entry 1-bit palette in grey",
            [] {
                // Twelve 1-bit pixels take two bytes a row, so the low four bits of 0x30 and 0xC0
                // are padding. They are expected in the data as they stand.
                return bitmapOf(1, 12, 2, {0xF0, 0x30, 0x0F, 0xC0}, paletteOf({{0, 0, 0}, {255, 255, 255}}));
            },
            1, "0 8 <00FF>AL\r\n", 1, 1, 12, "F0300FC0"},
        {"an 8-bit grey palette in a colour job",
            [] {
                // Both entries have equal red, green and blue, so the palette is written as one
                // byte per entry even in a colour job: 10 is 0A and 200 is C8. The table is filled
                // up to 256 entries, and the 254 absent ones account for the 508 zeros.
                return bitmapOf(8, 2, 2, {0, 1, 1, 0}, paletteOf({{10, 10, 10}, {200, 200, 200}}));
            },
            0, "0 8 <0AC8" + std::string(508, '0') + ">AL\r\n", 1, 8, 2, "00010100"},
        {"an 8-bit colour palette in a colour job",
            [] {
                // Entries with unequal components take three bytes each, and the space then starts
                // with 1 instead of 0.
                return bitmapOf(1, 8, 1, {0x0F}, paletteOf({{255, 0, 0}, {0, 0, 255}}));
            },
            0, "1 8 <FF00000000FF>AL\r\n", 1, 1, 8, "0F"},
        {"grey rows without a palette stay grey in colour",
            [] {
                return bitmapOf(8, 2, 2, {1, 2, 3, 4});
            },
            0, "0 AK\r\n", 0, 8, 2, "01020304"},
        {"colour rows",
            [] {
                return bitmapOf(24, 1, 1, {10, 20, 30});
            },
            0, "1 AK\r\n", 0, 8, 1, "0A141E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GBitmap bitmap = c.bitmap();
        GRect bounds;
        bitmap.bounds(bounds);
        // At 1200 dpi grey rows keep their 8 bits; dithering would change both the header and the
        // data expected here.
        GState* settings = resolutionSettings(1200, {{eAttr_ColorMode, c.colorMode}});
        settings->insert(new GValueAttribute(0, eAttr_PostScriptAscii85));
        settings->insert(new GValueAttribute(1, eAttr_PostScriptDataProtocol));
        // The first case, 12 by 2 pixels, gives "5 6 Q", then "1 h 1 i 12 j 2 k 12 2 g AP", "0 2 0
        // 1 AQ", "0 l " and the data F0300FC0 closed by ">" and AR. The height appears three
        // times: as rows of the source, as height of the destination and as rows of the data
        // block.
        const std::string expected = c.space + "5 6 Q\r\n" + std::to_string(c.mapping) + " h " +
            std::to_string(c.bits) + " i " + std::to_string(c.width) + " j " + std::to_string(bounds.height()) + " k " +
            std::to_string(bounds.width()) + " " + std::to_string(bounds.height()) + " g AP\r\n0 " +
            std::to_string(bounds.height()) + " 0 1 AQ\r\n0 l \r\n" + c.data + ">\r\nAR\r\n";
        EXPECT_EQ(drawnOnPage(
                      [&](PostScriptPrinter& p) {
                          // The destination is moved to 5, 6 but has the size of the source, so
                          // the block is not scaled and the "g" operands equal the bitmap's size.
                          EXPECT_EQ(p.send(rasterBlock(bitmap, bounds,
                                        GRect(5, 6, static_cast<int16_t>(5 + bounds.width()),
                                            static_cast<int16_t>(6 + bounds.height())))),
                              -1);
                      },
                      settings),
            expected);
    }
}

TEST(PostScriptRasterTest, GreyImagesAreDitheredExceptAt1200Dpi)
{
    // In hexadecimal the first row is 00 50 A0 FF and the second is the same levels backwards,
    // which is the text looked for below.
    const GBitmap gray = bitmapOf(8, 4, 2, {0, 80, 160, 255, 255, 160, 80, 0});
    // Dithered rows are 1 bit of the black and white palette.
    const auto header = [](int bits) {
        return (bits == 1 ? std::string("0 8 <00FF>AL\r\n0 0 Q\r\n1 h ") : std::string("0 AK\r\n0 0 Q\r\n0 h ")) +
            std::to_string(bits) + " i 4 j 2 k 4 2 g AP\r\n";
    };
    // The dither matrix is configured here as well, so its presence alone must not cause
    // dithering.
    const std::string undithered = drawnOnPage(
        [&](PostScriptPrinter& p) { EXPECT_EQ(p.send(rasterBlock(gray, GRect(0, 0, 4, 2), GRect(0, 0, 4, 2))), -1); },
        resolutionSettings(1200, {{eAttr_PostScriptAscii85, 0}, {eAttr_PostScriptDataProtocol, 1}}),
        ditherConfiguration());
    EXPECT_EQ(undithered.substr(0, header(8).size()), header(8));
    EXPECT_NE(undithered.find("0050A0FFFFA05000>"), std::string::npos);

    const std::string dithered = drawnOnPage(
        [&](PostScriptPrinter& p) { EXPECT_EQ(p.send(rasterBlock(gray, GRect(0, 0, 4, 2), GRect(0, 0, 4, 2))), -1); },
        resolutionSettings(600, {{eAttr_PostScriptAscii85, 0}, {eAttr_PostScriptDataProtocol, 1}}),
        ditherConfiguration());
    // Only the header is compared. The arrangement of the dithered bits is left open.
    EXPECT_EQ(dithered.substr(0, header(1).size()), header(1));
}

// ASCII85 text back to bytes ("z" for four zero bytes), up to "~>".
std::vector<uint8_t> fromAscii85(const std::string& text)
{
    std::vector<uint8_t> out;
    // Collects up to five base-85 digits, the most significant first.
    uint32_t tuple = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '~') break;
        // "z" is a shorthand only between groups. Inside a group it lies above "u", so the range
        // check below skips it.
        if (c == 'z' && count == 0) {
            out.insert(out.end(), 4, 0);
            continue;
        }
        // Skips line breaks and anything else that is not a digit; digits run from "!" for 0 to
        // "u" for 84.
        if (c < '!' || c > 'u') continue;
        tuple = tuple * 85 + static_cast<uint32_t>(c - '!');
        if (++count == 5) {
            for (int shift = 24; shift >= 0; shift -= 8)
                out.push_back(static_cast<uint8_t>(tuple >> shift));
            tuple = 0;
            count = 0;
        }
    }
    // A short last group of n digits stands for n - 1 bytes. Padding with the highest digit, 84,
    // makes up for the digits cut off: "!!" becomes 614124, whose top byte is 0, so one zero byte
    // comes out. A single left-over digit yields nothing.
    if (count > 1) {
        for (int pad = count; pad < 5; ++pad)
            tuple = tuple * 85 + 84;
        for (int i = 0; i < count - 1; ++i)
            out.push_back(static_cast<uint8_t>(tuple >> (24 - 8 * i)));
    }
    return out;
}

// Run-length data back to bytes, up to its end mark 128.
std::vector<uint8_t> fromRunLength(const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < data.size();) {
        // A length below 128 is followed by that many bytes plus one to copy; above 128 the next
        // byte is repeated 257 - n times, so 252 and 0 give five zeros. Data that breaks off ends
        // the loop without an error and shows up as a difference in the pixels.
        const uint8_t n = data[i++];
        if (n == 128) break;
        if (n < 128) {
            for (int k = 0; k <= n && i < data.size(); ++k)
                out.push_back(data[i++]);
        } else if (i < data.size()) {
            out.insert(out.end(), 257 - n, data[i++]);
        }
    }
    return out;
}

// Tagged binary data back to bytes.
std::vector<uint8_t> unquoted(const std::string& text)
{
    std::vector<uint8_t> out;
    // The byte 0x01 marks a quoted byte, stored with bit 0x40 flipped: 0x01 0x44 is read as 0x04.
    // A 0x01 at the very end has nothing to quote and is kept.
    for (size_t i = 0; i < text.size(); ++i)
        out.push_back(text[i] == '\x01' && i + 1 < text.size() ? static_cast<uint8_t>(text[++i] ^ 0x40)
                                                               : static_cast<uint8_t>(text[i]));
    return out;
}

TEST(PostScriptRasterTest, DataIsEncodedAsTheJobAsks)
{
    // The zeros give the run-length coding something to repeat, and 4 is a control character, the
    // kind of byte that tagged binary quotes.
    const std::vector<uint8_t> pixels = {0, 0, 0, 0, 0, 4, 0, 0};
    const GBitmap gray = bitmapOf(8, 4, 2, pixels);
    const struct {
        const char* name;
        std::initializer_list<std::pair<int32_t, int16_t>> settings;
        std::string header;  // the block header
        // Gets the text between the header and the end mark, and has to return the pixels of both
        // rows.
        std::function<std::vector<uint8_t>(const std::string&)> decode;
        std::string end;
    } cases[] = {
        {"hexadecimal rows", {{eAttr_PostScriptAscii85, 0}, {eAttr_PostScriptDataProtocol, 1}},
            "0 2 0 1 AQ\r\n0 l \r\n",
            [](const std::string& data) {
                std::vector<uint8_t> out;
                // Takes two digits per byte; an odd last digit is dropped.
                for (size_t i = 0; i + 1 < data.size(); i += 2)
                    out.push_back(static_cast<uint8_t>(std::stoi(data.substr(i, 2), nullptr, 16)));
                return out;
            },
            ">\r\nAR\r\n"},
        {"ASCII85 run-length rows", {{eAttr_PostScriptAscii85, 1}, {eAttr_PostScriptDataProtocol, 1}},
            "0 2 1 2 AQ\r\n0 l \r\n",
            [](const std::string& data) {
                // The layers come off in the reverse order of encoding. The run-length end mark
                // 128 is inside the ASCII85 text here, whereas the tagged binary case has it in
                // its end text as \x80.
                const std::vector<uint8_t> rows = fromAscii85(data);
                return fromRunLength(rows);
            },
            "~>\r\nAR\r\n"},
        {"tagged binary run-length rows", {{eAttr_PostScriptDataProtocol, 0}}, "0 2 1 0 AQ\r\n0 l\r\n",
            [](const std::string& data) { return fromRunLength(unquoted(data)); }, std::string("\x80\r\nAR\r\n", 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GState* settings = resolutionSettings(1200, c.settings);
        const std::string body = drawnOnPage(
            [&](PostScriptPrinter& p) {
                EXPECT_EQ(p.send(rasterBlock(gray, GRect(0, 0, 4, 2), GRect(0, 0, 4, 2))), -1);
            },
            settings);
        const size_t at = body.find("AP\r\n" + c.header);
        ASSERT_NE(at, std::string::npos) << body;
        // The 4 is the length of "AP" with its line end, which was searched for together with the
        // header.
        const size_t data = at + 4 + c.header.size();
        // Without this check the length computed for the data could wrap below zero, as these
        // sizes are unsigned.
        ASSERT_GE(body.size(), data + c.end.size());
        EXPECT_EQ(body.substr(body.size() - c.end.size()), c.end);
        EXPECT_EQ(c.decode(body.substr(data, body.size() - c.end.size() - data)), pixels);
    }
}

TEST(PostScriptRasterTest, ABlockOutsideTheClipWritesNothing)
{
    const GBitmap gray = bitmapOf(8, 2, 2, {1, 2, 3, 4});
    auto* bundle = new GGraphicBundle;
    // The block lies at 10 to 12 and the clip at 100 to 200 on both axes, so they share no dot.
    bundle->setClip(new GClipToSingleRectangle(GRect(100, 100, 200, 200), 0, 1, 0));
    // The clip itself is still written; what must be absent is any image header or data after it.
    EXPECT_EQ(drawnOnPage(
                  [&](PostScriptPrinter& p) {
                      EXPECT_EQ(p.send(rasterBlock(gray, GRect(0, 0, 2, 2), GRect(10, 10, 12, 12), bundle)), -1);
                  },
                  hexRows()),
        "1 U\r\n0 e 100 100 100 100 CB\r\n");
}

TEST(PostScriptRasterTest, A8By8PatternAt600DpiBecomesA32DotCell)
{
    const GBitmap pattern =
        bitmapOf(1, 8, 8, {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}, paletteOf({{0, 0, 0}, {255, 255, 255}}));
    auto* bundle = new GGraphicBundle;
    bundle->setBrush(new GBrush(new GRasterPaint(pattern, 1, 0), 0));
    const std::string body = drawnOnPage(
        [&](PostScriptPrinter& p) { EXPECT_EQ(p.send(new GRectangleGraphic(GRect(0, 0, 600, 600), bundle, 0)), -1); },
        hexRows());
    // The cell is defined before the rectangle that uses it. Its 8 by 8 pixels are spread over 32
    // by 32 dots, four dots to a pixel, and "600 600 0 0 B" then gives the rectangle as width,
    // height, left and top.
    EXPECT_EQ(body,
        "0 8 <00FF>AL\r\n0 0 Q\r\n1 h 1 i 1 m 8 j 8 k 32 32 g AM\r\n0 8 0 1 AN\r\n8 l \r\nAA55AA55AA55AA55>\r\n"
        "AO\r\nG\r\nO\r\n600 600 0 0 B\r\n");
}

TEST(PostScriptRasterTest, ExtendedRasterOperationsSetTheTransparency)
{
    const struct {
        // The low byte is written in decimal, 0xCC as 204. The high byte decides the operand of Z:
        // 0xA0 gives 1 and 0x00 gives 0.
        uint16_t code;
        // With 0 the operation leaves no trace in the page text, although the code is the same as
        // in the row before.
        int32_t kind;
        std::string text;
    } cases[] = {
        {0xA0CC, 1, "204 R3\r\n1 Z\r\n"},
        {0x00CC, 1, "204 R3\r\n0 Z\r\n"},
        {0x00CC, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        auto* bundle = new GGraphicBundle;
        bundle->setRasterOperation(new GRasterOperation(c.code, c.kind, 0));
        EXPECT_EQ(drawnOnPage([&](PostScriptPrinter& p) {
            EXPECT_EQ(p.send(new GRectangleGraphic(GRect(0, 0, 10, 10), bundle, 0)), -1);
        }),
            c.text + "O\r\n10 10 0 0 B\r\n");
    }
}

}  // namespace postscript_raster_test
