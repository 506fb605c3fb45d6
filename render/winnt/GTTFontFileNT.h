#pragma once
#include "engine/fonts/GTTFontSource.h"
#include "platform/gdi/Winddi.h"
#include "render/winnt/ClassIDsNT.h"

#include <cstdint>
#include <vector>

// The TrueType data of one font as the graphics engine holds it: tables and
// glyph data are read in place from the font image the engine maps (through
// the font object's consumer record, refreshed on every text call), glyph
// outlines come from the engine's glyph paths mapped back to font units.
// The font ID of every call is the font object's key (GFontKeyTableNT).
// Nothing of the image is copied and no table is cached: the engine may move
// the image between calls. Every read is checked against the image's size.
class GTTFontFileNT : public MPersistentClass<GTTFontFileNT, GTTFontSource, ClassIDNT::GTTFontFileNT> {
public:
    GTTFontFileNT() = default;
    explicit GTTFontFileNT(uint32_t poolKey) : MPersistentClass(poolKey) { }
    GTTFontFileNT(const GTTFontFileNT& other);

    // Position and thickness: the metrics' underscore (strike-out) values
    // scaled from units per em to the em height; 0 and both 0 without a font.
    int32_t underlinePosition(int32_t fontId, int32_t emSize, int32_t& position, int32_t& thickness) override;
    int32_t strikeOutPosition(int32_t fontId, int32_t emSize, int32_t& position, int32_t& thickness) override;
    // A block over the table's bytes in the image, not owned, when exactly
    // `length` bytes are there; else null and 0.
    uint32_t readWholeTable(int32_t fontId, uint32_t tag, GByteBlock*& block, uint32_t length) override;
    // Exactly `length` bytes or 0.
    uint32_t readTableBytes(
        int32_t fontId, uint32_t tag, uint32_t offset, uint8_t* destination, uint32_t length) override;
    uint32_t tableLength(int32_t fontId, uint32_t tag) override;
    int32_t allowsTableCache() override { return 0; }
    // The glyph's outline in font units as an owned block (10-byte header,
    // then polygons in the layout of the TrueType polygon and curve records);
    // answers its size, 0 without a path.
    int32_t platformGlyphMetrics(int32_t fontId, int32_t cacheFlag, uint32_t glyph, uint32_t code, GByteBlock*& block,
        int32_t first, int32_t second, GFontInfo info) override;
    // The buffer size that covers the outline, 0 without a path.
    int32_t platformGlyphOutline(
        int32_t fontId, uint32_t glyph, int16_t value16, int32_t value32, GFontInfo info) override;
    // The glyph's bytes of 'glyf' as a block over the image (not copied).
    uint32_t glyphData(int32_t fontId, int32_t cacheFlag, uint16_t glyph, GByteBlock*& block) override;

    // The bytes of the table (tag 0: the font from its start) from `offset`:
    // with no buffer and count 0 the table's length (0 for tag 0); count 0
    // copies the rest of the table. Answers the count copied; 0 without a
    // font, -1 for a missing table.
    int32_t fontData(int32_t fontId, uint32_t tag, uint32_t offset, uint8_t* buffer, uint32_t count);
    // As fontData, handing out a pointer into the image.
    int32_t fontDataPointer(int32_t fontId, uint32_t tag, uint32_t offset, const uint8_t*& pointer, uint32_t count);
    // The em height in device units: the transform's vertical scale times
    // units per em, rounded.
    static int32_t emHeight(FONTOBJ* font);
    // (a × b + c - 1) / c over signed 16-bit a and b and unsigned 16-bit c;
    // 0 for c = 0.
    static int32_t scaleUp(int32_t a, int32_t b, int32_t c);
    // The polygons of a glyph path in font units (without the header).
    static bool outlinePolygons(FONTOBJ* font, PATHOBJ* path, std::vector<uint8_t>& out);

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    int32_t scaledPosition(int32_t fontId, bool underline, int32_t& position, int32_t& thickness);
    uint8_t m_indexFormat = 255;
};

extern template class MPersistentClass<GTTFontFileNT, GTTFontSource, ClassIDNT::GTTFontFileNT>;
