/*
 * Lets callers reach bitmap glyphs through a persistent handle while the glyphs themselves stay
 * with the body behind it. Both glyph calls need a GBitmapFontImp body and answer 0 with any other
 * or none.
 */
#pragma once
#include "engine/fonts/GFont.h"
#include "engine/fonts/GGlyphCell.h"

class GBitmapFontImp;
class GByteBlock;
struct GFontRequest;

// The handle of a bitmap font.
class GBitmapFont : public MPersistentClass<GBitmapFont, GFont, ClassID::GBitmapFont> {
public:
    GBitmapFont() = default;
    // A new body made from the request, owned by the request's job.
    explicit GBitmapFont(const GFontRequest& request);
    GBitmapFont(GFontImp* body, GJobContext* owner) : MPersistentClass(body, owner) { }
    GBitmapFont(const GBitmapFont& other) = default;

    int16_t fontKind() const override;
    int32_t hasFontData() const override;
    virtual uint32_t glyphBitmap(uint16_t code, int32_t mode, GGlyphCell& cell, GByteBlock*& image);
    virtual int32_t glyphCell(uint16_t code, GGlyphCell& cell);

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    // Null when there is no body or it is of another class, so the result must be tested before
    // use.
    GBitmapFontImp* bitmapBody() const;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
};

// The save and restore templates are defined in the .cpp alone, so the base class is instantiated
// there.
extern template class MPersistentClass<GBitmapFont, GFont, ClassID::GBitmapFont>;
