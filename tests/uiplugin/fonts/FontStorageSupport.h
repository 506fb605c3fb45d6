#pragma once
#include "engine/fonts/GDeviceFontDescription.h"
#include "engine/fonts/GDeviceFontList.h"
#include "engine/fonts/GMassStorageFontList.h"
#include "engine/foundation/GSettingsStore.h"
#include "platform/bytes/ByteWriter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv::test {

// A fixed font record with one character-set code (106), of the given
// weight.
inline std::vector<uint8_t> fontRecord(int16_t weight = 400)
{
    std::vector<uint8_t> bytes;
    kv::platform::ByteWriter out(bytes);
    out.skip(16);  // sizes and offsets: the description sets them
    out.writeI16(weight);
    out.writeU16(0);
    out.writeU8(0x31);
    out.writeU8(2);
    out.writeI16(0);
    out.writeU16(1);
    out.writeU16(106);
    return bytes;
}

// The faces the engine's list offers for the font storage, in order; none
// when the storage does not open.
inline std::vector<std::string> engineFonts(int index, GSettingsStore* store)
{
    GMassStorageFontList list(index, store);
    int32_t key = 0;
    std::vector<std::string> names;
    if (!list.open(key)) return names;
    const std::unique_ptr<GDeviceFontList> fonts(list.deviceFontList());
    for (uint32_t i = 0; fonts && i < fonts->entries(); ++i) {
        GDeviceFontDescription font;
        if (fonts->at(i, font)) names.emplace_back(font.faceName().data());
    }
    return names;
}

}  // namespace kv::test
