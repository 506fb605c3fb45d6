/*
 * Builds a GBitmap from the fuzz input in one of two ways, from a description filled in by hand or
 * by restoring a persisted object, and passes it to one shared conversion step. That step aborts
 * when a reported row length is larger than the row buffer, then reduces the depth into a second
 * bitmap.
 */
#include "tests/fuzz/BitmapBodyFuzz.h"

#include "engine/raster/GBitmap.h"
#include "engine/raster/GBitmapImp.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWbistream.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

void convertEveryRow(const GBitmap& bitmap)
{
    if (bitmap.isNull()) return;
    GRect bounds;
    bitmap.bounds(bounds);
    const int width = bounds.width();
    const int height = bounds.height();
    // Bounds the work, since a restored bitmap brings its own size; an empty image has no rows to
    // convert.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return;
    for (int32_t format = 0; format <= 4; ++format) {
        // Starts one row above the image and ends one below it, so rows outside the bounds are
        // asked for too.
        for (int y = -1; y <= height; ++y) {
            // Three bytes a pixel is the most any format writes.
            std::vector<uint8_t> row(3 * static_cast<size_t>(width));
            const uint32_t n = bitmap.getScanLine(row.data(), 0, width, y, format);
            if (n > row.size()) std::abort();
            (void)bitmap.getScanLine(row.data(), width / 3, width, y, format);
        }
    }
    GBitmap reduced;
    bitmap.reduceDepth(reduced);
}

}  // namespace

namespace kv::fuzz {

void fuzzBitmapBody(const uint8_t* data, size_t size)
{
    if (size < 1) return;
    if ((data[0] & 1) == 0) {
        if (size < 3) return;
        GBitmapDescription d;
        d.owned = 1;
        d.dataSize = static_cast<uint32_t>(size - 3);
        // The extra byte keeps the array non-empty when size is 3 and dataSize is 0.
        d.data = new uint8_t[d.dataSize + 1];
        std::memcpy(d.data, data + 3, d.dataSize);
        d.rowAlignment = static_cast<uint8_t>(1 + ((data[0] >> 2) & 3));
        d.bounds = GRect(0, 0, static_cast<int16_t>(data[1] & 63), static_cast<int16_t>(data[2] & 63));
        d.compression = (data[0] & 2) != 0 ? eCompression_RLE4 : eCompression_RLE8;
        d.bitsPerPixel = (data[0] & 2) != 0 ? 4 : 8;
        // Bit 5 pairs the codes with a description of any depth and planes,
        // which must be refused, never written past.
        if ((data[0] & 0x20) != 0) {
            static constexpr uint8_t kDepths[] = {1, 4, 8, 24};
            // Bits 6 and 7 pick the depth: 0xA0 has bit 5 set and gives index 2, so 8 bits.
            d.bitsPerPixel = kDepths[(data[0] >> 6) & 3];
            d.planes = (data[1] & 0x40) != 0 ? 3 : 1;
        }
        d.bottomUp = (data[0] >> 4) & 1;
        const GBitmap bitmap(d);
        convertEveryRow(bitmap);
        return;
    }
    std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    RWbistream stream(in);
    std::unique_ptr<RWCollectable> object(recursiveRestoreFrom(stream));
    // A null object or one of another class fails the cast and is dropped; the unique_ptr frees it
    // either way.
    if (const auto* bitmap = dynamic_cast<const GBitmap*>(object.get())) convertEveryRow(*bitmap);
}

}  // namespace kv::fuzz
