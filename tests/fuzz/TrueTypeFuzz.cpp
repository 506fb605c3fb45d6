#include "tests/fuzz/TrueTypeFuzz.h"

#include "engine/graphics/GByteBlock.h"
#include "engine/graphics/GGlyphCache.h"
#include "engine/graphics/GTTFontSource.h"
#include "engine/graphics/GTTTableCache.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWbostream.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

namespace {

struct Table {
    const uint8_t* data;
    uint32_t length;
};

// A source over the tables of the input; tables whose bytes leave the input
// are left out, as a platform would refuse them.
class InputSource : public GTTFontSource {
public:
    InputSource(std::map<uint32_t, Table> tables, int32_t caching) : m_tables(std::move(tables)), m_caching(caching) { }

    int32_t underlinePosition(int32_t, int32_t, int32_t&, int32_t&) override { return 0; }
    int32_t strikeOutPosition(int32_t, int32_t, int32_t&, int32_t&) override { return 0; }
    uint32_t readWholeTable(int32_t, uint32_t tag, GByteBlock*& block, uint32_t length) override
    {
        block = nullptr;
        const Table* table = find(tag);
        if (table == nullptr || table->length != length || length == 0) return 0;
        auto* copy = new uint8_t[length];
        std::memcpy(copy, table->data, length);
        block = new GByteBlock(copy, length, 1);
        return length;
    }
    uint32_t readTableBytes(int32_t, uint32_t tag, uint32_t offset, uint8_t* destination, uint32_t length) override
    {
        const Table* table = find(tag);
        if (table == nullptr || length == 0 || uint64_t(offset) + length > table->length) return 0;
        std::memcpy(destination, table->data + offset, length);
        return length;
    }
    uint32_t tableLength(int32_t, uint32_t tag) override
    {
        const Table* table = find(tag);
        return table != nullptr ? table->length : 0;
    }
    int32_t allowsTableCache() override { return m_caching; }
    int32_t platformGlyphMetrics(
        int32_t, int32_t, uint32_t, uint32_t, GByteBlock*& block, int32_t, int32_t, GFontInfo) override
    {
        block = new GByteBlock(new uint8_t[4] {}, 4, 1);
        return 1;
    }
    int32_t platformGlyphOutline(int32_t, uint32_t, int16_t, int32_t, GFontInfo) override { return 0; }

private:
    MPersistentObject* newSpecies() const override { return nullptr; }
    MPersistentObject* copy() const override { return nullptr; }
    const Table* find(uint32_t tag) const
    {
        auto found = m_tables.find(tag);
        return found != m_tables.end() ? &found->second : nullptr;
    }

    std::map<uint32_t, Table> m_tables;
    int32_t m_caching;
};

uint32_t big32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

std::map<uint32_t, Table> tablesOf(const uint8_t* data, size_t size)
{
    std::map<uint32_t, Table> tables;
    if (size < 12) return tables;
    const uint32_t count = (static_cast<uint32_t>(data[4]) << 8) | data[5];
    for (uint32_t i = 0; i < count; ++i) {
        const size_t record = 12 + 16 * static_cast<size_t>(i);
        if (record + 16 > size) break;
        const uint32_t offset = big32(data + record + 8);
        const uint32_t length = big32(data + record + 12);
        if (offset > size || length > size - offset) continue;
        tables.emplace(big32(data + record), Table {data + offset, length});
    }
    return tables;
}

template <class T>
void roundTrip(const T* object)
{
    if (object == nullptr) return;
    std::ostringstream out;
    {
        RWbostream stream(out);
        recursiveSaveOn(object, stream);
    }
    std::istringstream in(out.str());
    RWbistream stream(in);
    std::unique_ptr<RWCollectable> read(recursiveRestoreFrom(stream));
    auto* restored = dynamic_cast<const T*>(read.get());
    if (restored == nullptr || !restored->isEquivalent(object)) std::abort();
}

void exercise(InputSource& source)
{
    const int32_t kId = 1;
    (void)source.hasRequiredTables(kId);
    uint16_t glyphs = 0;
    (void)source.numGlyphs(kId, glyphs);
    int16_t value = 0;
    (void)source.descender(kId, value);
    int16_t box[4];
    (void)source.fontBox(kId, box);
    static constexpr uint16_t kCodes[] = {0, 0x20, 0x41, 0xA5, 0x100, 0x3042, 0x8140, 0xF041, 0xFFFF};
    static constexpr int32_t kSets[] = {0, 1, 3, 16, 17, 18, 20, 22, 23};
    for (uint16_t code : kCodes)
        for (int32_t set : kSets)
            for (int32_t vertical : {0, 1})
                (void)source.glyphIndex(kId, vertical, code, set);
    const GFontInfo info;
    const uint16_t last = glyphs < 48 ? glyphs : 48;
    for (uint16_t glyph = 0; glyph <= last; ++glyph) {
        (void)source.downloadGlyph(kId, glyph, glyph, 16, 1, info, 0);
        (void)source.glyphOffset(kId, glyph);
        uint16_t advance = 0;
        int16_t bearing = 0;
        (void)source.horizontalMetrics(kId, glyph, advance, bearing);
        (void)source.verticalMetrics(kId, glyph, advance, bearing);
    }
    (void)source.loadDownloadTables(kId, 17);
    roundTrip(source.tableCache());
    roundTrip(source.glyphCache());
}

}  // namespace

void fuzzTrueType(const uint8_t* data, size_t size)
{
    for (int32_t caching : {1, 0}) {
        InputSource source(tablesOf(data, size), caching);
        exercise(source);
    }
}
