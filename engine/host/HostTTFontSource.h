#pragma once
#include "engine/fonts/GTTFontSource.h"
#include "engine/foundation/ClassIDs.h"

namespace kv::host {

// The TrueType source of this host: tables and glyphs of the font file that
// the platform's font services registered under the font ID. Tables may be
// cached.
class HostTTFontSource : public MPersistentClass<HostTTFontSource, GTTFontSource, ClassID::HostTTFontSource> {
public:
    HostTTFontSource() = default;
    explicit HostTTFontSource(uint32_t poolKey) : MPersistentClass(poolKey) { }
    HostTTFontSource(const HostTTFontSource& other);

    int32_t underlinePosition(int32_t fontId, int32_t emSize, int32_t& position, int32_t& thickness) override;
    int32_t strikeOutPosition(int32_t fontId, int32_t emSize, int32_t& position, int32_t& thickness) override;
    uint32_t readWholeTable(int32_t fontId, uint32_t tag, GByteBlock*& block, uint32_t length) override;
    uint32_t readTableBytes(
        int32_t fontId, uint32_t tag, uint32_t offset, uint8_t* destination, uint32_t length) override;
    uint32_t tableLength(int32_t fontId, uint32_t tag) override;
    int32_t allowsTableCache() override { return 1; }
    // The glyph's advance and side bearing from 'hmtx' as four big-endian
    // bytes. `second` is the selector: 1 and 16 to 23 name the glyph in
    // `glyph`; any other takes `code` in the font's character set.
    int32_t platformGlyphMetrics(int32_t fontId, int32_t cacheFlag, uint32_t glyph, uint32_t code, GByteBlock*& block,
        int32_t first, int32_t second, GFontInfo info) override;
    int32_t platformGlyphOutline(
        int32_t fontId, uint32_t glyph, int16_t value16, int32_t value32, GFontInfo info) override;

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

extern template class MPersistentClass<kv::host::HostTTFontSource, GTTFontSource, ClassID::HostTTFontSource>;
