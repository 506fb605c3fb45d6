#pragma once
#include "platform/rw/RWCString.h"

#include <cstdint>

// The metrics and identity of a font as the platform realised it. A value
// record: copied field by field and never written as a block; the fonts that
// hold one write its fields one by one. Lengths are in device pixels unless
// a field says otherwise.
struct GFontInfo {
    int16_t yResolution = 0;  // dots per inch
    int16_t xResolution = 0;  // dots per inch
    int16_t ascent = 0;
    int16_t internalLeading = 0;
    int16_t externalLeading = 0;
    int32_t isItalic = 0;
    int32_t isUnderline = 0;
    int32_t isStrikeOut = 0;
    uint16_t weight = 0;       // 100 to 1000: 400 normal, 700 bold
    int32_t characterSet = 0;  // character-set code (unicode.h)
    float xScale = 1.0f;       // horizontal stretch relative to the vertical size
    float yScale = 1.0f;
    int16_t emSize = 0;
    int32_t isFixedPitch = 0;
    int32_t family = 0;  // 0 any, 16 roman, 32 sans serif, 48 modern, 64 script, 80 decorative
    int16_t averageCharWidth = 0;
    int16_t maxCharWidth = 0;
    uint16_t firstCharacter = 0;    // 0 for a font addressed by glyph index
    uint16_t lastCharacter = 0;     // the number of glyphs - 1 for a font addressed by glyph index
    uint16_t defaultCharacter = 0;  // stands for codes the font lacks
    uint16_t breakCharacter = 0;
    RWCString faceName;  // without the at sign of a vertical face
    int32_t isVertical = 0;
    int16_t unitsPerEm = 0;  // design units of the outlines

    // Takes the platform's face name: a leading at sign marks a vertical
    // face and is dropped.
    void setPlatformFaceName(const RWCString& name);
};
