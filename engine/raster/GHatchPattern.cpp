/*
 * Builds an 8 x 8 two-colour bitmap from one of six fixed patterns and stores it as a bitmap with
 * one more word behind it. The constructor hands GBitmap a description whose pattern bytes and
 * palette are made afresh for each object.
 */
#include "engine/raster/GHatchPattern.h"

#include "engine/graphics/GColorVector.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/raster/GPaletteTable.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <algorithm>

namespace {

constexpr uint8_t kPatterns[6][8] = {
    {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // horizontal
    {0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F},  // vertical
    {0x3F, 0x9F, 0xCF, 0xE7, 0xF3, 0xF9, 0xFC, 0x7E},  // top left to bottom right
    {0xFC, 0xF9, 0xF3, 0xE7, 0xCF, 0x9F, 0x3F, 0x7E},  // top right to bottom left
    {0x27, 0x8F, 0x8F, 0x27, 0x72, 0xF8, 0xF8, 0x72},  // diagonal cross
    {0x00, 0x00, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F},  // horizontal and vertical cross
};

GBitmapDescription hatchDescription(int32_t style, const GRGBColor& foreground, const GRGBColor& background)
{
    GColorVector colors;
    GRGBColor fg(foreground);
    GRGBColor bg(background);
    // The order sets the palette indices: the foreground must go in first to be entry 0, the
    // colour of the 0 bits that draw the lines.
    colors.append(&fg);
    colors.append(&bg);
    GBitmapDescription d;
    d.owned = 1;
    // A heap copy rather than the constant table itself, since the description is marked as owning
    // its data.
    d.data = GHatchPattern::patternBytes(style);
    d.dataSize = 8;
    d.rowAlignment = 1;
    d.bounds = GRect(0, 0, 8, 8);
    d.bitsPerPixel = 1;
    d.planes = 1;
    d.palette = new GPaletteTable(colors);
    return d;
}

}  // namespace

GHatchPattern::GHatchPattern(int32_t style, const GRGBColor& foreground, const GRGBColor& background)
    : GBitmap(hatchDescription(style, foreground, background))
{ }

uint8_t* GHatchPattern::patternBytes(int32_t style)
{
    // Styles below 0 become the horizontal one: -1 gives row 0 of the table, 9 gives row 5.
    const auto* pattern = kPatterns[std::clamp(style, 0, 5)];
    auto* bytes = new uint8_t[8];
    std::copy_n(pattern, 8, bytes);
    return bytes;
}

void GHatchPattern::saveGuts(RWvostream& stream) const
{
    GBitmap::saveGuts(stream);
    // These are the 4 bytes binaryStoreSize adds to GBitmap's; restoreGuts reads them back in the
    // same place, after the base's part.
    stream << GBitmap::version();
}

void GHatchPattern::saveGuts(RWFile& file) const
{
    GBitmap::saveGuts(file);
    file << GBitmap::version();
}

// The trailing version word is read and not tested.
void GHatchPattern::restoreGuts(RWvistream& stream)
{
    GBitmap::restoreGuts(stream);
    uint32_t stored = 0;
    stream >> stored;
}

void GHatchPattern::restoreGuts(RWFile& file)
{
    GBitmap::restoreGuts(file);
    uint32_t stored = 0;
    file >> stored;
}
