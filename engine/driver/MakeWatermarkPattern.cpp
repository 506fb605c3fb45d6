/*
 * Builds a two-colour bitmap that imitates a pale shade by mixing pixels of a full-strength ink
 * with white ones. The colour's smallest component decides, through the threshold table, how many
 * pixels get ink, and the components at 255 decide which ink it is. The thresholds run from 1 to
 * 255, so level 0 inks nothing and level 255 inks everything.
 */
#include "engine/driver/MakeWatermarkPattern.h"

#include "engine/graphics/GColorVector.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/raster/GPaletteTable.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int kSide = 16;
constexpr int kRowBytes = kSide / 8;

// Dither thresholds, row 0 first: a pixel is cleared when its threshold is
// at or below the colour's level.
constexpr uint8_t kThreshold[kSide][kSide] = {
    {205, 255, 228, 171, 54, 4, 28, 82, 203, 255, 226, 169, 52, 3, 25, 81},
    {153, 220, 212, 126, 96, 37, 45, 118, 151, 218, 210, 124, 94, 34, 43, 116},
    {97, 62, 70, 104, 136, 181, 173, 127, 99, 65, 72, 106, 139, 185, 176, 131},
    {55, 5, 11, 83, 190, 240, 229, 154, 58, 7, 14, 86, 193, 244, 233, 158},
    {46, 1, 20, 77, 198, 252, 221, 163, 50, 2, 23, 79, 201, 255, 224, 167},
    {90, 29, 38, 111, 145, 213, 206, 119, 92, 32, 41, 114, 148, 216, 209, 122},
    {140, 186, 177, 132, 100, 66, 73, 107, 143, 188, 179, 134, 102, 68, 75, 109},
    {194, 246, 234, 159, 59, 8, 15, 87, 196, 249, 237, 161, 61, 10, 18, 88},
    {202, 255, 225, 168, 51, 2, 24, 80, 204, 255, 227, 170, 53, 3, 26, 82},
    {150, 217, 210, 123, 93, 33, 42, 115, 152, 219, 211, 125, 95, 36, 44, 117},
    {98, 64, 71, 106, 138, 184, 175, 129, 98, 63, 71, 105, 137, 183, 174, 128},
    {57, 6, 13, 85, 192, 242, 232, 157, 56, 5, 12, 84, 191, 241, 231, 155},
    {49, 1, 22, 78, 200, 255, 223, 166, 48, 1, 21, 77, 199, 254, 222, 165},
    {92, 31, 40, 113, 147, 215, 208, 121, 91, 30, 39, 112, 146, 214, 207, 120},
    {144, 189, 180, 135, 103, 69, 76, 110, 142, 187, 178, 133, 101, 67, 74, 108},
    {197, 251, 238, 162, 62, 11, 19, 89, 195, 247, 235, 160, 60, 9, 17, 87},
};

// Only a full 255 survives; 254 already becomes 0. So (255, 200, 200) gets red ink and (200, 200,
// 200) gets black.
uint8_t saturated(uint8_t component) { return component == 255 ? 255 : 0; }

}  // namespace

GBitmap MakeWatermarkPattern(const GRGBColor& color)
{
    // For (255, 200, 200) the level is 255 - 200 = 55. In row 0 the thresholds 54, 4, 28, 52, 3
    // and 25 are at or below it, so both bytes of that row become 0xF1.
    const int level = 255 - std::min({color.red(), color.green(), color.blue()});

    // Rows of two bytes, the most significant bit the leftmost pixel.
    auto* bits = new uint8_t[kSide * kRowBytes];
    std::fill_n(bits, kSide * kRowBytes, uint8_t {0xFF});
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            if (kThreshold[y][x] <= level) bits[y * kRowBytes + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
        }
    }

    GRGBColor ink(saturated(color.red()), saturated(color.green()), saturated(color.blue()), 255);
    GRGBColor paper(255, 255, 255, 255);
    GColorVector colors;
    // The order of the two appends fixes the palette indices that the bits refer to.
    colors.append(&ink);
    colors.append(&paper);

    GBitmapDescription description;
    // The buffer is allocated above and not freed here; the description passes it on as owned, 16
    // rows of 2 bytes without padding.
    description.owned = 1;
    description.data = bits;
    description.dataSize = kSide * kRowBytes;
    description.rowAlignment = 1;
    description.bounds = GRect(0, 0, kSide, kSide);
    description.bitsPerPixel = 1;
    description.planes = 1;
    description.palette = new GPaletteTable(colors);
    return GBitmap(description);
}
