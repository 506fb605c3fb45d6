#pragma once
#include "engine/foundation/GAngle.h"

#include <cstdint>

// How the creator of a font asked for it to be rendered. A value record,
// copied as a whole.
struct GFontRendition {
    // Bit of flags: the font's glyph images never need preparing.
    static constexpr uint32_t kFlagNoGlyphPreparation = 2;

    GAngle escapement;             // direction of the text baseline
    GAngle orientation;            // rotation of each character
    uint16_t requestedWeight = 0;  // above the font's weight when emboldening is asked for
    int32_t requestedItalic = 0;
    int32_t requestedUnderline = 0;
    int32_t requestedStrikeOut = 0;
    uint32_t flags = 0;  // kind bits set by the font's creator
    // The creator's values: kept, copied and persisted, not interpreted
    // here; auxiliaryAngle is not compared by equivalence.
    GAngle auxiliaryAngle;
    int32_t auxiliaryValue = 0;  // TrueType glyph preparation passes it on as its selector
    uint32_t auxiliaryWord = 0;
};
