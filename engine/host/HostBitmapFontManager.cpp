#include "engine/host/HostBitmapFontManager.h"

#include "engine/foundation/MClassRegistration.h"
#include "engine/raster/GByteBlock.h"
#include "platform/fonts/FontFile.h"

#include <cstring>

namespace kv::host {

namespace {

KV_REGISTER_CLASS(HostBitmapFontManager);

// The glyph of the code rendered at the size; false when there is none.
bool renderHostGlyph(int32_t fontId, uint16_t code, int32_t sizeValue, kv::fonts::GlyphImage& image)
{
    const kv::fonts::FontFile* file = kv::fonts::fontFileOf(fontId);
    if (file == nullptr || sizeValue <= 0) return false;
    return file->renderGlyph(file->charIndex(code), static_cast<uint32_t>(sizeValue), image);
}

void fillHostCell(const kv::fonts::GlyphImage& image, GGlyphCell& cell)
{
    cell.x = static_cast<int16_t>(image.originX);
    cell.y = static_cast<int16_t>(image.originY);
    cell.width = static_cast<int16_t>(image.rowBytes * 8);
    cell.height = static_cast<int16_t>(image.rows);
    cell.pixelWidth = static_cast<int16_t>(image.pixelWidth);
}

}  // namespace

uint32_t HostBitmapFontManager::cacheGlyph(int32_t fontId, uint16_t code, int32_t store, const GAngle& orientation,
    int32_t sizeValue, float xScale, float yScale, GGlyphCell& cell, GByteBlock*& result, int32_t embolden)
{
    if (findGlyph(code, result, cell) == 1) return result->size();
    kv::fonts::GlyphImage image;
    if (!renderHostGlyph(fontId, code, sizeValue, image)) {
        cell = GGlyphCell {};
        result = new GByteBlock(nullptr, 0, 0);
        return 0;
    }
    fillHostCell(image, cell);
    uint32_t size = static_cast<uint32_t>(image.bits.size());
    auto* bytes = new uint8_t[size != 0 ? size : 1];
    if (size != 0) std::memcpy(bytes, image.bits.data(), size);
    if (embolden == 1) {
        (void)emboldenGlyph(bytes, static_cast<int32_t>(image.pixelWidth), static_cast<int32_t>(image.rows),
            orientation, xScale, yScale, sizeValue, cell, size, result);
    } else {
        result = new GByteBlock(bytes, size, 1);
    }
    if (store != 0) addGlyph(code, result->clone(), cell);
    return size;
}

int32_t HostBitmapFontManager::queryGlyphCell(int32_t, uint16_t code, const GAngle&, GGlyphCell& cell)
{
    if (glyphCell(code, cell) == 1) return 1;
    cell = GGlyphCell {};
    return 0;
}

}  // namespace kv::host

template class MPersistentClass<kv::host::HostBitmapFontManager, GBitmapFontManager, ClassID::HostBitmapFontManager>;
