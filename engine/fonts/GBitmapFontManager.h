#pragma once
#include "engine/fonts/GGlyphCell.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GAngle.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>
#include <memory>

class GByteBlock;
class GGlyphCache;

// The store of a font's device bitmap glyphs: 1-bit images with their cells
// under character codes, and the simulated-bold transformation of such
// images. The platform derives from it to render glyphs it lacks.
class GBitmapFontManager : public MPersistentClass<GBitmapFontManager, MPersistentObject, ClassID::GBitmapFontManager> {
public:
    struct Vector {
        int16_t x = 0;
        int16_t y = 0;  // counted upward
    };

    GBitmapFontManager();
    // Copies the root part only.
    GBitmapFontManager(const GBitmapFontManager& other);
    ~GBitmapFontManager() override;

    // The glyph of `code` (in `characterSet`) for the platform font `fontId`:
    // from the store when it holds the code for that character set,
    // orientation, size and scale (the block borrows the stored image), else
    // rendered as a 1-bit image with 32-bit row padding, emboldened when
    // `embolden` is 1 and, with `store` set, added to the store. Answers the
    // image's size in bytes; `result` receives a block object the caller
    // deletes.
    virtual uint32_t cacheGlyph(int32_t fontId, uint16_t code, int32_t characterSet, int32_t store,
        const GAngle& orientation, int32_t sizeValue, float xScale, float yScale, GGlyphCell& cell, GByteBlock*& result,
        int32_t embolden) = 0;
    // ORs `source`, moved dx bits (positive: right) and dy rows (positive: up),
    // into `destination`; bits moved past either end of a row are dropped.
    virtual void orShifted(
        const uint8_t* source, uint8_t* destination, uint32_t rowBytes, uint32_t rows, int32_t dy, int32_t dx) const;
    // destination |= source smeared along (dx, dy); answers the thickened flag.
    virtual int32_t smear(uint8_t* source, uint8_t* destination, uint32_t rowBytes, uint32_t rows, int32_t dx,
        int32_t dy, int32_t thickened) const;
    // Builds the emboldened image of `image` (width pixels, rows rows) into
    // `result`, moving the cell's origin; both buffers hold rows of the new
    // row length for the new height.
    virtual int32_t emboldenBitmap(const uint8_t* image, int32_t width, int32_t rows, uint8_t* result, GGlyphCell& cell,
        uint8_t* work, Vector a, Vector b) const;
    // Both offsets: the size value times 0.029909, at least 1.
    virtual void emboldenOffsets(int32_t sizeValue, int16_t& q, int16_t& r) const;
    virtual void emboldenVectors(
        const GAngle& angle, float xScale, float yScale, int16_t q, int16_t r, Vector& a, Vector& b) const;
    // Emboldens `image` (owned, new[]); `result` receives a block owning the
    // new image, or the old one when the transformation failed. The cell and
    // the data size follow the image handed out. Answers 1 when emboldened.
    virtual int32_t emboldenGlyph(uint8_t* image, int32_t width, int32_t height, const GAngle& angle, float xScale,
        float yScale, int32_t sizeValue, GGlyphCell& cell, uint32_t& dataSize, GByteBlock*& result) const;
    virtual uint32_t glyphCount() const;
    // 1 with the cell (the stored one when the store has the code), 0 when
    // there is none.
    virtual int32_t queryGlyphCell(int32_t fontId, uint16_t code, const GAngle& orientation, GGlyphCell& cell) = 0;

    // Makes the cache when there is none; the store takes the image's bytes.
    void addGlyph(uint16_t code, GByteBlock* image, const GGlyphCell& cell);
    // 1 with a block borrowing the stored image (the caller deletes the block
    // object) and the cell; 0 when the store lacks the code.
    int32_t findGlyph(uint16_t code, GByteBlock*& image, GGlyphCell& cell) const;
    int32_t glyphCell(uint16_t code, GGlyphCell& cell) const;
    // Makes sure the glyph is in the store; answers 1.
    int32_t preloadGlyph(int32_t fontId, uint16_t code, int32_t characterSet, const GAngle& orientation,
        int32_t sizeValue, float xScale, float yScale, int32_t embolden);
    GGlyphCache* glyphCache() const { return m_cache.get(); }

    bool isEquivalent(const MPersistentObject* other) const override;

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    std::unique_ptr<GGlyphCache> m_cache;
};

extern template class MPersistentClass<GBitmapFontManager, MPersistentObject, ClassID::GBitmapFontManager>;
