// Images, patterns and colour of the PCL 5e generator: palettes downloaded
// only when they change, the ring of pattern IDs, grey shades shared by
// their dither pattern, the raster commands of each render mode and the
// palettes a colour page starts with.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GPreScaledRasterGraphic.h"
#include "engine/commands/GRasterGraphic.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/MPersistentComposite.h"
#include "engine/graphics/GColorPaint.h"
#include "engine/graphics/GColorVector.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/pdl/pcl5e/GPcl5e.h"
#include "engine/pdl/pcl5e/GPcl5ePatternCache.h"
#include "engine/raster/GBitmap.h"
#include "engine/raster/GDitherMatrix.h"
#include "engine/raster/GPaletteTable.h"
#include "engine/raster/GRasterPaint.h"
#include "tests/engine/pdl/pcl5e/Pcl5eJobSupport.h"
#include "tools/pcldump/PclDecoder.h"
#include "tests/support/TextCounts.h"
#include "tests/engine/pdl/PdlTestBitmaps.h"

#include <gtest/gtest.h>

#include <cctype>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

// A named namespace: the tests of this directory share one unity source.
namespace pcl5e_raster_test {

using namespace kv::test;

// A configuration with one dither matrix of `side` × `side` thresholds and,
// when not negative, value 339.
GConfiguration* ditherConfiguration(const std::vector<uint8_t>& thresholds, uint8_t side, int16_t value339 = -1)
{
    auto* config = new GConfiguration;
    auto* matrices = new MPersistentComposite(eAttr_DitherMatrices);
    matrices->insert(new GDitherMatrix(side, side, thresholds.data(), 600, 0));
    config->insert(matrices);
    if (value339 >= 0) config->insert(new GValueAttribute(value339, eAttr_ConfigValue339));
    return config;
}

// The bytes with ESC and other non-printing bytes as \xHH, for messages.
std::string visible(const std::string& bytes)
{
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            static const char* digits = "0123456789ABCDEF";
            out += "\\x";
            out += digits[b >> 4];
            out += digits[b & 15];
        }
    }
    return out;
}

// The whole output of a one-page job in colour mode `colourMode` whose
// page runs `draw`.
std::string jobText(
    int16_t colourMode, const std::function<void(Pcl5ePrinter&)>& draw, GConfiguration* configuration = nullptr)
{
    Pcl5ePrinter printer(configuration);
    EXPECT_EQ(printer.startDocument(valuesState({{eAttr_ColorMode, colourMode}})), -1);
    EXPECT_EQ(printer.startPage(), -1);
    draw(printer);
    EXPECT_EQ(printer.endPage(), -1);
    EXPECT_EQ(printer.endDocument(), -1);
    return printer.text();
}

void drawImage(Pcl5ePrinter& printer, const GBitmap& bitmap)
{
    GRect bounds;
    bitmap.bounds(bounds);
    EXPECT_EQ(printer.send(new GRasterGraphic(bitmap, nullptr, bounds, bounds, GBitmap())), -1);
}

std::string paletteEntry(int r, int g, int b, int index)
{
    return "\x1b*v" + std::to_string(r) + "a" + std::to_string(g) + "b" + std::to_string(b) + "c" +
        std::to_string(index) + "I";
}

TEST(Pcl5eRasterTest, AFourBitImageDownloadsItsSixteenColoursOnce)
{
    std::vector<std::array<uint8_t, 3>> colours;
    for (int i = 0; i < 16; ++i)
        colours.push_back({static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i)});
    const GBitmap image = bitmapOf(4, 4, 2, {0x01, 0x23, 0x45, 0x67}, paletteOf(colours));
    const std::string all = jobText(0, [&](Pcl5ePrinter& p) {
        drawImage(p, image);
        drawImage(p, image);
    });
    std::string entries;
    for (int i = 0; i < 16; ++i)
        entries += paletteEntry(colours[i][0], colours[i][1], colours[i][2], i);
    EXPECT_NE(all.find("\x1b&p5S" + entries), std::string::npos) << visible(all);
    // The second image finds its colours in palette 5 already.
    EXPECT_EQ(occurrences(all, "I\x1b"), 16u) << visible(all);
    EXPECT_EQ(occurrences(all, "\x1b*b5M"), 2u);
}

TEST(Pcl5eRasterTest, AShortPaletteIsFilledWithBlack)
{
    const GBitmap image = bitmapOf(4, 2, 1, {0x10}, paletteOf({{10, 20, 30}, {40, 50, 60}}));
    const std::string all = jobText(0, [&](Pcl5ePrinter& p) { drawImage(p, image); });
    std::string expected = "\x1b&p5S" + paletteEntry(10, 20, 30, 0) + paletteEntry(40, 50, 60, 1);
    for (int i = 2; i < 16; ++i)
        expected += paletteEntry(0, 0, 0, i);
    EXPECT_NE(all.find(expected), std::string::npos);
}

TEST(Pcl5eRasterTest, GreyJobsSendGreyPaletteEntries)
{
    const GBitmap image = bitmapOf(1, 8, 1, {0x0F}, paletteOf({{255, 0, 0}, {0, 0, 255}}));
    const std::string all = jobText(
        1, [&](Pcl5ePrinter& p) { drawImage(p, image); }, ditherConfiguration({128}, 1, 0));
    // (30 red + 59 green + 11 blue) / 100.
    EXPECT_NE(all.find("\x1b&p4S" + paletteEntry(76, 76, 76, 0) + paletteEntry(28, 28, 28, 1)), std::string::npos);
}

TEST(Pcl5eRasterTest, RenderModesFollowTheColourModeAndValue339)
{
    const struct {
        const char* name;
        int16_t colourMode;
        int16_t value339;
        int32_t renderMode;
        bool greyBalance;
        bool palettes;
    } cases[] = {
        {"colour", 0, -1, 1, false, true},
        {"grey with balance", 1, 1, 0, true, true},
        {"grey", 1, 0, 0, false, true},
        {"colour mode 1, other value", 1, 5, 2, false, false},
        {"colour mode 1, no value", 1, -1, 2, false, false},
        {"black and white", 3, -1, 2, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t mode = -1;
        const std::string all = jobText(
            c.colourMode, [&](Pcl5ePrinter& p) { mode = p.generator->renderMode(); },
            ditherConfiguration({128}, 1, c.value339));
        EXPECT_EQ(mode, c.renderMode);
        EXPECT_EQ(all.find("\x1b&b1M") != std::string::npos, c.greyBalance);
        EXPECT_EQ(all.find("\x1b&p1i6c1S") != std::string::npos, c.palettes);
    }
}

TEST(Pcl5eRasterTest, AColourPageStartsWithNinePalettes)
{
    const std::string all = jobText(0, [](Pcl5ePrinter&) {});
    std::string expected;
    const char* layouts[] = {"\x03\x08\x08\x08\x08", "\x03\x08\x08\x08\x08", "\x03\x08\x08\x08\x08",
        "\x01\x01\x08\x08\x08", "\x01\x04\x08\x08\x08", "\x01\x08\x08\x08\x08", "\x01\x01\x08\x08\x08",
        "\x01\x04\x08\x08\x08", "\x01\x08\x08\x08\x08"};
    for (int i = 1; i <= 9; ++i) {
        const std::string n = std::to_string(i);
        // Colour space 2 (RGB); treatment and algorithm 0 without colour-smart tables.
        expected += "\x1b&p" + n + "i6c" + n + "S\x1b*v6W\x02" + std::string(layouts[i - 1], 5) +
            std::string("\x1b*o3W\x06\x04\x00\x1b*t0J", 13);
    }
    expected += "\x1b&p1S";
    EXPECT_NE(all.find(expected), std::string::npos) << visible(all);
    EXPECT_EQ(occurrences(all, "\x1b&p1S"), 1u);
}

TEST(Pcl5eRasterTest, BlackAndWhiteImagesAreRunLengthRowsWithoutRasterEnd)
{
    const GBitmap image = bitmapOf(1, 16, 2, {0xFF, 0x00, 0x0F, 0xF0}, paletteOf({{0, 0, 0}, {255, 255, 255}}));
    const std::string all = jobText(
        3, [&](Pcl5ePrinter& p) { drawImage(p, image); }, ditherConfiguration({128}, 1));
    EXPECT_NE(all.find("\x1b*r16s1A\x1b*b2M"), std::string::npos);
    EXPECT_EQ(occurrences(all, "\x1b*b"), 3u);  // the mode and one transfer per row
    EXPECT_EQ(all.find("\x1b*rC"), std::string::npos);
}

// A configuration without a dither matrix used to leave grey rows of a
// byte per pixel under a one-bit raster.
TEST(Pcl5eRasterTest, BlackAndWhiteRowsAreOneBitWithoutAConfiguredMatrix)
{
    std::vector<uint8_t> greys(64 * 4);
    for (size_t i = 0; i < greys.size(); ++i)
        greys[i] = static_cast<uint8_t>(i);
    const GBitmap image = bitmapOf(8, 64, 4, greys);
    const std::string all = jobText(3, [&](Pcl5ePrinter& p) { drawImage(p, image); });
    EXPECT_NE(all.find("\x1b*r64s1A\x1b*b2M"), std::string::npos) << visible(all);
    size_t rows = 0;
    for (size_t at = all.find("\x1b*b2M"); (at = all.find("\x1b*b", at + 1)) != std::string::npos; ++rows) {
        const size_t w = all.find('W', at);
        ASSERT_NE(w, std::string::npos);
        // 8 bytes of 1-bit pixels take at most 9 bytes of run-length packets.
        EXPECT_LE(std::stoul(all.substr(at + 3, w - at - 3)), 9u);
    }
    EXPECT_EQ(rows, 4u);
}

// The job's raster graphics as pcldump decodes them; the job must pass
// its check.
std::vector<pcldump::DecodedRaster> rastersOf(const std::string& job)
{
    std::vector<pcldump::DecodedRaster> rasters;
    pcldump::DecodeOptions options;
    options.check = true;
    options.rasters = &rasters;
    std::string listing;
    pcldump::DecodeError error;
    EXPECT_TRUE(pcldump::decode(reinterpret_cast<const uint8_t*>(job.data()), job.size(), options, listing, error))
        << error.offset << ": " << error.message;
    return rasters;
}

// 13 × 3 pixels, the bits after each row's last pixel set.
const std::vector<uint8_t> kThirteenWide = {0xA5, 0x5F, 0xFF, 0xFF, 0x00, 0x07};

bool sourceBit(int x, int y) { return ((kThirteenWide[static_cast<size_t>(y * 2 + x / 8)] >> (7 - x % 8)) & 1) != 0; }

// Rows of a 1-bit raster `scale` times the 13 × 3 source, a bit set where
// `black` answers true for the source pixel, every bit after the last
// pixel clear.
std::vector<std::vector<uint8_t>> printedRows(int scale, const std::function<bool(bool)>& black)
{
    const int width = 13 * scale;
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < 3 * scale; ++y) {
        std::vector<uint8_t> row(static_cast<size_t>(width + 7) / 8, 0);
        for (int x = 0; x < width; ++x)
            if (black(sourceBit(x / scale, y / scale)))
                row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
        rows.push_back(row);
    }
    return rows;
}

// A black-and-white image prints bit for bit without halftoning, whichever
// of its colours comes first, scaled or not; one without colours holds
// grey levels (0 black). A device-sized one used to be inverted whatever
// its colours, and the bits after the last pixel went out set.
TEST(Pcl5eRasterTest, BlackAndWhiteImagesPrintBitForBit)
{
    const struct {
        const char* name;
        std::vector<std::array<uint8_t, 3>> colours;  // empty: no palette
        int scale;
        bool preScaled;
        bool setBitIsBlack;
    } cases[] = {
        {"black, white", {{0, 0, 0}, {255, 255, 255}}, 1, false, false},
        {"white, black", {{255, 255, 255}, {0, 0, 0}}, 1, false, true},
        {"no colours", {}, 1, false, false},
        {"white, black, twice the size", {{255, 255, 255}, {0, 0, 0}}, 2, false, true},
        {"black, white, three times the size", {{0, 0, 0}, {255, 255, 255}}, 3, false, false},
        {"device-sized, black, white", {{0, 0, 0}, {255, 255, 255}}, 1, true, false},
        {"device-sized, white, black", {{255, 255, 255}, {0, 0, 0}}, 1, true, true},
    };
    // A threshold of 0 halftoned white paper to black dots.
    for (const std::vector<uint8_t>& thresholds :
        {std::vector<uint8_t> {128}, std::vector<uint8_t> {0, 64, 128, 192}}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(thresholds.size()) + " thresholds");
            const GBitmap image = bitmapOf(1, 13, 3, kThirteenWide, c.colours.empty() ? nullptr : paletteOf(c.colours));
            const GRect source(0, 0, 13, 3);
            const GRect destination(0, 0, static_cast<int16_t>(13 * c.scale), static_cast<int16_t>(3 * c.scale));
            const uint8_t side = thresholds.size() == 1 ? 1 : 2;
            const std::string all = jobText(
                3,
                [&](Pcl5ePrinter& p) {
                    if (c.preScaled)
                        EXPECT_EQ(
                            p.send(new GPreScaledRasterGraphic(image, nullptr, source, destination, GBitmap())), -1);
                    else
                        EXPECT_EQ(p.send(new GRasterGraphic(image, nullptr, source, destination, GBitmap())), -1);
                },
                ditherConfiguration(thresholds, side));
            const std::vector<pcldump::DecodedRaster> rasters = rastersOf(all);
            ASSERT_EQ(rasters.size(), 1u);
            EXPECT_EQ(rasters[0].width, 13 * c.scale);
            EXPECT_EQ(rasters[0].rows, printedRows(c.scale, [&](bool set) { return set == c.setBitIsBlack; }));
        }
    }
}

TEST(Pcl5eRasterTest, ABlackAndWhiteImageIsOnePackedRowATransfer)
{
    const GBitmap image = bitmapOf(1, 13, 3, kThirteenWide, paletteOf({{0, 0, 0}, {255, 255, 255}}));
    const std::string all = jobText(
        3, [&](Pcl5ePrinter& p) { drawImage(p, image); }, ditherConfiguration({128}, 1));
    const std::string expected = std::string("\x1b*r13s1A\x1b*b2M") + "\x1b*b3W" + std::string("\x01\x5A\xA0", 3) +
        "\x1b*b2W" + std::string("\xFF\x00", 2) + "\x1b*b3W" + std::string("\x01\xFF\xF8", 3);
    EXPECT_NE(all.find(expected), std::string::npos) << visible(all);
    EXPECT_EQ(all.find("\x1b*rC"), std::string::npos);
}

// A device-sized 4-bit image used to go out as 4-bit rows under a raster
// of one bit a pixel.
TEST(Pcl5eRasterTest, ADeviceSizedFourBitImageIsHalftonedToOneBit)
{
    std::vector<std::array<uint8_t, 3>> greys;
    for (int i = 0; i < 16; ++i)
        greys.push_back({static_cast<uint8_t>(i * 17), static_cast<uint8_t>(i * 17), static_cast<uint8_t>(i * 17)});
    const GBitmap image = bitmapOf(4, 16, 2, std::vector<uint8_t>(16, 0x0F), paletteOf(greys));
    const GRect bounds(0, 0, 16, 2);
    const std::string all = jobText(
        3,
        [&](Pcl5ePrinter& p) {
            EXPECT_EQ(p.send(new GPreScaledRasterGraphic(image, nullptr, bounds, bounds, GBitmap())), -1);
        },
        ditherConfiguration({128}, 1));
    const std::vector<pcldump::DecodedRaster> rasters = rastersOf(all);
    ASSERT_EQ(rasters.size(), 1u);
    // Black and white pixels in turn.
    EXPECT_EQ(rasters[0].rows, (std::vector<std::vector<uint8_t>>(2, {0xAA, 0xAA})));
}

TEST(Pcl5eRasterTest, ColourImagesEndTheirRaster)
{
    const GBitmap image = bitmapOf(24, 2, 2, std::vector<uint8_t>(12, 0x80));
    const std::string all = jobText(0, [&](Pcl5ePrinter& p) { drawImage(p, image); });
    EXPECT_NE(all.find("\x1b&p3S"), std::string::npos);
    EXPECT_NE(all.find("\x1b*r0F"), std::string::npos);
    EXPECT_NE(all.find("t1A\x1b*b5M") == std::string::npos ? all.find("t3A\x1b*b5M") : 0, std::string::npos);
    EXPECT_EQ(occurrences(all, "\x1b*rC"), 1u);
}

// Adaptive raster goes out in blocks below 32 512 bytes: a row that would
// take a block past that starts the next one, and a row as long alone gets
// a block of its own. Each block is rows of a method byte, a two-byte count
// and the count's bytes.
TEST(Pcl5eRasterTest, AdaptiveRowsGoOutInBlocksBelowTheLimitOrAloneWhenLonger)
{
    constexpr size_t kLimit = 32512;
    uint32_t noise = 12345;
    const auto noisy = [&noise](int16_t width, int16_t height) {
        std::vector<uint8_t> data(size_t(width) * size_t(height) * 3);
        for (uint8_t& byte : data) {
            noise = noise * 1103515245u + 12345u;
            byte = static_cast<uint8_t>(noise >> 16);
        }
        return bitmapOf(24, width, height, data);
    };
    const struct {
        const char* name;
        int16_t width;
        bool severalRows;  // some block holds more than one row
        bool longRow;      // some block is one row at or past the limit
    } cases[] = {
        {"rows of 15 000 bytes", 5000, true, false},
        {"rows of 36 000 bytes", 12000, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GBitmap image = noisy(c.width, 5);
        const std::string all = jobText(0, [&](Pcl5ePrinter& p) { drawImage(p, image); });
        ASSERT_NE(all.find("\x1b*b5M"), std::string::npos);
        bool sawSeveral = false, sawLong = false;
        size_t blocks = 0;
        for (size_t at = all.find("\x1b*b"); at != std::string::npos; at = all.find("\x1b*b", at + 3)) {
            size_t end = at + 3;
            while (end < all.size() && std::isdigit(static_cast<unsigned char>(all[end])))
                ++end;
            if (end == at + 3 || end >= all.size() || all[end] != 'W') continue;
            const size_t length = std::stoul(all.substr(at + 3, end - at - 3));
            ASSERT_LE(end + 1 + length, all.size());
            size_t rows = 0, offset = 0;
            while (offset + 3 <= length) {
                const auto* row = reinterpret_cast<const uint8_t*>(all.data() + end + 1 + offset);
                offset += 3 + (size_t(row[1]) << 8 | row[2]);
                ++rows;
            }
            EXPECT_EQ(offset, length) << "the rows tile block " << blocks;
            EXPECT_TRUE(length < kLimit || rows == 1) << length << " bytes in " << rows << " rows";
            sawSeveral = sawSeveral || rows > 1;
            sawLong = sawLong || (rows == 1 && length >= kLimit);
            ++blocks;
            at = end + length;
        }
        EXPECT_GT(blocks, 1u);
        EXPECT_EQ(sawSeveral, c.severalRows);
        EXPECT_EQ(sawLong, c.longRow);
    }
}

// Thresholds 0 to 255: every grey but 255 has a pattern of its own.
std::vector<uint8_t> everyThreshold()
{
    std::vector<uint8_t> thresholds(256);
    for (int i = 0; i < 256; ++i)
        thresholds[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    return thresholds;
}

TEST(Pcl5eRasterTest, TheRingOfPatternIdsComesRoundAfter256Shades)
{
    std::vector<int16_t> ids;
    (void)jobText(
        3,
        [&](Pcl5ePrinter& p) {
            for (int g = 0; g < 256; ++g)
                ids.push_back(p.generator->shadePattern(
                    static_cast<uint8_t>(g), static_cast<uint8_t>(g), static_cast<uint8_t>(g)));
            // Grey 255 lies above every bound, so it is a new shade each time.
            ids.push_back(p.generator->shadePattern(255, 255, 255));
        },
        ditherConfiguration(everyThreshold(), 16));
    ASSERT_EQ(ids.size(), 257u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(ids[static_cast<size_t>(i)], i + 1);
    EXPECT_EQ(ids[256], 1);
}

TEST(Pcl5eRasterTest, GreysWithTheSameDitherPatternShareAShade)
{
    int16_t first = 0;
    int16_t second = 0;
    int16_t third = 0;
    const std::string all = jobText(
        3,
        [&](Pcl5ePrinter& p) {
            first = p.generator->shadePattern(130, 130, 130);
            second = p.generator->shadePattern(128, 128, 128);
            third = p.generator->shadePattern(127, 127, 127);
        },
        ditherConfiguration({64, 128, 192, 255}, 2));
    EXPECT_EQ(second, first);
    EXPECT_NE(third, first);
    // One format 20 pattern per shade: 12 header bytes and 2 rows of 1 byte.
    EXPECT_EQ(occurrences(all, "\x1b*c14W\x14"), 2u);
    // Rows of thresholds (64, 128) and (192, 255): grey 130 lies below the
    // second row only, grey 127 also below 128.
    const std::string header = std::string("\x1b*c14W\x14\x00\x01\x00\x00\x02\x00\x02\x02\x58\x02\x58", 18);
    EXPECT_NE(all.find("\x1b*c1G" + header + std::string("\x00\xC0", 2)), std::string::npos) << visible(all);
    EXPECT_NE(all.find("\x1b*c2G" + header + std::string("\x40\xC0", 2)), std::string::npos) << visible(all);
}

// A brush bitmap of any size becomes a pattern of exactly the size its
// header declares, in every render mode.
TEST(Pcl5eRasterTest, ALargeBrushPatternIsSentWhole)
{
    const GBitmap brush = bitmapOf(24, 300, 300, std::vector<uint8_t>(300 * 300 * 3, 0x5A));
    for (const int16_t mode : {0, 1, 3}) {
        SCOPED_TRACE(mode);
        const std::string all = jobText(
            mode,
            [&](Pcl5ePrinter& p) {
                GRasterPaint paint(brush, 0, 0);
                EXPECT_EQ(p.generator->setBrushPattern(&paint), 0);
            },
            ditherConfiguration({128}, 1, 0));
        const size_t at = all.find("\x1b*c1G\x1b*c");
        ASSERT_NE(at, std::string::npos);
        const size_t w = all.find('W', at + 9);
        ASSERT_NE(w, std::string::npos);
        const size_t declared = std::stoul(all.substr(at + 9, w - at - 9));
        const size_t width = static_cast<uint8_t>(all[w + 1]) == 0x14 ? 12 : 8;
        ASSERT_GT(declared, width);
        EXPECT_EQ(all.compare(all.size() - kPclPageEnd.size(), kPclPageEnd.size(), kPclPageEnd), 0);
        EXPECT_LE(w + 1 + declared, all.size() - kPclPageEnd.size());
    }
}

TEST(Pcl5eRasterTest, BrushColoursAreSentOncePerChange)
{
    const std::string drawn = jobText(0, [](Pcl5ePrinter& p) {
        GColorPaint red(new GRGBColor(200, 10, 20, 255));
        EXPECT_EQ(p.generator->setBrushColor(&red), 0);
        p.generator->selectPaint(0, 2, 0);
        p.generator->selectPaint(0, 2, 0);
    });
    EXPECT_EQ(occurrences(drawn, "\x1b*v0T\x1b*v200a10b20c2I\x1b*v2S"), 1u);
}

}  // namespace pcl5e_raster_test
