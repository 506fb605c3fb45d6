/*
 * Forwards TrueType questions from the font handle to its GTTFontImp body and supplies the stream
 * hooks for the handle. Each forwarding method fetches the body anew through trueTypeBody and
 * answers 0 when there is none, so callers need no check before asking. Saving writes one version
 * word, which restoring reads back.
 */
#include "engine/fonts/GTTFont.h"

#include "engine/fonts/GFontRequest.h"
#include "engine/fonts/GTTFontImp.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GTTFont);

GTTFont::GTTFont(const GFontRequest& request) : MPersistentClass(new GTTFontImp(request), request.owner) { }

// The cast gives null both for a missing body and for a body of another kind, so the forwarders
// need only one test.
GTTFontImp* GTTFont::trueTypeBody() const { return dynamic_cast<GTTFontImp*>(body()); }

uint32_t GTTFont::readTable(uint32_t index, int32_t cacheFlag, GByteBlock*& block)
{
    // Cleared first, so a caller never sees an old pointer when the body is missing.
    block = nullptr;
    GTTFontImp* imp = trueTypeBody();
    return imp ? imp->readTable(index, cacheFlag, block) : 0;
}

uint32_t GTTFont::readTablePart(
    uint32_t index, uint32_t offset, int32_t cacheFlag, uint8_t* destination, uint32_t length)
{
    GTTFontImp* imp = trueTypeBody();
    return imp ? imp->readTablePart(index, offset, cacheFlag, destination, length) : 0;
}

uint32_t GTTFont::glyphData(int32_t cacheFlag, uint16_t glyph, GByteBlock*& block)
{
    block = nullptr;
    GTTFontImp* imp = trueTypeBody();
    return imp ? imp->glyphData(cacheFlag, glyph, block) : 0;
}

int32_t GTTFont::glyphMetrics(
    int32_t cacheFlag, uint16_t glyph, uint16_t code, GByteBlock*& block, int32_t first, int32_t second, GFontInfo info)
{
    block = nullptr;
    GTTFontImp* imp = trueTypeBody();
    return imp ? imp->glyphMetrics(cacheFlag, glyph, code, block, first, second, info) : 0;
}

int32_t GTTFont::glyphOutline(uint16_t glyph, int16_t value16, int32_t value32, GFontInfo info)
{
    GTTFontImp* imp = trueTypeBody();
    return imp ? imp->glyphOutline(glyph, value16, value32, info) : 0;
}

uint32_t GTTFont::glyphOffset(uint16_t glyph)
{
    GTTFontImp* imp = trueTypeBody();
    return imp ? imp->glyphOffset(glyph) : 0;
}

int32_t GTTFont::fontBox(int16_t box[4])
{
    GTTFontImp* imp = trueTypeBody();
    return imp ? imp->fontBox(box) : 0;
}

uint16_t GTTFont::glyphIndex(uint16_t code, int32_t characterSet)
{
    GTTFontImp* imp = trueTypeBody();
    // 0 is the missing-glyph index in TrueType, so without a body every code maps to that glyph.
    return imp ? imp->glyphIndex(code, characterSet) : 0;
}

int32_t GTTFont::numGlyphs(uint16_t& count)
{
    GTTFontImp* imp = trueTypeBody();
    // Without a body, count is left as it was, so the caller must test the answer before using it.
    return imp ? imp->numGlyphs(count) : 0;
}

int32_t GTTFont::descender(int16_t& value)
{
    GTTFontImp* imp = trueTypeBody();
    return imp ? imp->descender(value) : 0;
}

int32_t GTTFont::horizontalMetrics(uint16_t glyph, uint16_t& advance, int16_t& sideBearing)
{
    GTTFontImp* imp = trueTypeBody();
    return imp ? imp->horizontalMetrics(glyph, advance, sideBearing) : 0;
}

int32_t GTTFont::verticalMetrics(uint16_t glyph, uint16_t& advance, int16_t& sideBearing)
{
    GTTFontImp* imp = trueTypeBody();
    return imp ? imp->verticalMetrics(glyph, advance, sideBearing) : 0;
}

uint32_t GTTFont::tableLength(uint32_t index)
{
    GTTFontImp* imp = trueTypeBody();
    return imp ? imp->tableLength(index) : 0;
}

template <class Sink>
void GTTFont::saveFields(Sink& sink) const
{
    sink << version();
}

template <class Source>
void GTTFont::restoreFields(Source& source)
{
    uint32_t word = 0;
    // Read only to move the source past the word saveFields wrote; the value is not checked.
    source >> word;
}

// Placed after saveFields and restoreFields so that their definitions are visible to this
// instantiation.
template class MPersistentClass<GTTFont, GBitmapFont, ClassID::GTTFont>;
