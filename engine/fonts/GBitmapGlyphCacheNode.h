#pragma once
#include "engine/fonts/GGlyphCacheNode.h"
#include "engine/fonts/GGlyphCell.h"

// A cached bitmap glyph: the 1-bit image (rows padded to 32 bits) as the data
// block, and its cell. It has no metrics block.
class GBitmapGlyphCacheNode
    : public MPersistentClass<GBitmapGlyphCacheNode, GGlyphCacheNode, ClassID::GBitmapGlyphCacheNode> {
public:
    GBitmapGlyphCacheNode() = default;
    // Takes the image as GGlyphCacheNode does; the cell's inked width is not kept.
    GBitmapGlyphCacheNode(GByteBlock* image, const GGlyphCell& cell);

    GGlyphCell cell() const;
    bool isEquivalent(const MPersistentObject* other) const override;

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    int16_t m_x = 0;
    int16_t m_y = 0;
    int16_t m_width = 0;
    int16_t m_height = 0;
};

extern template class MPersistentClass<GBitmapGlyphCacheNode, GGlyphCacheNode, ClassID::GBitmapGlyphCacheNode>;
