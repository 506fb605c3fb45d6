#pragma once
// Small bitmaps and palettes for the raster tests of every output language.
#include "engine/foundation/GRect.h"
#include "engine/graphics/GColorVector.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/raster/GBitmap.h"
#include "engine/raster/GBitmapDescription.h"
#include "engine/raster/GPaletteTable.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace kv::test {

// A palette of the given RGB colours, opaque.
inline GPaletteTable* paletteOf(const std::vector<std::array<uint8_t, 3>>& colors)
{
    std::vector<std::unique_ptr<GRGBColor>> held;
    GColorVector vector;
    for (const auto& c : colors) {
        held.push_back(std::make_unique<GRGBColor>(c[0], c[1], c[2], 255));
        vector.append(held.back().get());
    }
    return new GPaletteTable(vector);
}

// A bitmap owning a copy of `data`: rows of `width` pixels, unpadded, the
// first component red; it takes `palette`.
inline GBitmap bitmapOf(uint8_t bits, int16_t width, int16_t height, const std::vector<uint8_t>& data,
    GPaletteTable* palette = nullptr, int32_t compression = eCompression_None)
{
    GBitmapDescription description;
    description.owned = 1;
    description.data = new uint8_t[std::max<size_t>(data.size(), 1)];
    std::copy(data.begin(), data.end(), description.data);
    description.dataSize = static_cast<uint32_t>(data.size());
    description.bounds = GRect(0, 0, width, height);
    description.bitsPerPixel = bits;
    description.rgbOrder = 1;
    description.compression = compression;
    description.palette = palette;
    return GBitmap(description);
}

}  // namespace kv::test
