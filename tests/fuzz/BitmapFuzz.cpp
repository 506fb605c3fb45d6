/*
 * Reads the bytes as a bitmap and, when a handle comes back, checks its pixel image against the
 * size reported for the handle before deleting it.
 */
#include "tests/fuzz/BitmapFuzz.h"

#include "platform/dc/DeviceContext.h"

#include <cstdlib>

namespace kv::fuzz {

void fuzzDib(const uint8_t* data, size_t size)
{
    HBITMAP bitmap = kv::dc::bitmapFromDib(data, size);
    if (!bitmap) return;
    kv::dc::Image image = kv::dc::imageOf(bitmap);
    SIZE extent = kv::dc::bitmapSize(bitmap);
    if (image.width != extent.cx || image.height != extent.cy ||
        image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
        std::abort();
    DeleteObject(bitmap);
}

}  // namespace kv::fuzz
