#pragma once
#include "engine/fonts/GBitmapFontManager.h"
#include "render/winnt/ClassIDsNT.h"

// The bitmap glyph store of the rendering driver: glyphs it lacks are the
// graphics engine's glyph bits of the font object whose key is the font ID,
// the code taken as the glyph handle, re-packed through a temporary engine
// bitmap into 1-bit rows padded to 32 bits (by the store itself when the
// engine has no bitmap to give).
class GBitmapFontManagerNT40
    : public MPersistentClass<GBitmapFontManagerNT40, GBitmapFontManager, ClassIDNT::GBitmapFontManagerNT40> {
public:
    GBitmapFontManagerNT40() = default;
    GBitmapFontManagerNT40(const GBitmapFontManagerNT40& other) = default;

    // Without the font object or its glyph bits: a zero cell, an empty
    // block and 0. The code is the engine's glyph handle, which no character
    // set changes.
    uint32_t cacheGlyph(int32_t fontId, uint16_t code, int32_t characterSet, int32_t store, const GAngle& orientation,
        int32_t sizeValue, float xScale, float yScale, GGlyphCell& cell, GByteBlock*& result,
        int32_t embolden) override;
    int32_t queryGlyphCell(int32_t fontId, uint16_t code, const GAngle& orientation, GGlyphCell& cell) override;

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
};

extern template class MPersistentClass<GBitmapFontManagerNT40, GBitmapFontManager, ClassIDNT::GBitmapFontManagerNT40>;
