/*
 * Presents the table directory of a raw font file as a GTTFontSource, without a platform font
 * behind it. trueTypeTablesOf parses the directory into a map from tag to byte range, and the
 * source answers length and read requests from that map. The ranges point into the input, which
 * must therefore outlive both the map and the source.
 */
#pragma once
#include "engine/fonts/GTTFontSource.h"
#include "engine/raster/GByteBlock.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>

namespace kv::fuzz {

struct TrueTypeInputTable {
    const uint8_t* data;
    uint32_t length;
};

// A TrueType source over the tables of a fuzz input, which it borrows; the
// platform's glyph metrics answer four zero bytes.
class TrueTypeInputSource : public GTTFontSource {
public:
    TrueTypeInputSource(std::map<uint32_t, TrueTypeInputTable> tables, int32_t caching, uint32_t poolKey = 0)
        : GTTFontSource(poolKey), m_tables(std::move(tables)), m_caching(caching)
    { }

    int32_t underlinePosition(int32_t, int32_t, int32_t&, int32_t&) override { return 0; }
    int32_t strikeOutPosition(int32_t, int32_t, int32_t&, int32_t&) override { return 0; }
    // Answers only when the length asked for is exactly the table's length. The block holds a
    // copy, so it does not depend on the input's bytes, and it is set to null first so that a
    // refused read leaves no old pointer behind.
    uint32_t readWholeTable(int32_t, uint32_t tag, GByteBlock*& block, uint32_t length) override
    {
        block = nullptr;
        const TrueTypeInputTable* table = find(tag);
        if (table == nullptr || table->length != length || length == 0) return 0;
        auto* copy = new uint8_t[length];
        std::memcpy(copy, table->data, length);
        block = new GByteBlock(copy, length, 1);
        return length;
    }
    uint32_t readTableBytes(int32_t, uint32_t tag, uint32_t offset, uint8_t* destination, uint32_t length) override
    {
        const TrueTypeInputTable* table = find(tag);
        // The sum is made in 64 bits because offset 0xFFFFFFFF plus length 2 would wrap to 1 in 32
        // bits and pass the test.
        if (table == nullptr || length == 0 || uint64_t(offset) + length > table->length) return 0;
        std::memcpy(destination, table->data + offset, length);
        return length;
    }
    uint32_t tableLength(int32_t, uint32_t tag) override
    {
        const TrueTypeInputTable* table = find(tag);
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
    // The pointer leads into m_tables, which nothing changes after construction, so it stays valid
    // as long as the source.
    const TrueTypeInputTable* find(uint32_t tag) const
    {
        auto found = m_tables.find(tag);
        return found != m_tables.end() ? &found->second : nullptr;
    }

    std::map<uint32_t, TrueTypeInputTable> m_tables;
    int32_t m_caching;
};

// The tables of the input's directory; tables whose bytes leave the input
// are left out, as a platform would refuse them.
inline std::map<uint32_t, TrueTypeInputTable> trueTypeTablesOf(const uint8_t* data, size_t size)
{
    // Font files store numbers with the high byte first, whatever the host's byte order.
    const auto big32 = [](const uint8_t* p) {
        return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
            (static_cast<uint32_t>(p[2]) << 8) | p[3];
    };
    std::map<uint32_t, TrueTypeInputTable> tables;
    // The header takes 12 bytes, with the table count in bytes 4 and 5. A shorter input has no
    // directory.
    if (size < 12) return tables;
    const uint32_t count = (static_cast<uint32_t>(data[4]) << 8) | data[5];
    for (uint32_t i = 0; i < count; ++i) {
        const size_t record = 12 + 16 * static_cast<size_t>(i);
        // Records are 16 bytes each and lie in order, so once one leaves the input all later ones
        // do too. This also bounds the loop when the count is larger than the file.
        if (record + 16 > size) break;
        const uint32_t offset = big32(data + record + 8);
        const uint32_t length = big32(data + record + 12);
        // The offset is tested first so that the subtraction cannot wrap. With size 100 and offset
        // 90, a length of 20 exceeds the 10 bytes left and the table is skipped.
        if (offset > size || length > size - offset) continue;
        // When a tag occurs twice, emplace keeps the first record.
        tables.emplace(big32(data + record), TrueTypeInputTable {data + offset, length});
    }
    return tables;
}

}  // namespace kv::fuzz
