#pragma once
#include "engine/fonts/GGlyphCell.h"
#include "engine/foundation/GAngle.h"

#include <cstdint>

class GByteBlock;
class GDownloadedFontRef;
class GFont;
class RWCString;
struct GFontInfo;

// A bitmap font seen at a page scale: its sizes and glyph images stretched by
// an x and a y factor. A factor of exactly 1.0 on both axes leaves everything
// as the font gives it. The font is borrowed and must outlive the wrapper.
class GScaledFont {
public:
    // A scale of 0.0 (of either sign) counts as 1.0.
    GScaledFont(GFont* font, float xScale, float yScale);

    GDownloadedFontRef* downloadedFont() const;
    int16_t xResolution() const;
    int16_t yResolution() const;
    uint16_t firstCharacter() const;
    uint16_t lastCharacter() const;
    GAngle& orientation(GAngle& angle) const;
    const RWCString* faceName() const;
    // The font's em size times the y scale.
    float scaledSize() const;
    // The font's information record with its vertical sizes scaled by y and
    // its character widths by x, truncated toward zero.
    void info(GFontInfo& out) const;
    // The glyph image of `code` (1-bit rows padded to 32 bits) scaled by
    // pixel replication, with its cell scaled alike and the cell width
    // rounded up to a multiple of 32. `image` receives a block the caller
    // deletes, or null when the font has no glyph for the code. Answers the
    // image's size in bytes, 0 without a glyph.
    uint32_t glyphBitmap(uint16_t code, int32_t mode, GGlyphCell& cell, GByteBlock*& image);

    GFont* font() const { return m_font; }
    float xScale() const { return m_xScale; }
    float yScale() const { return m_yScale; }

private:
    bool isUnscaled() const { return m_xScale == 1.0f && m_yScale == 1.0f; }

    GFont* m_font;  // borrowed
    float m_xScale;
    float m_yScale;
};
