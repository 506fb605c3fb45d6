/*
 * Turns a glyph the graphics engine has rendered into 1-bit rows padded to 32 bits, with a cell
 * that describes them. A request tries the inherited store first; on a miss the font ID is
 * resolved to its font object, the engine is asked for the glyph bits, and rows and cell are made
 * from one shared stride so that they agree. Storing is optional and puts a clone in the store,
 * leaving the caller's block to the caller. A cell query makes the same lookups but builds no rows
 * and stores nothing.
 */
#include "render/winnt/GBitmapFontManagerNT40.h"

#include "engine/foundation/MClassRegistration.h"
#include "engine/raster/GByteBlock.h"
#include "platform/gdi/Winddi.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"
#include "render/winnt/GFontKeyTableNT.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

KV_REGISTER_CLASS(GBitmapFontManagerNT40);

namespace {

// Glyphs larger than this on either side are refused.
constexpr LONG kMaxGlyphSide = 0x7FFF;

// The engine's glyph bits of the glyph; null when there are none.
const GLYPHBITS* glyphBitsOf(int32_t fontId, uint16_t glyph)
{
    // The font ID may be a key with a slot added: fontOf rounds it down, so 69 and 64 reach the
    // same font object.
    FONTOBJ* font = GFontKeyTableNT::fontOf(static_cast<uint32_t>(fontId));
    HGLYPH handle = glyph;
    void* data = nullptr;
    if (font == nullptr || FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &handle, &data) != 1 || data == nullptr)
        return nullptr;
    const GLYPHBITS* bits = static_cast<GLYPHDATA*>(data)->gdf.pgb;
    // Empty and negative sides are refused too, so the row arithmetic that follows works on
    // positive sizes.
    if (bits == nullptr || bits->sizlBitmap.cx <= 0 || bits->sizlBitmap.cy <= 0 ||
        bits->sizlBitmap.cx > kMaxGlyphSide || bits->sizlBitmap.cy > kMaxGlyphSide)
        return nullptr;
    return bits;
}

// Bytes per row, rounded up to whole 32-bit words: a width of 32 gives 63 / 32 * 4 = 4, a width of
// 33 gives 64 / 32 * 4 = 8.
LONG paddedStride(LONG width) { return (width + 31) / 32 * 4; }

void fillCell(const GLYPHBITS& bits, LONG stride, GGlyphCell& cell)
{
    cell.x = static_cast<int16_t>(bits.ptlOrigin.x);
    // The sign is turned round: an engine origin of -12, above the baseline, becomes 12.
    cell.y = static_cast<int16_t>(-bits.ptlOrigin.y);
    // The padded row in pixels, while pixelWidth keeps the glyph's own: a glyph 33 wide has width
    // 64 and pixelWidth 33.
    cell.width = static_cast<int16_t>(stride * 8);
    cell.height = static_cast<int16_t>(bits.sizlBitmap.cy);
    cell.pixelWidth = static_cast<int16_t>(bits.sizlBitmap.cx);
}

// The glyph's rows padded to the stride, through a temporary engine bitmap;
// when the engine cannot make one, padded here, so that a glyph the engine
// rendered is never lost. Null when the buffer cannot be made.
std::unique_ptr<uint8_t[]> paddedRows(const GLYPHBITS& bits, LONG stride, uint32_t& size)
{
    const SIZEL extent = bits.sizlBitmap;
    // The engine pads glyph rows to bytes only, so 33 pixels take 5 bytes here against 8 in the
    // padded row; the two steps must be kept apart.
    const size_t sourceRow = (static_cast<size_t>(extent.cx) + 7) / 8;
    std::unique_ptr<uint8_t[]> rows;
    const HBITMAP bitmap = EngCreateBitmap(extent, stride, BMF_1BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* surface = bitmap != nullptr ? EngLockSurface(reinterpret_cast<HSURF>(bitmap)) : nullptr;
    if (surface != nullptr && surface->pvScan0 != nullptr && surface->pvBits != nullptr) {
        auto* target = static_cast<uint8_t*>(surface->pvScan0);
        for (LONG y = 0; y < extent.cy; ++y)
            std::memcpy(
                target + static_cast<ptrdiff_t>(y) * surface->lDelta, bits.aj + sourceRow * size_t(y), sourceRow);
        // The bitmap's bits are copied whole, so the size handed back is the engine's own count.
        size = surface->cjBits;
        rows.reset(new (std::nothrow) uint8_t[size != 0 ? size : 1]);
        if (rows) std::memcpy(rows.get(), surface->pvBits, size);
    } else {
        size = static_cast<uint32_t>(stride) * static_cast<uint32_t>(extent.cy);
        // The trailing () zeroes the buffer, so the padding bytes that the row copies don't reach
        // are blank pixels.
        rows.reset(new (std::nothrow) uint8_t[size]());
        if (rows) {
            for (LONG y = 0; y < extent.cy; ++y)
                std::memcpy(rows.get() + size_t(stride) * size_t(y), bits.aj + sourceRow * size_t(y), sourceRow);
        }
    }
    // Reached on both paths: a bitmap that could not be locked must still be deleted, and a locked
    // one is unlocked first.
    if (surface != nullptr) EngUnlockSurface(surface);
    if (bitmap != nullptr) (void)EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
    return rows;
}

}  // namespace

template <class Sink>
void GBitmapFontManagerNT40::saveFields(Sink& sink) const
{
    // This class adds one 32-bit version to the stream; restoreFields must read the same width to
    // stay in step.
    sink << uint32_t {1};
}

template <class Source>
void GBitmapFontManagerNT40::restoreFields(Source& source)
{
    uint32_t version = 0;
    source >> version;
}

uint32_t GBitmapFontManagerNT40::cacheGlyph(int32_t fontId, uint16_t code, int32_t, int32_t store,
    const GAngle& orientation, int32_t sizeValue, float xScale, float yScale, GGlyphCell& cell, GByteBlock*& result,
    int32_t embolden)
{
    if (findGlyph(code, result, cell) == 1) return result->size();
    // The failure answer. If even the empty block cannot be allocated, result is null.
    const auto nothing = [&] {
        cell = GGlyphCell {};
        result = new (std::nothrow) GByteBlock(nullptr, 0, 1);
        return 0u;
    };
    const GLYPHBITS* bits = glyphBitsOf(fontId, code);
    if (bits == nullptr) return nothing();
    const LONG stride = paddedStride(bits->sizlBitmap.cx);
    uint32_t size = 0;
    std::unique_ptr<uint8_t[]> rows = paddedRows(*bits, stride, size);
    if (!rows) return nothing();
    fillCell(*bits, stride, cell);
    // release gives the rows away before the call, so nothing here may use or free them
    // afterwards.
    if (embolden == 1) {
        (void)emboldenGlyph(rows.release(), bits->sizlBitmap.cx, bits->sizlBitmap.cy, orientation, xScale, yScale,
            sizeValue, cell, size, result);
    } else {
        // The rows are released only once the block exists; if its allocation fails, they are
        // still freed here.
        result = new (std::nothrow) GByteBlock(rows.get(), size, 1);
        if (result == nullptr) return 0;
        (void)rows.release();
    }
    // The null test matters for the emboldening path, where result comes from emboldenGlyph.
    if (store != 0 && result != nullptr) addGlyph(code, result->clone(), cell);
    return size;
}

int32_t GBitmapFontManagerNT40::queryGlyphCell(int32_t fontId, uint16_t code, const GAngle&, GGlyphCell& cell)
{
    if (glyphCell(code, cell) == 1) return 1;
    cell = GGlyphCell {};
    const GLYPHBITS* bits = glyphBitsOf(fontId, code);
    if (bits == nullptr) return 0;
    fillCell(*bits, paddedStride(bits->sizlBitmap.cx), cell);
    return 1;
}

template class MPersistentClass<GBitmapFontManagerNT40, GBitmapFontManager, ClassIDNT::GBitmapFontManagerNT40>;
