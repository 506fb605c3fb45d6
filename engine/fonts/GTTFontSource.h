#pragma once
#include "engine/fonts/GUseCounted.h"
#include "engine/fonts/GFontInfo.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class GByteBlock;
class GGlyphCache;
class GLock;
class GTTTableCache;

// The data of one TrueType font as the platform holds it. The platform
// derives the reading of tables and glyphs; this part answers what the
// generators need to download the font (tables, glyph data, glyph indices,
// metrics) and keeps whole tables and glyph data in caches that travel with
// the source into font database files. The caller of an engine operation
// holds the source's lock. Shared by an explicit use count: the pool and each
// GTTFontFile hold one use, and the holder that drops the last deletes it.
class GTTFontSource : public MPersistentClass<GTTFontSource, MPersistentObject, ClassID::GTTFontSource>,
                      public GUseCounted {
public:
    // Table indices into the fixed list of tags; the cache has one more slot.
    enum TableIndex : uint32_t {
        eTable_cmap,
        eTable_head,
        eTable_glyf,
        eTable_loca,
        eTable_maxp,
        eTable_mort,
        eTable_name,
        eTable_OS2,
        eTable_post,
        eTable_cvt,
        eTable_edt0,
        eTable_edt1,
        eTable_cryp,
        eTable_fpgm,
        eTable_gdir,
        eTable_hdmx,
        eTable_hhea,
        eTable_hmtx,
        eTable_vhea,
        eTable_vmtx,
        eTable_kern,
        eTable_LTSH,
        eTable_GSUB,
        eTable_prep,
        eTable_PCLT,
        eTable_Count
    };
    // Tables of this many bytes or more are never cached.
    static constexpr uint32_t kTableCacheLimit = 250000;
    // Composite glyphs nest no deeper than this.
    static constexpr uint32_t kMaxComponentDepth = 16;
    // The tag of a table index; 0 for the untagged last slot.
    static uint32_t tagOf(uint32_t index);

    struct PlatformValues {
        int32_t a = 0;
        int16_t b = 0;
        int16_t c = 0;
        uint16_t d = 0;
    };

    GTTFontSource();
    explicit GTTFontSource(uint32_t poolKey);
    ~GTTFontSource() override;

    // Moves over the other's cached tables and glyphs that this source lacks
    // and copies its read-once values.
    virtual void adoptCaches(GTTFontSource& other);

    // What the platform supplies.
    virtual int32_t underlinePosition(int32_t fontId, int32_t emSize, int32_t& position, int32_t& thickness) = 0;
    virtual int32_t strikeOutPosition(int32_t fontId, int32_t emSize, int32_t& position, int32_t& thickness) = 0;
    // The whole table in a new owned block; answers the bytes read.
    virtual uint32_t readWholeTable(int32_t fontId, uint32_t tag, GByteBlock*& block, uint32_t length) = 0;
    virtual uint32_t readTableBytes(
        int32_t fontId, uint32_t tag, uint32_t offset, uint8_t* destination, uint32_t length) = 0;
    virtual uint32_t tableLength(int32_t fontId, uint32_t tag) = 0;  // 0 for a missing table
    virtual int32_t allowsTableCache() = 0;
    // Nonzero on success; `block` receives a new block the caller owns.
    virtual int32_t platformGlyphMetrics(int32_t fontId, int32_t cacheFlag, uint32_t glyph, uint32_t code,
        GByteBlock*& block, int32_t first, int32_t second, GFontInfo info) = 0;
    virtual int32_t platformGlyphOutline(
        int32_t fontId, uint32_t glyph, int16_t value16, int32_t value32, GFontInfo info) = 0;

    // The glyph's bytes of 'glyf' in `block` (owned by the caller unless it
    // came from the glyph cache); answers their length, 0 on failure.
    virtual uint32_t glyphData(int32_t fontId, int32_t cacheFlag, uint16_t glyph, GByteBlock*& block);
    virtual uint32_t glyphOffset(int32_t fontId, uint16_t glyph);
    // 1 with the chosen record of 'cmap' (its bytes of `length`), else 0.
    virtual int32_t selectCmapSubtable(const uint8_t* cmap, uint32_t length, int32_t characterSet, uint32_t& offset,
        uint16_t& format, uint16_t& platform, uint16_t& encoding) const;

    // 0 on success; a failure is fatal (reported) and answers nonzero.
    int lock();
    int unlock();

    int32_t hasRequiredTables(int32_t fontId);
    // The cached length, else the platform's.
    uint32_t indexedTableLength(int32_t fontId, uint32_t index);
    uint32_t readTablePart(
        int32_t fontId, uint32_t index, uint32_t offset, int32_t cacheFlag, uint8_t* destination, uint32_t length);
    // The table's length; `block` receives a block (borrowing the cache, or
    // owned by the caller) or null.
    uint32_t readTable(int32_t fontId, uint32_t index, int32_t cacheFlag, GByteBlock*& block);
    int32_t fontBox(int32_t fontId, int16_t box[4]);
    int32_t numGlyphs(int32_t fontId, uint16_t& count);
    int32_t descender(int32_t fontId, int16_t& value);
    int32_t horizontalMetrics(int32_t fontId, uint16_t glyph, uint16_t& advance, int16_t& sideBearing);
    int32_t verticalMetrics(int32_t fontId, uint16_t glyph, uint16_t& advance, int16_t& sideBearing);
    // The glyph of a code, kept per character set and direction once found:
    // the 'cmap' record and the OS/2 values are chosen at the first lookup
    // that needs them, and each code is looked up in the tables once.
    uint16_t glyphIndex(int32_t fontId, int32_t vertical, uint16_t code, int32_t characterSet);
    // Stores a glyph-cache node of the blocks (either may be null; the cache
    // takes them) and raises the version when the cache grew.
    void cacheGlyph(uint16_t glyph, GByteBlock* data, GByteBlock* metrics);
    // 1 with a block borrowing the cached bytes (the caller deletes the block
    // object), or 0.
    int32_t cachedGlyphData(uint16_t glyph, GByteBlock*& block) const;
    int32_t cachedGlyphMetrics(uint16_t glyph, GByteBlock*& block) const;
    int32_t loadDownloadTables(int32_t fontId, int32_t characterSet);
    int32_t downloadGlyph(int32_t fontId, uint16_t glyph, uint16_t code, int32_t characterSet, int32_t selector,
        const GFontInfo& info, int32_t component);

    void addUser(uint32_t context);
    void removeUser(uint32_t context);
    bool hasUser(uint32_t context) const;
    void addOwner(uint32_t context);
    void removeOwner(uint32_t context);
    uint32_t ownerCount() const { return static_cast<uint32_t>(m_owners.size()); }

    void bumpVersion() { ++m_version; }
    uint32_t version() const { return m_version; }
    void setVersion(uint32_t value) { m_version = value; }
    uint32_t poolKey() const { return m_poolKey; }
    int32_t downloadTablesLoaded() const { return m_downloadTablesLoaded; }
    GTTTableCache* tableCache() const { return m_tableCache.get(); }
    GGlyphCache* glyphCache() const { return m_glyphCache.get(); }

    bool isEquivalent(const MPersistentObject* other) const override;

    // The version word of the stored form (version() is the cache version).
    static constexpr uint32_t kStoredVersion = 1;

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    struct CodeMap;
    CodeMap& codeMap(int32_t characterSet, int32_t vertical);
    // Looks the code up in the tables; false when a table it needs could not
    // be read, and the answer is then not kept.
    bool lookUpGlyph(int32_t fontId, CodeMap& map, uint16_t code, uint16_t& glyph);

    void storeTable(uint32_t index, GByteBlock* block);
    int32_t readLocaFormat(int32_t fontId);
    int32_t readOnce(int32_t fontId, uint32_t index, uint32_t offset, int32_t& known, uint16_t& value);
    int32_t metrics(int32_t fontId, uint16_t glyph, uint32_t headerIndex, uint32_t metricsIndex, int32_t& known,
        uint16_t& count, uint16_t& advance, int16_t& sideBearing);
    // `walked` holds the glyphs of this walk: false while their components
    // are being walked, true once they are done.
    int32_t downloadGlyphAt(int32_t fontId, uint16_t glyph, uint16_t code, int32_t characterSet, int32_t selector,
        const GFontInfo& info, int32_t component, uint32_t depth, std::unordered_map<uint16_t, bool>& walked);

    GLock* m_lock = nullptr;
    int32_t m_isLocked = 0;
    uint32_t m_version = 0;
    uint32_t m_poolKey = 0;
    std::vector<uint32_t> m_users;
    std::vector<uint32_t> m_owners;
    uint8_t m_locaFormat = 255;
    PlatformValues m_platformValuesA;
    PlatformValues m_platformValuesB;
    int32_t m_numGlyphsKnown = 0;
    uint16_t m_numGlyphs = 0;
    int32_t m_descenderKnown = 0;
    int16_t m_descender = 0;
    int32_t m_hMetricsKnown = 0;
    uint16_t m_numberOfHMetrics = 0;
    int32_t m_vMetricsKnown = 0;
    uint16_t m_numOfLongVerMetrics = 0;
    int32_t m_downloadTablesLoaded = 0;
    std::unique_ptr<GTTTableCache> m_tableCache;
    std::unique_ptr<GGlyphCache> m_glyphCache;
    // Not stored: the font's bytes give them again.
    std::vector<std::unique_ptr<CodeMap>> m_codeMaps;
};

extern template class MPersistentClass<GTTFontSource, MPersistentObject, ClassID::GTTFontSource>;
