/*
 * Turns an LZW bitmap into a plain one in three steps: the stored length is checked against the
 * room the bitmap's rows take, the codes are decoded through memory streams into a new pixel
 * block, and a description copied from the source body wraps that block as the answer. Each
 * refusal returns before the answer is assigned.
 */
#include "engine/raster/LZWBitmap.h"

#include "engine/foundation/GMemoryStreamBuffer.h"
#include "platform/bytes/LittleEndian.h"
#include "engine/raster/GBitmap.h"
#include "engine/raster/GBitmapImp.h"
#include "engine/raster/GLZWCodec.h"
#include "engine/raster/GPaletteTable.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <new>
#include <ostream>

namespace {

constexpr uint32_t kLZWLengthBytes = 4;

}  // namespace

bool ExpandLZWBitmap(const GBitmap& bitmap, GBitmap& expanded)
{
    const GBitmapImp* body = bitmap.body();
    if (body == nullptr || body->compression() != eCompression_LZW) return false;
    const uint8_t* data = body->data();
    const uint32_t size = body->dataSize();
    if (data == nullptr || size < kLZWLengthBytes) return false;
    const uint32_t length = kv::platform::LoadLittleEndian32(data);
    // The stored length is outside data: it is trusted only as far as the
    // bitmap's own rows reach.
    const int32_t height = body->bounds().height();
    // Widened to 64 bits so that the product does not wrap at 32. A plane count of 0 counts as 1
    // and a negative height as 0: 100 padded bytes, 3 planes and 50 rows allow a length up to
    // 15000.
    const uint64_t rows = static_cast<uint64_t>(body->paddedRowBytes()) * (body->planes() != 0 ? body->planes() : 1) *
        static_cast<uint64_t>(height > 0 ? height : 0);
    if (length == 0 || length > rows) return false;

    // Zeroed, so that codes ending early leave defined pixels.
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[length]());
    if (pixels == nullptr) return false;
    // The codes start after the four length bytes. The const is cast away to get a plain char
    // pointer; the buffer is used here for input alone.
    GMemoryStreamBuffer codes(
        reinterpret_cast<char*>(const_cast<uint8_t*>(data)) + kLZWLengthBytes, size - kLZWLengthBytes);
    GMemoryStreamBuffer bytes(reinterpret_cast<char*>(pixels.get()), length);
    std::istream input(&codes);
    std::ostream output(&bytes);
    GLZWCodec codec;
    if (codec.decode(input, output) != 1) return false;

    GBitmapDescription description;
    description.owned = 1;
    description.dataSize = length;
    description.rowAlignment = body->rowAlignment();
    description.bounds = body->bounds();
    description.bitsPerPixel = body->storedBitsPerPixel();
    description.planes = body->planes();
    description.rgbOrder = body->rgbOrder();
    description.compression = eCompression_None;
    description.palette = body->palette() != nullptr ? new GPaletteTable(*body->palette()) : nullptr;
    description.bottomUp = body->isBottomUp();
    description.hasMasks = body->hasColorMasks();
    description.redMask = body->channel(0).mask;
    description.greenMask = body->channel(1).mask;
    description.blueMask = body->channel(2).mask;
    description.segmentIncrement = body->segmentIncrement();
    description.rowsPerSegment = body->rowsPerSegment();
    description.extraValue = body->extraValue();
    // Released only after the palette copy, whose allocation may throw: until here the unique_ptr
    // frees the pixels on every way out.
    description.data = pixels.release();
    expanded = GBitmap(description);
    return true;
}
