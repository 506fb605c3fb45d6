#pragma once
#include "engine/fonts/GFontImp.h"
#include "engine/fonts/GGlyphCell.h"

#include <memory>

class GBitmapFontManager;
class GByteBlock;

// The body of a font whose glyphs reach the printer as bitmaps: it owns the
// platform's glyph store and raises its version whenever the store gains
// glyphs.
class GBitmapFontImp : public MPersistentClass<GBitmapFontImp, GFontImp, ClassID::GBitmapFontImp> {
public:
    GBitmapFontImp();
    // Takes a glyph store from the platform services.
    explicit GBitmapFontImp(const GFontRequest& request);
    // Copies the records; the copy has no glyph store.
    GBitmapFontImp(const GBitmapFontImp& other);
    ~GBitmapFontImp() override;

    int16_t fontKind() const override { return 1; }
    int32_t hasFontData() override { return 1; }
    void adoptGlyphStore(GFontImp& other) override;
    int32_t cacheGlyph(uint16_t code, int32_t characterSet) override;
    // Mode bit 1: every code from 32 to 255, stopping at the first failure.
    int32_t prepareGlyphRange(int32_t mode, int32_t encoding) override;
    int32_t prepareTextGlyphs(const GTextString& text, int32_t mode) override;
    // The glyph image from the store (the caller deletes the block object).
    virtual uint32_t glyphBitmap(uint16_t code, int32_t mode, GGlyphCell& cell, GByteBlock*& image);
    virtual int32_t glyphCell(uint16_t code, GGlyphCell& cell);

    GBitmapFontManager* glyphStore() const { return m_glyphStore.get(); }
    bool isEquivalent(const MPersistentObject* other) const override;

    static uint32_t version() { return 1; }

protected:
    // 1 when the rendition asks for more weight than the font has.
    int32_t emboldens() const { return m_rendition.requestedWeight > m_info.weight ? 1 : 0; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    std::unique_ptr<GBitmapFontManager> m_glyphStore;
};

extern template class MPersistentClass<GBitmapFontImp, GFontImp, ClassID::GBitmapFontImp>;
