#pragma once
#include "engine/fonts/GBitmapFontManager.h"
#include "engine/foundation/ClassIDs.h"

namespace kv::host {

// The glyph store of this host: glyphs it lacks are rendered from the font
// file the platform's font services registered under the font ID, the
// character code taken as Unicode.
class HostBitmapFontManager
    : public MPersistentClass<HostBitmapFontManager, GBitmapFontManager, ClassID::HostBitmapFontManager> {
public:
    HostBitmapFontManager() = default;
    HostBitmapFontManager(const HostBitmapFontManager& other) = default;

    // Without the font or its glyph: an empty cell and block, and 0.
    uint32_t cacheGlyph(int32_t fontId, uint16_t code, int32_t store, const GAngle& orientation, int32_t sizeValue,
        float xScale, float yScale, GGlyphCell& cell, GByteBlock*& result, int32_t embolden) override;
    // The stored cell; a font ID names no size, so a glyph not yet rendered
    // has no cell here.
    int32_t queryGlyphCell(int32_t fontId, uint16_t code, const GAngle& orientation, GGlyphCell& cell) override;

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink&) const
    { }
    template <class Source>
    void restoreFields(Source&)
    { }
};

}  // namespace kv::host

extern template class MPersistentClass<kv::host::HostBitmapFontManager, GBitmapFontManager,
    ClassID::HostBitmapFontManager>;
