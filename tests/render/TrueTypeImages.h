#pragma once
#include "platform/bytes/BigEndian.h"

#include <cstdint>
#include <string>
#include <vector>

// Small TrueType images made in memory for the driver's font tests: table
// directories, naming tables and collections.
namespace kv::test::truetype {

using kv::platform::AppendBigEndian16;
using kv::platform::AppendBigEndian32;

inline constexpr uint32_t tagOf(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
        uint32_t(uint8_t(t[3]));
}

struct Table {
    uint32_t tag;
    std::vector<uint8_t> bytes;
};

// A table directory at `start` of `image` for the tables, which follow it
// (offsets from the image's start).
inline void appendFont(std::vector<uint8_t>& image, const std::vector<Table>& tables)
{
    const size_t start = image.size();
    AppendBigEndian32(image, 0x00010000);
    AppendBigEndian16(image, static_cast<uint16_t>(tables.size()));
    image.insert(image.end(), 6, 0);
    uint32_t at = static_cast<uint32_t>(start + 12 + 16 * tables.size());
    for (const Table& t : tables) {
        AppendBigEndian32(image, t.tag);
        AppendBigEndian32(image, 0);
        AppendBigEndian32(image, at);
        AppendBigEndian32(image, static_cast<uint32_t>(t.bytes.size()));
        at += static_cast<uint32_t>(t.bytes.size());
    }
    for (const Table& t : tables)
        image.insert(image.end(), t.bytes.begin(), t.bytes.end());
}

// A naming table with one full name (platform 3, encoding 1, name 4).
inline std::vector<uint8_t> nameTableOf(const std::u16string& fullName, uint16_t language = 0x0409)
{
    std::vector<uint8_t> t;
    AppendBigEndian16(t, 0);
    AppendBigEndian16(t, 1);
    AppendBigEndian16(t, 6 + 12);
    for (uint16_t v : {uint16_t(3), uint16_t(1), language, uint16_t(4), uint16_t(fullName.size() * 2), uint16_t(0)})
        AppendBigEndian16(t, v);
    for (char16_t c : fullName)
        AppendBigEndian16(t, c);
    return t;
}

inline std::vector<uint8_t> collectionOf(const std::vector<std::u16string>& names)
{
    std::vector<uint8_t> image;
    AppendBigEndian32(image, tagOf("ttcf"));
    AppendBigEndian32(image, 0x00010000);
    AppendBigEndian32(image, static_cast<uint32_t>(names.size()));
    const size_t offsets = image.size();
    image.resize(image.size() + 4 * names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        const auto start = static_cast<uint32_t>(image.size());
        for (int b = 0; b < 4; ++b)
            image[offsets + 4 * i + b] = static_cast<uint8_t>(start >> (24 - 8 * b));
        appendFont(image, {{tagOf("name"), nameTableOf(names[i])}});
    }
    return image;
}

}  // namespace kv::test::truetype
