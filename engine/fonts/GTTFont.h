/*
 * Declares a font handle that adds TrueType table, glyph and metric queries to the bitmap font
 * interface. The queries are virtual and reach the body through trueTypeBody, while private stream
 * hooks save and restore the handle's own fields.
 */
#pragma once
#include "engine/fonts/GBitmapFont.h"

class GTTFontImp;

// The handle of a TrueType font: its TrueType operations go to the body.
// Without a TrueType body they answer 0.
class GTTFont : public MPersistentClass<GTTFont, GBitmapFont, ClassID::GTTFont> {
public:
    GTTFont() = default;
    explicit GTTFont(const GFontRequest& request);
    GTTFont(GFontImp* body, GJobContext* owner) : MPersistentClass(body, owner) { }
    GTTFont(const GTTFont& other) = default;

    virtual uint32_t readTable(uint32_t index, int32_t cacheFlag, GByteBlock*& block);
    virtual uint32_t readTablePart(
        uint32_t index, uint32_t offset, int32_t cacheFlag, uint8_t* destination, uint32_t length);
    virtual uint32_t glyphData(int32_t cacheFlag, uint16_t glyph, GByteBlock*& block);
    virtual int32_t glyphMetrics(int32_t cacheFlag, uint16_t glyph, uint16_t code, GByteBlock*& block, int32_t first,
        int32_t second, GFontInfo info);
    virtual int32_t glyphOutline(uint16_t glyph, int16_t value16, int32_t value32, GFontInfo info);
    virtual uint32_t glyphOffset(uint16_t glyph);
    virtual int32_t fontBox(int16_t box[4]);
    virtual uint16_t glyphIndex(uint16_t code, int32_t characterSet);
    virtual int32_t numGlyphs(uint16_t& count);
    virtual int32_t descender(int16_t& value);
    // Both outputs stay unwritten without a TrueType body, so initialise them or test the answer
    // first.
    virtual int32_t horizontalMetrics(uint16_t glyph, uint16_t& advance, int16_t& sideBearing);
    virtual int32_t verticalMetrics(uint16_t glyph, uint16_t& advance, int16_t& sideBearing);
    virtual uint32_t tableLength(uint32_t index);

    // saveFields writes this as one 32-bit word and restoreFields reads a uint32_t back, so the
    // type must stay the same.
    static uint32_t version() { return 1; }

private:
    // Lets the base template reach the private saveFields and restoreFields.
    friend MPersistentClass;
    GTTFontImp* trueTypeBody() const;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
};

// Keeps including files from instantiating the base themselves; GTTFont.cpp holds the
// instantiation.
extern template class MPersistentClass<GTTFont, GBitmapFont, ClassID::GTTFont>;
