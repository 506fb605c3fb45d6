#pragma once
#include "engine/fonts/GFontInfo.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

class GByteBlock;
class GTTFilePool;
class GTTFontSource;

// The handle by which a TrueType font body reaches its shared source: it
// holds one use of the source and runs every operation under the source's
// lock. Stored as the source's pool key and version; restoring finds the
// source in the process-wide pool.
class GTTFontFile : public MPersistentClass<GTTFontFile, MPersistentObject, ClassID::GTTFontFile> {
public:
    GTTFontFile() = default;
    // Adds a use to the source.
    GTTFontFile(GTTFilePool* pool, GTTFontSource* source);
    GTTFontFile(const GTTFontFile& other);
    // Asks the pool to release the source.
    ~GTTFontFile() override;

    int32_t hasFontData(int32_t fontId);
    int32_t underlinePosition(int32_t fontId, int32_t emSize, int32_t& position, int32_t& thickness);
    int32_t strikeOutPosition(int32_t fontId, int32_t emSize, int32_t& position, int32_t& thickness);
    uint32_t readTablePart(
        int32_t fontId, uint32_t index, uint32_t offset, int32_t cacheFlag, uint8_t* destination, uint32_t length);
    uint32_t readTable(int32_t fontId, uint32_t index, int32_t cacheFlag, GByteBlock*& block);
    uint32_t tableLength(int32_t fontId, uint32_t index);
    // The glyph's cached metrics block (answering its size), else the
    // platform's answer, whose block is cached when `cacheFlag` is set.
    int32_t glyphMetrics(int32_t fontId, int32_t cacheFlag, uint16_t glyph, uint16_t code, GByteBlock*& block,
        int32_t first, int32_t second, const GFontInfo& info);
    int32_t glyphOutline(int32_t fontId, uint16_t glyph, int16_t value16, int32_t value32, const GFontInfo& info);
    uint32_t glyphData(int32_t fontId, int32_t cacheFlag, uint16_t glyph, GByteBlock*& block);
    uint32_t glyphOffset(int32_t fontId, uint16_t glyph);
    int32_t fontBox(int32_t fontId, int16_t box[4]);
    uint16_t glyphIndex(int32_t fontId, int32_t vertical, uint16_t code, int32_t characterSet);
    int32_t downloadGlyph(
        int32_t fontId, uint16_t glyph, uint16_t code, int32_t characterSet, int32_t selector, const GFontInfo& info);
    void cacheGlyph(uint16_t glyph, GByteBlock* data, GByteBlock* metrics);
    int32_t cachedGlyphData(uint16_t glyph, GByteBlock*& block);
    int32_t cachedGlyphMetrics(uint16_t glyph, GByteBlock*& block);
    int32_t loadDownloadTables(int32_t fontId, int32_t characterSet);
    int32_t numGlyphs(int32_t fontId, uint16_t& count);
    int32_t descender(int32_t fontId, int16_t& value);
    int32_t horizontalMetrics(int32_t fontId, uint16_t glyph, uint16_t& advance, int16_t& sideBearing);
    int32_t verticalMetrics(int32_t fontId, uint16_t glyph, uint16_t& advance, int16_t& sideBearing);
    // Lists the job among the source's users and adds the source to the pool.
    void markForSave(uint32_t context);

    GTTFontSource* source() const { return m_source; }
    // The source's cache version; 0 without a source.
    uint32_t sourceVersion() const;
    bool isEquivalent(const MPersistentObject* other) const override;

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
    template <class Operation>
    auto locked(Operation operation) const;
    void dropSource();

    GTTFontSource* m_source = nullptr;
    GTTFilePool* m_pool = nullptr;
};

extern template class MPersistentClass<GTTFontFile, MPersistentObject, ClassID::GTTFontFile>;
