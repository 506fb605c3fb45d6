#pragma once
#include "platform/gdi/Winddi.h"

#include <array>
#include <cstdint>
#include <memory>

// What the driver hangs in the consumer field of every graphics-engine font
// object it meets, from the first text or font-management call for the font
// until DrvDestroyFont. The font image is the engine's mapping of the font
// file: read in place, never copied, and fetched again on every call since
// the engine may move it.
struct GFontConsumerRecord {
    static constexpr uint32_t kSlots = 20;
    struct SlotEntry {
        uint32_t queried = 0;
        uint32_t matched = 0;      // the printer reported a matching font
        uint32_t queryResult = 1;  // the generator's answer
    };

    // The printer font's coverage: the 16-bit words of the table the
    // generator's font query returned (the first word counts them); empty
    // until one is returned.
    std::unique_ptr<uint16_t[]> coverage;
    const uint8_t* image = nullptr;  // the TrueType file image; null for other kinds
    uint32_t imageSize = 0;          // its size as the engine reports it
    uint32_t fontOffset = 0;         // of this font inside a collection image
    uint32_t engineValue = 0;
    uint32_t coverageMode = 0;
    uint32_t fontKey = 0;  // the font object's number (GFontKeyTableNT)
    std::array<SlotEntry, kSlots> slots {};

    // The record of a font object; null for none.
    static GFontConsumerRecord* of(const FONTOBJ* font)
    {
        return font != nullptr ? static_cast<GFontConsumerRecord*>(font->pvConsumer) : nullptr;
    }
};
