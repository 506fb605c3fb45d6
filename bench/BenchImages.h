/*
 * Wraps the benchmark pages as bitmaps without copying their pixels and builds one shared dither
 * matrix on first use, so that a benchmark's set-up stays out of its timings.
 */
#pragma once
#include "bench/BenchPages.h"
#include "engine/raster/GBitmap.h"
#include "engine/raster/GDitherMatrix.h"

#include <cstdint>
#include <vector>

class GPaletteTable;

namespace bench {

// A bitmap borrowing a page's pixels, the first component red; it takes
// `palette`.
inline GBitmap borrowedBitmap(const Page& page, int width, int height, GPaletteTable* palette = nullptr)
{
    GBitmapDescription d;
    // Not owned: the bitmap points into the page's vector, so the page must outlive it.
    d.owned = 0;
    d.data = const_cast<uint8_t*>(page.data.data());
    d.dataSize = static_cast<uint32_t>(page.data.size());
    // Page rows are packed to the byte: a 1-bit row of 5100 pixels takes 638 bytes, where 4-byte
    // alignment would make it 640.
    d.rowAlignment = 1;
    d.bounds = GRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
    d.bitsPerPixel = page.bits;
    d.rgbOrder = 1;
    d.palette = palette;
    return GBitmap(d);
}

// A 16 x 16 ordered-dither matrix for 600 dpi (recursive Bayer pattern).
inline const GDitherMatrix& bayerMatrix()
{
    static const GDitherMatrix matrix = [] {
        std::vector<uint8_t> cells(256);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                int v = 0;
                for (int bit = 0; bit < 4; ++bit) {
                    const int xb = (x >> bit) & 1;
                    const int yb = (y >> bit) & 1;
                    // The lowest coordinate bits land in the highest value bits, so neighbours
                    // differ most: (0,0) gives 0, (1,0) 128, (0,1) 192 and (1,1) 64.
                    v |= ((xb ^ yb) << (2 * (3 - bit) + 1)) | (yb << (2 * (3 - bit)));
                }
                cells[static_cast<size_t>(y * 16 + x)] = static_cast<uint8_t>(v);
            }
        return GDitherMatrix(16, 16, cells.data(), 600, 0);
    }();
    return matrix;
}

}  // namespace bench
