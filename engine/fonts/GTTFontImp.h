#pragma once
#include "engine/fonts/GBitmapFontImp.h"

#include <cstdint>
#include <memory>
#include <vector>

class GTTFontFile;

// The body of a TrueType font: a bitmap font body that also reaches the
// font's TrueType data through a file on the shared source of the pool.
// Every TrueType operation goes to the file with the body's font ID; without
// a file they answer 0.
class GTTFontImp : public MPersistentClass<GTTFontImp, GBitmapFontImp, ClassID::GTTFontImp> {
public:
    GTTFontImp();
    // Opens the font's source in the process-wide pool.
    explicit GTTFontImp(const GFontRequest& request);
    // Copies the records; the copy has no file.
    GTTFontImp(const GTTFontImp& other);
    // Deletes the file, which releases the source in the pool.
    ~GTTFontImp() override;

    int16_t fontKind() const override { return 3; }
    int32_t hasFontData() override;
    void markForSave(uint32_t context) override;
    uint32_t sourceVersion() const override;
    int32_t underlinePosition(int32_t& position, int32_t& thickness) override;
    int32_t strikeOutPosition(int32_t& position, int32_t& thickness) override;
    int32_t prepareForDownload() override;
    int32_t cacheGlyph(uint16_t code, int32_t characterSet) override;
    // Mode bit 2: every code from 32 to 255, going on past failures.
    int32_t prepareGlyphRange(int32_t mode, int32_t characterSet) override;
    int32_t prepareTextGlyphs(const GTextString& text, int32_t mode) override;
    virtual uint32_t readTable(uint32_t index, int32_t cacheFlag, GByteBlock*& block);
    virtual uint32_t readTablePart(
        uint32_t index, uint32_t offset, int32_t cacheFlag, uint8_t* destination, uint32_t length);
    virtual uint32_t glyphData(int32_t cacheFlag, uint16_t glyph, GByteBlock*& block);
    virtual int32_t glyphMetrics(int32_t cacheFlag, uint16_t glyph, uint16_t code, GByteBlock*& block, int32_t first,
        int32_t second, GFontInfo info);
    virtual int32_t glyphOutline(uint16_t glyph, int16_t value16, int32_t value32, GFontInfo info);
    virtual uint32_t glyphOffset(uint16_t glyph);
    virtual int32_t fontBox(int16_t box[4]);
    // The vertical flag is the body's isVertical.
    virtual uint16_t glyphIndex(uint16_t code, int32_t characterSet);
    virtual int32_t numGlyphs(uint16_t& count);
    virtual int32_t descender(int16_t& value);
    virtual int32_t horizontalMetrics(uint16_t glyph, uint16_t& advance, int16_t& sideBearing);
    virtual int32_t verticalMetrics(uint16_t glyph, uint16_t& advance, int16_t& sideBearing);
    virtual uint32_t tableLength(uint32_t index);

    GTTFontFile* fontFile() const { return m_fontFile.get(); }
    bool isEquivalent(const MPersistentObject* other) const override;

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    // The codes of one character set whose glyphs this body prepared.
    struct PreparedCodes {
        int32_t characterSet = 0;
        // 1 for a prepared code, else 0: a byte a code, read in one load
        // where a bit would take a shift and a mask more. Holds the codes
        // below its size, a power of two from 256 up, which grows to the
        // highest code prepared.
        std::vector<uint8_t> flags;
    };
    // The flags of the set's prepared codes, valid until the next call;
    // forgets every set first when another user changed the source's caches
    // since this body last prepared.
    std::vector<uint8_t>& preparedCodes(int32_t characterSet);

    std::unique_ptr<GTTFontFile> m_fontFile;
    // Whether the file was asked to load the tables of a download.
    bool m_downloadTablesAsked = false;
    // Prepared codes stay valid while the source's cache version is the one
    // this body left it at.
    std::vector<PreparedCodes> m_prepared;
    uint32_t m_preparedVersion = 0;
};

extern template class MPersistentClass<GTTFontImp, GBitmapFontImp, ClassID::GTTFontImp>;
