/*
 * Locates fonts and tables inside a TrueType image in memory, reading its big-endian fields in
 * place. TTFontOffset walks a collection's members through memberStart and nameTable, which relies
 * on TTFindTable, and answers where the matching font starts. That start is what TTFindTable takes
 * as fontStart, while table offsets count from the image's start. Ranges are checked against the
 * image size before they are read.
 */
#include "render/winnt/ttflplnt.h"

#include "platform/bytes/BigEndian.h"

namespace TrueTypeImage {

namespace {

constexpr uint32_t kCollectionTag = 0x74746366;  // "ttcf"
constexpr uint32_t kNameTag = 0x6E616D65;        // "name"

bool fits(uint32_t imageSize, uint64_t offset, uint64_t count)
{
    // Subtracting instead of adding avoids wrap-around: in a 100-byte image, offset 96 with count
    // 8 fails because only 4 bytes remain.
    return offset <= imageSize && count <= imageSize - offset;
}

uint16_t be16(const uint8_t* p) { return kv::platform::ReadBigEndian16(p); }
uint32_t be32(const uint8_t* p) { return kv::platform::ReadBigEndian32(p); }

}  // namespace

int32_t TTFindTable(const uint8_t* image, uint32_t imageSize, uint32_t fontStart, uint32_t tag, uint32_t& offset)
{
    offset = 0;
    if (image == nullptr || !fits(imageSize, fontStart, 12)) return -1;
    const uint16_t count = be16(image + fontStart + 4);
    if (!fits(imageSize, uint64_t(fontStart) + 12, uint64_t(count) * 16)) return -1;
    int32_t length = -1;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = image + fontStart + 12 + i * 16;
        if (be32(entry) != tag) continue;
        const uint32_t at = be32(entry + 8);
        const uint32_t size = be32(entry + 12);
        // Lengths above 0x7FFFFFFF would turn negative in the signed answer and be confused with
        // -1. With duplicate tags the last entry decides, so a bad one also discards an earlier
        // good one.
        if (!fits(imageSize, at, size) || size > 0x7FFFFFFF) {
            offset = 0;
            length = -1;
            continue;
        }
        offset = at;
        length = static_cast<int32_t>(size);
    }
    return length;
}

uint32_t memberCount(const uint8_t* image, uint32_t imageSize)
{
    if (image == nullptr || !fits(imageSize, 0, 12) || be32(image) != kCollectionTag) return 0;
    const uint32_t count = be32(image + 8);
    // Three members need 12 + 3 * 4 = 24 bytes; a count whose offsets run past the image is
    // treated as no members.
    return fits(imageSize, 12, uint64_t(count) * 4) ? count : 0;
}

bool memberStart(const uint8_t* image, uint32_t imageSize, uint32_t member, uint32_t& start)
{
    start = 0;
    if (member >= memberCount(image, imageSize)) return false;
    start = be32(image + 12 + member * 4);
    return fits(imageSize, start, 12);
}

bool nameTable(const uint8_t* image, uint32_t imageSize, uint32_t fontStart, uint32_t& offset, uint32_t& length)
{
    const int32_t found = TTFindTable(image, imageSize, fontStart, kNameTag, offset);
    // The next reads need the table's 6-byte header.
    if (found < 6 || offset == 0) return false;
    length = static_cast<uint32_t>(found);
    const uint8_t* table = image + offset;
    const uint16_t count = be16(table + 2);
    const uint16_t strings = be16(table + 4);
    // Strings must start behind the records, at 30 or later for two records, and inside the table.
    // This lets TTFontOffset read each record without another check.
    return be16(table) == 0 && count != 0 && strings <= length && strings >= 6u + 12u * count;
}

int TTFontOffset(const uint8_t* image, uint32_t imageSize, const char16_t* faceName, uint32_t& offset)
{
    offset = 0;
    if (image == nullptr || !fits(imageSize, 0, 4)) return 0;
    // A single font starts at 0 and is accepted without comparing the name.
    if (be32(image) != kCollectionTag) return 1;
    if (faceName == nullptr) return 0;
    // Windows puts @ before the names of vertical faces; the comparison is made without it.
    if (*faceName == u'@') ++faceName;
    uint32_t nameLength = 0;
    while (faceName[nameLength] != 0)
        ++nameLength;
    const uint32_t members = memberCount(image, imageSize);
    for (uint32_t member = 0; member < members; ++member) {
        uint32_t start = 0, tableOffset = 0, tableLength = 0;
        if (!memberStart(image, imageSize, member, start)) continue;
        if (!nameTable(image, imageSize, start, tableOffset, tableLength)) continue;
        const uint8_t* table = image + tableOffset;
        const uint16_t count = be16(table + 2);
        const uint16_t strings = be16(table + 4);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* record = table + 6 + i * 12;
            // Only full names (ID 4) in Windows Unicode encoding are compared; the language field
            // is not looked at.
            if (be16(record) != 3 || be16(record + 2) != 1 || be16(record + 6) != 4) continue;
            const uint32_t length = be16(record + 8);
            const uint64_t at = uint64_t(strings) + be16(record + 10);
            // Record lengths are in bytes, so a five-character name needs exactly 10.
            if (at + length > tableLength || length != nameLength * 2) continue;
            bool same = true;
            for (uint32_t c = 0; c < nameLength && same; ++c)
                same = be16(table + at + c * 2) == faceName[c];
            if (!same) continue;
            offset = start;
            return 1;
        }
    }
    return 0;
}

}  // namespace TrueTypeImage
