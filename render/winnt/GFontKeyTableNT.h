#pragma once
#include "platform/gdi/Winddi.h"

#include <cstdint>

// The 32-bit keys under which the driver files graphics-engine font objects:
// the font key of the font registries and the metrics table, and the engine's
// font ID of every font realised from the object. A key is a multiple of 32
// (so key + slot names one slot of one font, slots 0 to 19), issued once per
// font object and mapped back to it; forgetting a font frees its key, and a
// freed key is issued again only after the counter wraps. Never an address.
class GFontKeyTableNT {
public:
    static constexpr uint32_t kKeyStep = 32;

    // The font's key, issued on first use; 0 for no font or when the table
    // cannot grow.
    static uint32_t keyOf(FONTOBJ* font);
    // The font's key when it has one, else 0.
    static uint32_t findKey(const FONTOBJ* font);
    // The font object of a key, or of a key plus a slot; null for none.
    static FONTOBJ* fontOf(uint32_t key);
    // Frees the font's key.
    static void forget(const FONTOBJ* font);
    // Frees every key (driver unload).
    static void clear();
};
