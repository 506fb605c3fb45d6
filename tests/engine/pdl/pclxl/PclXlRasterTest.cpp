// Raster blocks as PCL XL images, pattern pens and brushes as raster
// patterns, and scan-line bands, byte for byte: colour spaces and palettes,
// depths, compression, blocks under the size limit, clipping and dithering.
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GEndScanLine.h"
#include "engine/commands/GRasterGraphic.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/commands/GScanLineGraphic.h"
#include "engine/commands/GStartScanLine.h"
#include "engine/device/GMedia.h"
#include "engine/foundation/GSelectionString.h"
#include "engine/foundation/MAssociationList.h"
#include "engine/foundation/MPersistentAssociation.h"
#include "engine/foundation/MPersistentComposite.h"
#include "engine/graphics/GBrush.h"
#include "engine/graphics/GClipToSingleRectangle.h"
#include "engine/graphics/GColorVector.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/graphics/GRasterOperation.h"
#include "engine/graphics/GTransformAttribute.h"
#include "engine/raster/GBitmap.h"
#include "engine/raster/GDitherMatrix.h"
#include "engine/raster/GLZWCodec.h"
#include "engine/raster/GPaletteTable.h"
#include "engine/raster/GRasterPaint.h"
#include "tests/engine/pdl/pclxl/PclXlJobSupport.h"
#include "tests/engine/pdl/PdlTestBitmaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// A named namespace: the tests of this directory share one unity source.
namespace pclxl_raster_test {

using namespace kv::test;

// ---- Fixtures ----

// `pixels` as LZW bitmap data: the expanded length, then the codes.
std::vector<uint8_t> lzwData(const std::vector<uint8_t>& pixels)
{
    // The length bytes are those of the expanded pixels, lowest first: 16 pixels give 0x10, 0, 0,
    // 0. The codes can therefore be cut short afterwards while the data still announces 16 bytes.
    // encode() returns 1 on success; any other result is recorded as a failure and the data is
    // returned all the same.
    std::istringstream input(std::string(pixels.begin(), pixels.end()));
    std::ostringstream output;
    GLZWCodec codec;
    EXPECT_EQ(codec.encode(input, output), 1);
    const std::string codes = output.str();
    const auto n = static_cast<uint32_t>(pixels.size());
    std::vector<uint8_t> data = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
        static_cast<uint8_t>(n >> 24)};
    data.insert(data.end(), codes.begin(), codes.end());
    return data;
}

// The pairs are key first and are turned round for GValueAttribute, which takes the value first.
GState* settingsOf(std::initializer_list<std::pair<int32_t, int16_t>> entries)
{
    auto* state = new GState;
    for (const auto& [key, value] : entries)
        state->insert(new GValueAttribute(value, key));
    return state;
}

// Uncompressed rows, the document's default being run-length rows.
GState* plainRows() { return settingsOf({{eAttr_RasterEncoding, 0}}); }
// Takes no arguments, like plainRows(), so that a case table can hold either as a function pointer
// and make a fresh state for each case.
GState* colourPlainRows() { return settingsOf({{eAttr_GrayscaleOutput, 0}, {eAttr_RasterEncoding, 0}}); }

// The two resolutions sit in a nested state under eAttr_Resolution, while the settings in more
// stay beside it on the top level.
GState* resolutionSettings(int16_t x, int16_t y, std::initializer_list<std::pair<int32_t, int16_t>> more)
{
    GState* settings = settingsOf(more);
    auto* resolution = new GState(eAttr_Resolution);
    resolution->insert(new GValueAttribute(x, eAttr_XResolution));
    resolution->insert(new GValueAttribute(y, eAttr_YResolution));
    settings->insert(resolution);
    return settings;
}

// The arguments come in another order than the command's: GRasterGraphic takes the bundle second
// and, here, an empty bitmap last. The source counts bitmap pixels and the destination page units,
// so different sizes ask for scaling.
GRasterGraphic* rasterBlock(
    const GBitmap& bitmap, const GRect& source, const GRect& destination, GGraphicBundle* bundle = nullptr)
{
    return new GRasterGraphic(bitmap, bundle, source, destination, GBitmap());
}

// The drawing of a one-page job: the bytes after the page opening (BeginPage
// and SetClipMode 0) up to the EndPage; the whole job must decode.
std::vector<uint8_t> pageDrawing(const std::function<void(PclXlPrinter&)>& draw, GState* documentSettings = nullptr,
    GConfiguration* configuration = nullptr, GState* pageSettings = nullptr)
{
    // An empty result stands for a page that drew nothing, but also for a hook that did not return
    // -1 or for a frame that was not found.
    PclXlPrinter printer(configuration);
    if (printer.startDocument(documentSettings) != -1 || printer.startPage(pageSettings) != -1) return {};
    draw(printer);
    if (printer.endPage() != -1 || printer.endDocument() != -1) return {};
    EXPECT_EQ(printer.listing().find("ERROR"), std::string::npos) << printer.listing();
    const std::vector<uint8_t> body = printer.body();
    const std::vector<uint8_t> opening = XLGolden().op(0x43).clipMode0().bytes;
    const std::vector<uint8_t> tail = XLGolden().endPage().endSession().bytes;
    // The attributes of BeginPage stand before its 0x43, so a medium or an orientation set by the
    // test does not disturb this search.
    const auto start = std::search(body.begin(), body.end(), opening.begin(), opening.end());
    // The length is tested before the comparison from the back. That keeps the opening and the
    // ending from overlapping, and keeps std::equal from running past the front of a short body.
    if (start == body.end() || body.end() - start < static_cast<long>(opening.size() + tail.size()) ||
        !std::equal(tail.rbegin(), tail.rend(), body.rbegin()))
        return {};
    return std::vector<uint8_t>(start + static_cast<long>(opening.size()), body.end() - static_cast<long>(tail.size()));
}

std::vector<uint8_t> imageDrawing(GRasterGraphic* block, GState* documentSettings = nullptr,
    GConfiguration* configuration = nullptr, GState* pageSettings = nullptr, int expectedResult = -1)
{
    // expectedResult is the status of the block alone. After a failing block the page and the
    // document must still end with -1, or pageDrawing() gives up early.
    return pageDrawing([&](PclXlPrinter& p) { EXPECT_EQ(p.send(block), expectedResult); }, documentSettings,
        configuration, pageSettings);
}

// ---- Golden PCL XL of the raster operators ----

XLGolden& ubyteArray(XLGolden& g, const std::vector<uint8_t>& values)
{
    // A byte array with a two-byte count, low byte first: the palette {0, 255} becomes 0xC8 0xC1 2
    // 0 0 255.
    g.raw({0xC8, 0xC1}).le16(static_cast<uint16_t>(values.size()));
    g.bytes.insert(g.bytes.end(), values.begin(), values.end());
    return g;
}
XLGolden& colorSpace(XLGolden& g, uint8_t space) { return g.ub(space).attr(0x03).op(0x6A); }
XLGolden& colorSpacePalette(XLGolden& g, uint8_t space, const std::vector<uint8_t>& palette)
{
    // The palette holds one byte per entry in space 1 and R, G, B triples in space 2, so two
    // entries take 2 or 6 bytes.
    g.ub(space).attr(0x03).ub(2).attr(0x02);
    return ubyteArray(g, palette).attr(0x06).op(0x6A);
}
XLGolden& cursor(XLGolden& g, int16_t x, int16_t y) { return g.s16xy(x, y).attr(0x4C).op(0x6B); }
// Shared by images and patterns. mapping is 0 for direct values and 1 for palette indices. depth
// is a code, not a bit count: 0 for 1 bit, 1 for 4 bits and 2 for 8 bits a component, so 24-bit
// rows use 2 as well. Source sizes go out as two attributes, the destination as one pair.
XLGolden& imageHead(XLGolden& g, uint8_t mapping, uint8_t depth, uint16_t sw, uint16_t sh, uint16_t dw, uint16_t dh)
{
    return g.ub(mapping).attr(0x64).ub(depth).attr(0x62).u16(sw).attr(0x6C).u16(sh).attr(0x6B).u16xy(dw, dh).attr(0x67);
}
XLGolden& beginImage(XLGolden& g, uint8_t mapping, uint8_t depth, uint16_t sw, uint16_t sh, uint16_t dw, uint16_t dh)
{
    return imageHead(g, mapping, depth, sw, sh, dw, dh).op(0xB0);
}
XLGolden& beginPattern(
    XLGolden& g, uint8_t mapping, uint8_t depth, uint16_t sw, uint16_t sh, uint16_t dw, uint16_t dh, int16_t id)
{
    return imageHead(g, mapping, depth, sw, sh, dw, dh).s16(id).attr(0x69).ub(0).attr(0x68).op(0xB3);
}
// ReadImage (or ReadRastPattern) and its rows as embedded data.
XLGolden& readBlock(
    XLGolden& g, uint16_t start, uint16_t rows, uint8_t mode, const std::vector<uint8_t>& data, uint8_t op = 0xB1)
{
    // start is the first row of the block within the image and mode tells plain rows (0) from
    // run-length rows (1). The data follows the operator with its length, in one byte after 0xFB
    // below 256, otherwise in four bytes after 0xFA: 16,300 bytes give 0xFA 0xAC 0x3F 0 0. Nothing
    // is padded here, so the caller passes rows already filled up to four bytes.
    g.u16(start).attr(0x6D).u16(rows).attr(0x63).ub(mode).attr(0x65).op(op);
    if (data.size() < 256)
        g.raw({0xFB, static_cast<uint8_t>(data.size())});
    else
        g.raw({0xFA}).le32(static_cast<uint32_t>(data.size()));
    g.bytes.insert(g.bytes.end(), data.begin(), data.end());
    return g;
}
// Filled by position in the tests: {0, 2, 4, 1, 4, 1} is direct, 8 bits, 4 by 1 pixels onto 4 by 1
// units. The fields are plain integers, so exchanged values would compile.
struct ImageShape {
    uint8_t mapping;
    uint8_t depth;
    uint16_t sourceWidth;
    uint16_t sourceHeight;
    uint16_t destinationWidth;
    uint16_t destinationHeight;
};
// An image at (x, y) whose rows go in one block: SetCursor, BeginImage,
// ReadImage with the rows, EndImage.
XLGolden& oneBlockImage(
    XLGolden& g, int16_t x, int16_t y, const ImageShape& shape, const std::vector<uint8_t>& rows, uint8_t mode = 0)
{
    cursor(g, x, y);
    beginImage(g, shape.mapping, shape.depth, shape.sourceWidth, shape.sourceHeight, shape.destinationWidth,
        shape.destinationHeight);
    return readBlock(g, 0, shape.sourceHeight, mode, rows).op(0xB2);
}
// Sets the two transparency modes together, 1 for transparent and 0 for opaque.
XLGolden& txModes(XLGolden& g, uint8_t mode) { return g.ub(mode).attr(0x2D).op(0x78).ub(mode).attr(0x2D).op(0x7C); }

std::vector<uint8_t> repeated(const std::vector<uint8_t>& row, size_t times)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < times; ++i)
        out.insert(out.end(), row.begin(), row.end());
    return out;
}

// ---- Images ----

TEST(PclXlRasterTest, ColourSpaceAndDepthFollowTheRowsAndThePalette)
{
    // Bitmap rows come in packed and go out filled with zeros to a multiple of four: 12 one-bit
    // pixels are 2 bytes and become 4, two 24-bit pixels are 6 and become 8. In the first case red
    // gives 30 * 255 / 100 = 76 and blue 11 * 255 / 100 = 28. At 4 bits the palette needs 16
    // levels, so three entries are followed by 13 zeros.
    const struct {
        const char* name;
        std::function<GBitmap()> bitmap;
        GState* (*settings)();
        std::function<void(XLGolden&)> space;
        uint8_t mapping;
        uint8_t depth;
        uint16_t width;
        std::vector<uint8_t> data;  // the two rows as sent
    } cases[] = {
        // Palette entries become gray levels (30 R + 59 G + 11 B) / 100.
        {"gray, 1 bit, 2-entry palette",
            [] {
                return bitmapOf(1, 12, 2, {0xF0, 0x30, 0x0F, 0xC0}, paletteOf({{255, 0, 0}, {0, 0, 255}}));
            },
            plainRows,
            [](XLGolden& g) {
                colorSpacePalette(g, 1, {76, 28});
            },
            1, 0, 12, {0xF0, 0x30, 0, 0, 0x0F, 0xC0, 0, 0}},
        // A palette shorter than the depth is padded with zeros.
        {"gray, 4 bits, 3-entry palette",
            [] {
                return bitmapOf(4, 2, 2, {0x01, 0x20}, paletteOf({{0, 0, 0}, {255, 255, 255}, {100, 100, 100}}));
            },
            plainRows,
            [](XLGolden& g) {
                colorSpacePalette(g, 1, {0, 255, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
            },
            1, 1, 2, {0x01, 0, 0, 0, 0x20, 0, 0, 0}},
        {"gray, 8 bits, no palette",
            [] {
                return bitmapOf(8, 2, 2, {1, 2, 3, 4});
            },
            plainRows, [](XLGolden& g) { colorSpace(g, 1); }, 0, 2, 2, {1, 2, 0, 0, 3, 4, 0, 0}},
        // Gray levels without a palette stay gray in colour output.
        {"colour, 8 bits, no palette",
            [] {
                return bitmapOf(8, 2, 2, {1, 2, 3, 4});
            },
            colourPlainRows, [](XLGolden& g) { colorSpace(g, 1); }, 0, 2, 2, {1, 2, 0, 0, 3, 4, 0, 0}},
        {"colour, 24 bits",
            [] {
                return bitmapOf(24, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
            },
            colourPlainRows, [](XLGolden& g) { colorSpace(g, 2); }, 0, 2, 2,
            {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}},
        {"colour, 1 bit, 2-entry palette",
            [] {
                return bitmapOf(1, 8, 2, {0xAA, 0x55}, paletteOf({{1, 2, 3}, {4, 5, 6}}));
            },
            colourPlainRows,
            [](XLGolden& g) {
                colorSpacePalette(g, 2, {1, 2, 3, 4, 5, 6});
            },
            1, 0, 8, {0xAA, 0, 0, 0, 0x55, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GBitmap bitmap = c.bitmap();
        const auto width = static_cast<int16_t>(c.width);
        XLGolden expected;
        c.space(expected);
        oneBlockImage(expected, 10, 20, {c.mapping, c.depth, c.width, 2, c.width, 2}, c.data);
        // Source and destination have the same size, so no scaling takes part, and the offset (10,
        // 20) must come back in the cursor.
        EXPECT_EQ(imageDrawing(rasterBlock(bitmap, GRect(0, 0, width, 2), GRect(10, 20, 10 + width, 22)), c.settings()),
            expected.bytes);
    }
}

// PackBits writes a run of n equal bytes as 257 - n and the byte, so four times 0x80 is 253, or
// 0xFD, and 0x80. Run-length rows belong to setting 3 and to no setting at all; 0 and 2 both send
// plain rows. The two forms differ in the mode and in the data, not in the declared size.
TEST(PclXlRasterTest, TheRowSettingChoosesRunLengthRows)
{
    // Rows of four equal bytes: one PackBits run each.
    const struct {
        const char* name;
        GState* settings;
        uint8_t mode;
        std::vector<uint8_t> data;
    } cases[] = {
        {"no setting (3)", nullptr, 1, {0xFD, 0x80, 0xFD, 0x81}},
        {"3", settingsOf({{eAttr_RasterEncoding, 3}}), 1, {0xFD, 0x80, 0xFD, 0x81}},
        {"0", settingsOf({{eAttr_RasterEncoding, 0}}), 0, {0x80, 0x80, 0x80, 0x80, 0x81, 0x81, 0x81, 0x81}},
        {"2", settingsOf({{eAttr_RasterEncoding, 2}}), 0, {0x80, 0x80, 0x80, 0x80, 0x81, 0x81, 0x81, 0x81}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GBitmap bitmap = bitmapOf(8, 4, 2, {0x80, 0x80, 0x80, 0x80, 0x81, 0x81, 0x81, 0x81});
        XLGolden expected;
        colorSpace(expected, 1);
        oneBlockImage(expected, 0, 0, {0, 2, 4, 2, 4, 2}, c.data, c.mode);
        EXPECT_EQ(imageDrawing(rasterBlock(bitmap, GRect(0, 0, 4, 2), GRect(0, 0, 4, 2)), c.settings), expected.bytes);
    }
}

// A block takes whole rows while its size plus the pipeline's bytes per row
// (the row plus 4 for the uncompressed encoder) stays below 16,384; a row
// longer than that goes alone, with the long length form.
TEST(PclXlRasterTest, TallImagesGoOutInBlocksUnderTheLimit)
{
    // For the first case 162 rows are 16,200 bytes, and with 104 more that is 16,304, still under
    // the limit, so a 163rd row goes in; at 163 rows the sum is 16,404 and the block ends. The 104
    // counts the row before padding. At 8 pixels wide that makes 1 + 4 = 5, though each row is
    // sent as 4 bytes, and it is what lets the 4095th row in.
    const struct {
        const char* name;
        uint8_t bits;
        int16_t width;
        int16_t height;
        uint32_t rowBytes;  // as sent, padded to 4
        std::vector<uint16_t> blocks;
    } cases[] = {
        // 99 * 100 + 104 < 16,384 up to 163 rows.
        {"1 bit, 800 wide", 1, 800, 400, 100, {163, 163, 74}},
        // 4094 * 4 + 5 < 16,384.
        {"1 bit, 8 wide", 1, 8, 5000, 4, {4095, 905}},
        // 8188 + 8192 < 16,384: two rows.
        {"8 bits, 8188 wide", 8, 8188, 5, 8188, {2, 2, 1}},
        // 8192 + 8196 is not: one row a block.
        {"8 bits, 8192 wide", 8, 8192, 3, 8192, {1, 1, 1}},
        {"24 bits, 6000 wide", 24, 6000, 3, 18000, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rounds up to whole bytes: 800 one-bit pixels take 100 bytes, 8 take one.
        const uint32_t raw = (static_cast<uint32_t>(c.bits) * static_cast<uint32_t>(c.width) + 7) / 8;
        std::vector<uint8_t> row(raw, 0x5A);
        const GBitmap bitmap = bitmapOf(c.bits, c.width, c.height, repeated(row, static_cast<size_t>(c.height)),
            c.bits == 1 ? paletteOf({{0, 0, 0}, {255, 255, 255}}) : nullptr);
        // Padded only after the bitmap has been built from the packed row; from here on row is
        // what the printer should receive.
        row.resize(c.rowBytes, 0);

        XLGolden expected;
        if (c.bits == 1)
            colorSpacePalette(expected, 1, {0, 255});
        else
            colorSpace(expected, c.bits == 24 ? 2 : 1);
        cursor(expected, 0, 0);
        beginImage(expected, c.bits == 1 ? 1 : 0, c.bits == 1 ? 0 : 2, static_cast<uint16_t>(c.width),
            static_cast<uint16_t>(c.height), static_cast<uint16_t>(c.width), static_cast<uint16_t>(c.height));
        // Start rows add up over the blocks, 0, 163 and 326 in the first case, while the full
        // height is declared once, before them.
        uint16_t start = 0;
        for (const uint16_t rows : c.blocks) {
            readBlock(expected, start, rows, 0, repeated(row, rows));
            start = static_cast<uint16_t>(start + rows);
        }
        expected.op(0xB2);
        const std::vector<uint8_t> drawn =
            imageDrawing(rasterBlock(bitmap, GRect(0, 0, c.width, c.height), GRect(0, 0, c.width, c.height)),
                c.bits == 24 ? colourPlainRows() : plainRows());
        // Compared inside EXPECT_TRUE so that a mismatch prints two sizes instead of tens of
        // thousands of bytes.
        EXPECT_TRUE(drawn == expected.bytes)
            << "drawn " << drawn.size() << " bytes, expected " << expected.bytes.size();
    }
}

// The pipeline's output bounds are what SourceWidth and SourceHeight
// declare: a block shrunk on its way is sent at the destination's size.
TEST(PclXlRasterTest, AShrunkBlockDeclaresTheRowsItSends)
{
    // The source is 4 by 2 pixels, the destination box (5, 5, 7, 6) is 2 by 1. Source and
    // destination sizes must both say 2 by 1, since a single row of 6 bytes, padded to 8, is sent;
    // declaring 4 by 2 would promise the printer rows that never come.
    const GBitmap bitmap = bitmapOf(24, 4, 2, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8});
    XLGolden expected;
    colorSpace(expected, 2);
    oneBlockImage(expected, 5, 5, {0, 2, 2, 1, 2, 1}, {1, 1, 1, 2, 2, 2, 0, 0});
    EXPECT_EQ(
        imageDrawing(rasterBlock(bitmap, GRect(0, 0, 4, 2), GRect(5, 5, 7, 6)), colourPlainRows()), expected.bytes);
}

// Gray images are dithered with the document's matrix, except at 1200 dpi
// or with two bits per pixel, where the rows go as gray levels.
TEST(PclXlRasterTest, GrayImagesAreDitheredBelow1200Dpi)
{
    auto configuration = [](uint16_t resolution) {
        auto* config = new GConfiguration;
        auto* matrices = new MPersistentComposite(eAttr_DitherMatrices);
        // Equal thresholds make the result independent of where a pixel falls in the matrix. The
        // matrix is registered for the resolution of the case itself, so at 1200 dpi the gray
        // levels do not come from a matrix being absent.
        const std::vector<uint8_t> thresholds(4, 128);
        matrices->insert(new GDitherMatrix(2, 2, thresholds.data(), resolution, 0));
        config->insert(matrices);
        return config;
    };
    const std::vector<uint8_t> grays = {0x00, 0xFF, 0x80, 0x7F};
    XLGolden dithered;
    colorSpacePalette(dithered, 1, {0, 255});
    // Against the threshold 128 the grays 0x00, 0xFF, 0x80 and 0x7F give the bits 0, 1, 1, 0, or
    // 0x60 in the top of the first byte. The image has become one-bit, hence the palette {0, 255},
    // mapping 1 and depth 0; the undithered form keeps direct 8-bit values.
    oneBlockImage(dithered, 0, 0, {1, 0, 4, 1, 4, 1}, {0x60, 0, 0, 0});
    XLGolden levels;
    colorSpace(levels, 1);
    oneBlockImage(levels, 0, 0, {0, 2, 4, 1, 4, 1}, grays);

    const struct {
        const char* name;
        int16_t resolution;
        int16_t bitsPerPixel;
        XLGolden expected;
    } cases[] = {
        {"600 dpi", 600, 1, dithered},
        {"1200 dpi", 1200, 1, levels},
        {"600 dpi, 2 bits per pixel", 600, 2, levels},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto resolution = static_cast<uint16_t>(c.resolution);
        EXPECT_EQ(imageDrawing(rasterBlock(bitmapOf(8, 4, 1, grays), GRect(0, 0, 4, 1), GRect(0, 0, 4, 1)),
                      resolutionSettings(c.resolution, c.resolution,
                          {{eAttr_RasterEncoding, 0}, {eAttr_BitsPerPixel, c.bitsPerPixel}}),
                      configuration(resolution)),
            c.expected.bytes);
    }
}

TEST(PclXlRasterTest, LzwBitmapsAreExpandedFirst)
{
    const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8};
    XLGolden expected;
    colorSpace(expected, 1);
    oneBlockImage(expected, 0, 0, {0, 2, 8, 2, 8, 2}, pixels);
    const GBitmap compressed = bitmapOf(8, 8, 2, lzwData(pixels), nullptr, eCompression_LZW);
    EXPECT_EQ(imageDrawing(rasterBlock(compressed, GRect(0, 0, 8, 2), GRect(0, 0, 8, 2)), plainRows()), expected.bytes);

    // Codes that do not decode leave the bitmap as it is; its rows cannot be
    // read, and every declared row still goes out, as zeros.
    std::vector<uint8_t> damaged = lzwData(pixels);
    // Takes the last two code bytes away while the length in front still says 16. The block is
    // nevertheless sent with -1: imageDrawing() expects no failure, and the declared 2 rows of 8
    // bytes arrive as 16 zeros.
    damaged.resize(damaged.size() - 2);
    XLGolden zeros;
    colorSpace(zeros, 1);
    oneBlockImage(zeros, 0, 0, {0, 2, 8, 2, 8, 2}, std::vector<uint8_t>(16, 0));
    const GBitmap broken = bitmapOf(8, 8, 2, damaged, nullptr, eCompression_LZW);
    EXPECT_EQ(imageDrawing(rasterBlock(broken, GRect(0, 0, 8, 2), GRect(0, 0, 8, 2)), plainRows()), zeros.bytes);
}

// Rows of 2 bits per pixel have no ColorDepth: the block fails and writes
// nothing at all.
TEST(PclXlRasterTest, RowsOfADepthWithoutColorDepthFailTheBlock)
{
    // Both output modes are tried, as neither turns 2-bit rows into a depth that can be declared.
    // The status comes back from the block itself, and not even a colour space or a cursor
    // precedes the failure.
    for (GState* settings : {colourPlainRows(), plainRows()}) {
        const GBitmap bitmap = bitmapOf(2, 4, 1, {0x1B});
        EXPECT_EQ(imageDrawing(rasterBlock(bitmap, GRect(0, 0, 4, 1), GRect(0, 0, 4, 1)), settings, nullptr, nullptr,
                      GOcelune::kImageDepthStatus),
            std::vector<uint8_t>());
    }
}

// ---- Clipping ----

// Media code 1 is "LETTER"; its printable area is 4900 x 6400 dots.
GConfiguration* configurationWithMedia()
{
    auto* configuration = new GConfiguration;
    auto* names = new MAssociationList(eAttr_MediaSize);
    names->addAssociation(
        new MPersistentAssociation(new GValueAttribute(1, 0), new GSelectionString("LETTER", 1, 0), 0));
    configuration->insert(names);
    return configuration;
}

// A transform is inserted for scales other than 1, so the unscaled page has no transform operators
// ahead of its drawing. The medium's code 1 is the one named by configurationWithMedia().
GState* letterPage(float scale = 1.0f)
{
    auto* page = new GState;
    page->insert(new GMedia("m", GPoint(5100, 6600), GPoint(4900, 6400), GPoint(100, 100), 0, 1, 600, 600,
        eAttr_PageMedia, 0, nullptr, nullptr));
    if (scale != 1.0f) page->insert(new GTransformAttribute(0, GPoint(0, 0), GScaleFactors(scale, scale)));
    return page;
}

XLGolden& clipRectangle(XLGolden& g, int16_t l, int16_t t, int16_t r, int16_t b, uint8_t region)
{
    // A single box needs no path: it goes straight to operator 0x68, in place of the path and 0x62
    // used for clips of several boxes. Both attributes, 0x54 for the rule and 0x53 for the region,
    // are still written.
    return g.ub(0).attr(0x54).op(0x7F).s16box(l, t, r, b).attr(0x42).ub(region).attr(0x53).op(0x68);
}

TEST(PclXlRasterTest, BlocksAreClippedToThePrintableAreaAndTheClipBox)
{
    // 200 x 100 one-bit pixels, each source pixel two page pixels wide.
    std::vector<uint8_t> data;
    // Each byte holds its own column number, 0 to 24, so a row cut at the wrong place would show
    // different bytes and not just another length.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 25; ++x)
            data.push_back(static_cast<uint8_t>(x));
    const GBitmap bitmap = bitmapOf(1, 200, 100, data, paletteOf({{0, 0, 0}, {255, 255, 255}}));
    // The visible part of each row: the first n bytes of the source row.
    auto visibleRows = [&](uint32_t bytes, uint32_t rows) {
        std::vector<uint8_t> row;
        for (uint32_t x = 0; x < bytes; ++x)
            row.push_back(static_cast<uint8_t>(x));
        // Fills up to the next multiple of four: 25 bytes become 28, and 4 stay 4.
        row.resize((bytes + 3) / 4 * 4, 0);
        return repeated(row, rows);
    };
    // oneBlockImage() returns a reference to the local g, but a lambda without a stated return
    // type returns by value, so a copy leaves the scope. sourceWidth must be a multiple of 8 here,
    // because the visible bytes are counted as sourceWidth / 8.
    auto clipped = [&](int16_t left, uint16_t sourceWidth, uint16_t destinationWidth, uint16_t rows) {
        XLGolden g;
        colorSpacePalette(g, 1, {0, 255});
        return oneBlockImage(
            g, left, 0, {1, 0, sourceWidth, rows, destinationWidth, rows}, visibleRows(sourceWidth / 8, rows));
    };

    // The page is 4900 units wide. From 4836 that leaves 64 units, which at two units a pixel are
    // 32 pixels or 4 bytes a row. At half scale 4900 / 0.5 = 9800 units fit, so all 400 go out. A
    // block with nothing visible sends no colour space and no cursor, though its clip is still
    // written. With region 1 the clip box is not used to cut, and the block goes whole.
    const struct {
        const char* name;
        GRect destination;
        float scale;
        std::function<GGraphicBundle*()> bundle;
        XLGolden expected;
    } cases[] = {
        // Only the left 64 page pixels (32 source pixels) are printable.
        {"mostly outside the page", GRect(4836, 0, 5236, 100), 1.0f, [] { return new GGraphicBundle; },
            clipped(4836, 32, 64, 100)},
        // At half scale the page is 9800 units wide.
        {"inside a page at half scale", GRect(4836, 0, 5236, 100), 0.5f, [] { return new GGraphicBundle; },
            clipped(4836, 200, 400, 100)},
        {"outside the page", GRect(4900, 0, 5300, 100), 1.0f, [] { return new GGraphicBundle; }, XLGolden()},
        {"outside the clip box", GRect(0, 0, 400, 100), 1.0f,
            [] {
                auto* b = new GGraphicBundle;
                b->setClip(new GClipToSingleRectangle(GRect(1000, 1000, 2000, 2000), 0, 1, 0));
                return b;
            },
            [] {
                XLGolden g;
                return clipRectangle(g, 1000, 1000, 2000, 2000, 0);
            }()},
        // A clip that keeps the marks outside it is left to the printer.
        {"outside an exterior clip box", GRect(0, 0, 400, 100), 1.0f,
            [] {
                auto* b = new GGraphicBundle;
                b->setClip(new GClipToSingleRectangle(GRect(1000, 1000, 2000, 2000), 1, 1, 0));
                return b;
            },
            [&] {
                XLGolden g;
                clipRectangle(g, 1000, 1000, 2000, 2000, 1);
                colorSpacePalette(g, 1, {0, 255});
                return oneBlockImage(g, 0, 0, {1, 0, 200, 100, 400, 100}, visibleRows(25, 100));
            }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> drawn = imageDrawing(rasterBlock(bitmap, GRect(0, 0, 200, 100), c.destination, c.bundle()),
            plainRows(), configurationWithMedia(), letterPage(c.scale));
        // The transform is checked and then cut off, so that a case lists just its clip and image
        // bytes. The scale 0.5 is written out in the expected bytes, so a case with another scale
        // needs its own values here.
        if (c.scale != 1.0f) {
            // The page transform goes out before the first drawing.
            XLGolden transform;
            transform.op(0x74)
                .s16xy(0, 0)
                .attr(0x2A)
                .op(0x75)
                .s16(0)
                .attr(0x29)
                .op(0x76)
                .r32xy(0.5f, 0.5f)
                .attr(0x2B)
                .op(0x77);
            ASSERT_TRUE(std::equal(transform.bytes.begin(), transform.bytes.end(), drawn.begin()));
            drawn.erase(drawn.begin(), drawn.begin() + static_cast<long>(transform.bytes.size()));
        }
        EXPECT_EQ(drawn, c.expected.bytes);
    }
}

// Without a medium there is no printable area to clip against: the block
// goes whole unless the clip box cuts it.
TEST(PclXlRasterTest, WithoutAMediumOnlyTheClipBoxLimitsABlock)
{
    // 30000 lies far beyond the 4900 units of the LETTER page in the test above, where a block
    // starting at 4900 already vanishes. Here no page state is passed, and the same kind of block
    // arrives uncut.
    const GBitmap bitmap = bitmapOf(8, 8, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    XLGolden whole;
    colorSpace(whole, 1);
    oneBlockImage(whole, 30000, 0, {0, 2, 8, 1, 8, 1}, {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(
        imageDrawing(rasterBlock(bitmap, GRect(0, 0, 8, 1), GRect(30000, 0, 30008, 1)), plainRows()), whole.bytes);

    auto* bundle = new GGraphicBundle;
    bundle->setClip(new GClipToSingleRectangle(GRect(0, 0, 30004, 10), 0, 1, 0));
    XLGolden cut;
    // The clip ends at 30004, four units into the block, so four of its eight pixels are sent. The
    // clip operators go out as well; cutting the block does not replace them.
    clipRectangle(cut, 0, 0, 30004, 10, 0);
    colorSpace(cut, 1);
    oneBlockImage(cut, 30000, 0, {0, 2, 4, 1, 4, 1}, {1, 2, 3, 4});
    EXPECT_EQ(imageDrawing(rasterBlock(bitmap, GRect(0, 0, 8, 1), GRect(30000, 0, 30008, 1), bundle), plainRows()),
        cut.bytes);
}

// ---- Patterns ----

TEST(PclXlRasterTest, PatternBrushesAreDownloadedAsPatternOne)
{
    // One byte holds a row of eight pixels and is padded to four when sent, so the pattern takes 8
    // * 4 = 32 bytes of data.
    const std::vector<uint8_t> rows = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
    std::vector<uint8_t> sent;
    for (const uint8_t r : rows)
        sent.insert(sent.end(), {r, 0, 0, 0});
    // Hatches, and application patterns under colour mode 1, are scaled by
    // 600 / 150 = 4; the other patterns keep their size.
    const struct {
        const char* name;
        int32_t first;
        int32_t second;
        int16_t colorMode;
        uint16_t side;
    } cases[] = {
        {"hatch", 1, 0, 1, 32},
        {"application pattern, colour mode 1", 0, 0, 1, 32},
        {"solid built-in brush", 0, 1, 1, 8},
        {"application pattern, colour mode 0", 0, 0, 0, 8},
        {"hatch, colour mode 0", 1, 0, 0, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* bundle = new GGraphicBundle;
        const GBitmap bitmap = bitmapOf(1, 8, 8, rows, paletteOf({{0, 0, 0}, {255, 255, 255}}));
        bundle->setBrush(new GBrush(new GRasterPaint(bitmap, c.first, c.second), 0));
        XLGolden expected;
        // The document's run-length setting applies to images only.
        colorSpacePalette(expected, 1, {0, 255});
        cursor(expected, 0, 0);
        beginPattern(expected, 1, 0, 8, 8, c.side, c.side, 1);
        readBlock(expected, 0, 8, 0, sent, 0xB4).op(0xB5);
        // The brush names the pattern by the number 1 it was downloaded under, so the download has
        // to be complete before this point, and the figure comes after both.
        expected.s16(1).attr(0x08).op(0x63);
        expected.op(0x85).s16box(1, 2, 3, 4).attr(0x42).op(0xA1).op(0x86);
        EXPECT_EQ(
            pageDrawing(
                [&](PclXlPrinter& p) { EXPECT_EQ(p.send(new GRectangleGraphic(GRect(1, 2, 3, 4), bundle, 0)), -1); },
                settingsOf({{eAttr_ColorMode, c.colorMode}})),
            expected.bytes);
    }
}

TEST(PclXlRasterTest, APatternWithoutPixelsSelectsTheNullBrush)
{
    auto* bundle = new GGraphicBundle;
    // With an empty bitmap there is nothing to download, so no pattern operators appear and the
    // brush is written with the same bytes that GNoBrush gives. The rectangle is still drawn.
    bundle->setBrush(new GBrush(new GRasterPaint(GBitmap(), 1, 0), 0));
    const std::vector<uint8_t> expected =
        XLGolden().ub(0).attr(0x04).op(0x63).op(0x85).s16box(1, 2, 3, 4).attr(0x42).op(0xA1).op(0x86).bytes;
    EXPECT_EQ(pageDrawing(
                  [&](PclXlPrinter& p) { EXPECT_EQ(p.send(new GRectangleGraphic(GRect(1, 2, 3, 4), bundle, 0)), -1); }),
        expected);
}

// ---- Scan lines ----

std::vector<GPoint> scanPoints(std::initializer_list<GPoint> points) { return std::vector<GPoint>(points); }

TEST(PclXlRasterTest, ScanLinesAreRunsOfGapsAndLengths)
{
    // The first point of a list is not a run: its y, 10, is the row. The points after it are start
    // and end pairs: 5 to 20, 25 to 30 and 40 to 41. The vectors outlive the sends, since the
    // lists point into them.
    std::vector<GPoint> line = scanPoints({{0, 10}, {5, 20}, {25, 30}, {40, 41}});
    std::vector<GPoint> single = scanPoints({{0, 12}});
    auto* bundle = new GGraphicBundle;
    bundle->setRasterOperation(new GRasterOperation(0xA0CC, 1, 0));

    XLGolden expected;
    // The raster operation's own modes, then opaque for the band.
    txModes(expected, 1).ub(0xCC).attr(0x2C).op(0x7B);
    // The band is bracketed by modes 0 before 0xB6 and modes 1 after 0xB8, the same lifting that a
    // transparent operation gets around a painted path.
    txModes(expected, 0).op(0xB6);
    // The 20 bytes start with x 5, row 10 and 3 runs, then give gap and length for each run. The
    // first gap is 0 because x already stands at 5; its length is 20 - 5 = 15. Next come 25 - 20 =
    // 5 and 30 - 25 = 5, then 40 - 30 = 10 and 41 - 40 = 1.
    expected.op(0xB9).raw({0xFB, 20, 0x03}).le16(5).le16(10).le16(3).raw({0x02});
    expected.le16(0).le16(15).le16(5).le16(5).le16(10).le16(1);
    txModes(expected.op(0xB8), 1);

    EXPECT_EQ(pageDrawing([&](PclXlPrinter& p) {
        EXPECT_EQ(p.send(new GStartScanLine(bundle, 0)), -1);
        EXPECT_TRUE(p.generator->isScanLineBlockOpen());
        EXPECT_EQ(p.send(new GScanLineGraphic(GPointList(line.data(), 4), nullptr, 0)), -1);
        // A list with a row but no runs, and the empty list after it, write nothing at all, yet
        // both succeed with -1 and leave the band open.
        EXPECT_EQ(p.send(new GScanLineGraphic(GPointList(single.data(), 1), nullptr, 0)), -1);
        EXPECT_EQ(p.send(new GScanLineGraphic(GPointList(), nullptr, 0)), -1);
        EXPECT_EQ(p.send(new GEndScanLine(nullptr, 0)), -1);
        EXPECT_FALSE(p.generator->isScanLineBlockOpen());
    }),
        expected.bytes);

    // With no transparent operation the band is bare.
    EXPECT_EQ(pageDrawing([&](PclXlPrinter& p) {
        // A null bundle sets no raster operation, so there are no modes to lift or bring back, and
        // the band is just its two framing operators.
        EXPECT_EQ(p.send(new GStartScanLine(nullptr, 0)), -1);
        EXPECT_EQ(p.send(new GScanLineGraphic(GPointList(single.data(), 1), nullptr, 0)), -1);
        EXPECT_EQ(p.send(new GEndScanLine(nullptr, 0)), -1);
    }),
        XLGolden().op(0xB6).op(0xB8).bytes);
}

}  // namespace pclxl_raster_test
