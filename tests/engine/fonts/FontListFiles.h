/*
 * Builds the bytes of a font list file in memory from plain descriptions of its fonts. The header
 * and an empty offset table are written first, then the fonts one after another without padding.
 * Offsets and the total length are known only once the bytes before them exist, so they are
 * patched into their reserved places afterwards.
 */
#pragma once
#include "platform/bytes/ByteWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kv::test {

// One font of a mass-storage font list file.
struct ListFont {
    std::string faceName;
    std::string selection;
    std::vector<uint16_t> characterSets;
    uint8_t technology = 2;
    uint8_t pitchAndFamily = 0x31;
    int16_t weight = 400;
    uint16_t italic = 0;
    int16_t height = 0;
};

// The bytes of a font list file: the header, the font offsets, then each font
// with its two names right behind it.
inline std::vector<uint8_t> listFileBytes(uint32_t storageValue, const std::vector<ListFont>& fonts)
{
    std::vector<uint8_t> out;
    kv::platform::ByteWriter writer(out);
    writer.writeU32(0x4B564C46);
    writer.writeU32(0);  // the length, set at the end
    writer.writeU32(storageValue);
    writer.skip(16);
    writer.writeU32(static_cast<uint32_t>(fonts.size()));
    // The table starts at byte 32: three words, 16 skipped bytes and the font count.
    const size_t table = out.size();
    writer.skip(4 * fonts.size());
    for (size_t i = 0; i < fonts.size(); ++i) {
        const ListFont& font = fonts[i];
        const uint32_t at = static_cast<uint32_t>(out.size());
        // The fixed part takes 26 bytes and each character set two more. With two sets the face
        // name starts at 30, and after a name of seven letters the selection starts at 37. Both
        // offsets count from the start of the font, not of the file.
        const uint32_t head = 26 + 2 * static_cast<uint32_t>(font.characterSets.size());
        // Low byte first: an offset of 0x1234 is stored as 34 12 00 00.
        for (int b = 0; b < 4; ++b)
            out[table + 4 * i + b] = static_cast<uint8_t>(at >> (8 * b));
        writer.writeU32(0);
        writer.writeU16(static_cast<uint16_t>(font.faceName.size()));
        writer.writeU32(head);
        writer.writeU16(static_cast<uint16_t>(font.selection.size()));
        writer.writeU32(head + static_cast<uint32_t>(font.faceName.size()));
        writer.writeI16(font.weight);
        writer.writeU16(font.italic);
        writer.writeU8(font.pitchAndFamily);
        writer.writeU8(font.technology);
        writer.writeI16(font.height);
        writer.writeU16(static_cast<uint16_t>(font.characterSets.size()));
        for (uint16_t value : font.characterSets)
            writer.writeU16(value);
        writer.writeBytes(font.faceName.data(), font.faceName.size());
        writer.writeBytes(font.selection.data(), font.selection.size());
    }
    // Taken after the last font, so the length covers the whole file including its header.
    const uint32_t length = static_cast<uint32_t>(out.size());
    for (int b = 0; b < 4; ++b)
        out[4 + b] = static_cast<uint8_t>(length >> (8 * b));
    return out;
}

}  // namespace kv::test
