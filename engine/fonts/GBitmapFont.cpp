/*
 * Passes a font's questions on to its body. The glyph calls go through bitmapBody(), which yields
 * the body only when its class ID fits, while the other calls ask body() directly; where no
 * fitting body exists the answer is 0.
 */
#include "engine/fonts/GBitmapFont.h"

#include "engine/fonts/GBitmapFontImp.h"
#include "engine/fonts/GFontRequest.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GBitmapFont);

GBitmapFont::GBitmapFont(const GFontRequest& request) : MPersistentClass(new GBitmapFontImp(request), request.owner) { }

// Asked of the class ID: glyph lookups come once a character.
GBitmapFontImp* GBitmapFont::bitmapBody() const
{
    GFontImp* imp = body();
    return imp != nullptr && imp->isKindOf(ClassID::GBitmapFontImp) ? static_cast<GBitmapFontImp*>(imp) : nullptr;
}

int16_t GBitmapFont::fontKind() const { return body() ? body()->fontKind() : 0; }

int32_t GBitmapFont::hasFontData() const { return body() ? body()->hasFontData() : 0; }

uint32_t GBitmapFont::glyphBitmap(uint16_t code, int32_t mode, GGlyphCell& cell, GByteBlock*& image)
{
    // Cleared before the body is looked up, so a font without a bitmap body hands back null and
    // not the caller's old pointer.
    image = nullptr;
    GBitmapFontImp* imp = bitmapBody();
    return imp ? imp->glyphBitmap(code, mode, cell, image) : 0;
}

int32_t GBitmapFont::glyphCell(uint16_t code, GGlyphCell& cell)
{
    GBitmapFontImp* imp = bitmapBody();
    return imp ? imp->glyphCell(code, cell) : 0;
}

template <class Sink>
void GBitmapFont::saveFields(Sink& sink) const
{
    sink << version();
}

template <class Source>
void GBitmapFont::restoreFields(Source& source)
{
    // The version word is dropped, but it must still be read: saveFields wrote it, and what
    // follows in the stream starts after it.
    uint32_t word = 0;
    source >> word;
}

template class MPersistentClass<GBitmapFont, GFont, ClassID::GBitmapFont>;
