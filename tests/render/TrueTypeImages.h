#pragma once
#include "platform/bytes/BigEndian.h"

#include <algorithm>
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

// A collection of whole fonts, each member's table directory followed by
// its own tables.
inline std::vector<uint8_t> collectionOfFonts(const std::vector<std::vector<Table>>& members)
{
    std::vector<uint8_t> image;
    AppendBigEndian32(image, tagOf("ttcf"));
    AppendBigEndian32(image, 0x00010000);
    AppendBigEndian32(image, static_cast<uint32_t>(members.size()));
    const size_t offsets = image.size();
    image.resize(image.size() + 4 * members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        const auto start = static_cast<uint32_t>(image.size());
        for (int b = 0; b < 4; ++b)
            image[offsets + 4 * i + b] = static_cast<uint8_t>(start >> (24 - 8 * b));
        appendFont(image, members[i]);
    }
    return image;
}

// The tables of a small TrueType font that a font library loads: 1000 units
// per em, glyph 0 empty and glyph k (k = 1 to n) for the k-th character
// code, one closed figure through the corners given (font units, y up),
// 1000 units wide. The naming table holds the family, style and full names
// in the language given, and the full name in US English too.
struct SmallFont {
    std::u16string family;
    std::u16string fullName;
    uint16_t language = 0x0409;
    std::vector<char16_t> codes;
    std::vector<std::pair<int16_t, int16_t>> corners {{100, 0}, {900, 0}, {900, 800}, {100, 800}};
};

inline std::vector<Table> smallFontTables(const SmallFont& font)
{
    const auto put16 = [](std::vector<uint8_t>& t, int v) { AppendBigEndian16(t, static_cast<uint16_t>(v)); };
    const auto glyphs = static_cast<uint16_t>(font.codes.size() + 1);
    const auto points = static_cast<int>(font.corners.size());

    std::vector<uint8_t> glyf, loca;
    put16(loca, 0);
    put16(loca, 0);  // glyph 0 has no outline
    for (size_t g = 1; g < glyphs; ++g) {
        int16_t xMin = 32767, yMin = 32767, xMax = -32768, yMax = -32768;
        for (const auto& [x, y] : font.corners) {
            xMin = std::min(xMin, x), yMin = std::min(yMin, y);
            xMax = std::max(xMax, x), yMax = std::max(yMax, y);
        }
        for (int v : {1, int(xMin), int(yMin), int(xMax), int(yMax), points - 1, 0})
            put16(glyf, v);
        glyf.insert(glyf.end(), size_t(points), 0x01);  // on the curve, full-width coordinates
        int16_t last = 0;
        for (const auto& corner : font.corners)
            put16(glyf, corner.first - last), last = corner.first;
        last = 0;
        for (const auto& corner : font.corners)
            put16(glyf, corner.second - last), last = corner.second;
        if (glyf.size() % 2 != 0) glyf.push_back(0);
        put16(loca, int(glyf.size() / 2));
    }

    std::vector<uint8_t> head;
    AppendBigEndian32(head, 0x00010000);
    AppendBigEndian32(head, 0x00010000);
    AppendBigEndian32(head, 0);
    AppendBigEndian32(head, 0x5F0F3CF5);
    for (int v : {0x000B, 1000})
        put16(head, v);
    head.insert(head.end(), 16, 0);  // created, modified
    for (int v : {0, -200, 1000, 900, 0, 8, 2, 0, 0})
        put16(head, v);

    std::vector<uint8_t> hhea;
    AppendBigEndian32(hhea, 0x00010000);
    for (int v : {900, -200, 0, 1000, 0, 0, 1000, 1, 0, 0, 0, 0, 0, 0, 0, int(glyphs)})
        put16(hhea, v);

    std::vector<uint8_t> maxp;
    AppendBigEndian32(maxp, 0x00010000);
    for (int v : {int(glyphs), points, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0})
        put16(maxp, v);

    std::vector<uint8_t> hmtx;
    for (size_t g = 0; g < glyphs; ++g) {
        put16(hmtx, 1000);
        put16(hmtx, g == 0 ? 0 : font.corners[0].first);
    }

    // A format 4 map: one segment a code, then the closing one.
    std::vector<uint8_t> cmap;
    const int segments = int(font.codes.size()) + 1;
    for (int v : {0, 1, 3, 1})
        put16(cmap, v);
    AppendBigEndian32(cmap, 12);
    int range = 1, selector = 0;
    while (range * 2 <= segments)
        range *= 2, ++selector;
    for (int v : {4, 16 + 8 * segments, 0, 2 * segments, 2 * range, selector, 2 * (segments - range)})
        put16(cmap, v);
    for (char16_t c : font.codes)
        put16(cmap, c);
    put16(cmap, 0xFFFF);
    put16(cmap, 0);
    for (char16_t c : font.codes)
        put16(cmap, c);
    put16(cmap, 0xFFFF);
    for (size_t i = 0; i < font.codes.size(); ++i)
        put16(cmap, int(i + 1) - int(font.codes[i]));
    put16(cmap, 1);
    for (int i = 0; i < segments; ++i)
        put16(cmap, 0);

    // Names 1, 2 and 4 in the font's language, and 4 in US English.
    const std::u16string regular = u"Regular";
    const std::vector<std::pair<std::pair<uint16_t, uint16_t>, const std::u16string*>> names {
        {{font.language, 1}, &font.family}, {{font.language, 2}, &regular}, {{font.language, 4}, &font.fullName},
        {{0x0409, 4}, &font.fullName}};
    std::vector<uint8_t> name;
    for (int v : {0, int(names.size()), 6 + 12 * int(names.size())})
        put16(name, v);
    std::vector<uint8_t> strings;
    for (const auto& [id, text] : names) {
        for (int v : {3, 1, int(id.first), int(id.second), int(text->size() * 2), int(strings.size())})
            put16(name, v);
        for (char16_t c : *text)
            put16(strings, c);
    }
    name.insert(name.end(), strings.begin(), strings.end());

    // OS/2 version 1: weight 400, the Japanese code page (bit 17).
    std::vector<uint8_t> os2;
    for (int v : {1, 1000, 400, 5, 0, 650, 600, 0, 75, 650, 600, 0, 350, 50, 300, 0})
        put16(os2, v);
    os2.insert(os2.end(), 10 + 16, 0);  // PANOSE, Unicode ranges
    for (char c : {'K', 'V', 'T', 'S'})
        os2.push_back(static_cast<uint8_t>(c));
    for (int v : {0x40, font.codes.empty() ? 0 : int(font.codes.front()), 0xFFFF, 900, -200, 0, 900, 200})
        put16(os2, v);
    AppendBigEndian32(os2, 1u << 17);
    AppendBigEndian32(os2, 0);

    // post version 3: no glyph names.
    std::vector<uint8_t> post;
    AppendBigEndian32(post, 0x00030000);
    AppendBigEndian32(post, 0);
    for (int v : {-100, 50})
        put16(post, v);
    post.insert(post.end(), 20, 0);

    return {{tagOf("OS/2"), os2}, {tagOf("cmap"), cmap}, {tagOf("glyf"), glyf}, {tagOf("head"), head},
        {tagOf("hhea"), hhea}, {tagOf("hmtx"), hmtx}, {tagOf("loca"), loca}, {tagOf("maxp"), maxp},
        {tagOf("name"), name}, {tagOf("post"), post}};
}

}  // namespace kv::test::truetype
