/*
 * Supplies glyph bitmaps by looking in a cache first and rendering from the font file on a miss.
 * cacheGlyph picks the cache by rendering: the base class's store for the first rendering asked
 * for, a separate map entry for each other one. On a miss the code is turned into a glyph index,
 * rendered, described in a cell, optionally emboldened and, if the caller asks, stored.
 * queryGlyphCell consults the base's store alone and never renders.
 */
#include "engine/host/HostBitmapFontManager.h"

#include "engine/fonts/GBitmapGlyphCacheNode.h"
#include "engine/fonts/GGlyphCache.h"
#include "engine/fonts/unicode.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/raster/GByteBlock.h"
#include "platform/fonts/FontFile.h"

#include <cstring>
#include <tuple>

namespace kv::host {

namespace {

KV_REGISTER_CLASS(HostBitmapFontManager);

// The font's glyph for a code of the character set: a glyph index as it
// is, a symbol code as the font's symbol map has it, any other code through
// its code page to Unicode.
uint32_t hostGlyphOf(const kv::fonts::FontFile& file, uint16_t code, int32_t characterSet)
{
    // The character set decides how the code is read. A symbol code of 0x41 that the font does not
    // map directly is tried again as 0xF041; codes above 0xFF get no second try. With no converter
    // available, the code is used as Unicode unchanged.
    if (characterSet == kCharSetGlyphIndex) return code;
    if (characterSet == kCharSetSymbol) {
        const uint32_t glyph = file.charIndex(code);
        return glyph != 0 || code > 0xFF ? glyph : file.charIndex(0xF000u | code);
    }
    uint32_t unicode = code;
    if (characterSet != kCharSetUnicode)
        if (GUnicodeConverter* converter = UnicodeConverter()) unicode = converter->toUnicode(code, characterSet);
    return file.charIndex(unicode);
}

// The glyph of the code rendered as asked; false when there is none.
bool renderHostGlyph(
    int32_t fontId, uint16_t code, const HostBitmapFontManager::Rendering& rendering, kv::fonts::GlyphImage& image)
{
    const kv::fonts::FontFile* file = kv::fonts::fontFileOf(fontId);
    // The size is checked while still signed, since a negative value would become a huge unsigned
    // one in the cast below.
    if (file == nullptr || rendering.sizeValue <= 0) return false;
    return file->renderGlyph(hostGlyphOf(*file, code, rendering.characterSet),
        static_cast<uint32_t>(rendering.sizeValue), rendering.xScale, rendering.yScale, rendering.degrees, image);
}

void fillHostCell(const kv::fonts::GlyphImage& image, GGlyphCell& cell)
{
    cell.x = static_cast<int16_t>(image.originX);
    cell.y = static_cast<int16_t>(image.originY);
    // The cell's width covers whole bytes of a row, padding included, while pixelWidth keeps the
    // glyph's real width: rows of 2 bytes give a width of 16 even for a 13-pixel glyph.
    cell.width = static_cast<int16_t>(image.rowBytes * 8);
    cell.height = static_cast<int16_t>(image.rows);
    cell.pixelWidth = static_cast<int16_t>(image.pixelWidth);
}

// As GBitmapFontManager::findGlyph, in a cache of another rendering.
bool foundInHostCache(const GGlyphCache& cache, uint16_t code, GByteBlock*& image, GGlyphCell& cell)
{
    const auto* node = dynamic_cast<const GBitmapGlyphCacheNode*>(cache.find(code));
    if (node == nullptr) return false;
    image = node->data();
    // A node without data still counts as found; the empty block lets cacheGlyph call size() on
    // the result without a null check.
    if (image == nullptr) image = new GByteBlock(nullptr, 0, 0);
    cell = node->cell();
    return true;
}

}  // namespace

bool HostBitmapFontManager::Rendering::operator<(const Rendering& other) const
{
    // This order keys m_others, so a new field that affects the rendered bits must be added here
    // too, or glyphs of different renderings would share a cache.
    return std::tie(characterSet, degrees, sizeValue, xScale, yScale) <
        std::tie(other.characterSet, other.degrees, other.sizeValue, other.xScale, other.yScale);
}

bool HostBitmapFontManager::Rendering::operator==(const Rendering& other) const
{
    // Built from operator< so that the own-rendering test and the map lookup agree on which
    // renderings are the same.
    return !(*this < other) && !(other < *this);
}

HostBitmapFontManager::HostBitmapFontManager() = default;

HostBitmapFontManager::HostBitmapFontManager(const HostBitmapFontManager& other) : MPersistentClass(other) { }

// Defined here because the header only forward-declares GGlyphCache, and the unique_ptr entries of
// m_others need the complete type to delete it.
HostBitmapFontManager::~HostBitmapFontManager() = default;

uint32_t HostBitmapFontManager::cacheGlyph(int32_t fontId, uint16_t code, int32_t characterSet, int32_t store,
    const GAngle& orientation, int32_t sizeValue, float xScale, float yScale, GGlyphCell& cell, GByteBlock*& result,
    int32_t embolden)
{
    const Rendering rendering {characterSet, orientation.degrees(), sizeValue, xScale, yScale};
    // Glyphs restored with the store belong to the font's own rendering,
    // which its body asks for first.
    if (!m_own) m_own = rendering;
    const bool own = *m_own == rendering;
    GGlyphCache* other = nullptr;
    if (!own) {
        auto& slot = m_others[rendering];
        if (!slot) slot = std::make_unique<GGlyphCache>();
        other = slot.get();
    }
    if (own ? findGlyph(code, result, cell) == 1 : foundInHostCache(*other, code, result, cell)) return result->size();
    kv::fonts::GlyphImage image;
    if (!renderHostGlyph(fontId, code, rendering, image)) {
        cell = GGlyphCell {};
        result = new GByteBlock(nullptr, 0, 0);
        return 0;
    }
    fillHostCell(image, cell);
    uint32_t size = static_cast<uint32_t>(image.bits.size());
    // At least one byte is allocated, so a glyph with no bits, such as a blank, still has a valid
    // buffer.
    auto* bytes = new uint8_t[size != 0 ? size : 1];
    if (size != 0) std::memcpy(bytes, image.bits.data(), size);
    if (embolden == 1) {
        (void)emboldenGlyph(bytes, static_cast<int32_t>(image.pixelWidth), static_cast<int32_t>(image.rows),
            orientation, xScale, yScale, sizeValue, cell, size, result);
    } else {
        result = new GByteBlock(bytes, size, 1);
    }
    // The cache gets a clone, so the block handed back in result is not the one the cache holds.
    if (store != 0) {
        if (own)
            addGlyph(code, result->clone(), cell);
        else
            other->insert(code, new GBitmapGlyphCacheNode(result->clone(), cell));
    }
    return size;
}

int32_t HostBitmapFontManager::queryGlyphCell(int32_t, uint16_t code, const GAngle& orientation, GGlyphCell& cell)
{
    // Until cacheGlyph has run, m_own is empty and a stored cell is answered for whatever
    // orientation is asked; afterwards the degrees must match exactly.
    if ((!m_own || m_own->degrees == orientation.degrees()) && glyphCell(code, cell) == 1) return 1;
    cell = GGlyphCell {};
    return 0;
}

}  // namespace kv::host

template class MPersistentClass<kv::host::HostBitmapFontManager, GBitmapFontManager, ClassID::HostBitmapFontManager>;
