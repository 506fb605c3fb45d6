/*
 * Answers size, metric and glyph questions about a borrowed font by asking the font and then
 * stretching the reply. Plain queries are forwarded and fall back to 0, null or the caller's own
 * angle without a font. Scaled integers share one truncating, saturating helper, so that cells,
 * metrics and pixel edges round alike. glyphBitmap scales the cell first, then replicates the set
 * source pixels into a new image.
 */
#include "engine/fonts/GScaledFont.h"

#include "engine/fonts/GBitmapFont.h"
#include "engine/fonts/GFontInfo.h"
#include "engine/raster/GByteBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace {

float scaledFontFactor(float scale) { return scale == 0.0f ? 1.0f : scale; }

// value * scale truncated toward zero, held to the 16-bit range so that an
// extreme scale cannot overflow the field.
int16_t scaledFontTruncate(int32_t value, float scale)
{
    const float product = std::trunc(static_cast<float>(value) * scale);
    // Written as a negated test so that a NaN product also ends here; casting NaN or an
    // out-of-range float to int16_t is undefined.
    if (!(product >= std::numeric_limits<int16_t>::min())) return std::numeric_limits<int16_t>::min();
    if (product > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
    return static_cast<int16_t>(product);
}

// Bytes in one 1-bit row of `width` pixels padded to 32 bits.
uint32_t scaledFontRowBytes(int32_t width) { return width > 0 ? (static_cast<uint32_t>(width) + 31) / 32 * 4 : 0; }

}  // namespace

GScaledFont::GScaledFont(GFont* font, float xScale, float yScale)
    : m_font(font), m_xScale(scaledFontFactor(xScale)), m_yScale(scaledFontFactor(yScale))
{ }

GDownloadedFontRef* GScaledFont::downloadedFont() const { return m_font ? m_font->downloadedFont() : nullptr; }

int16_t GScaledFont::xResolution() const { return m_font ? m_font->xResolution() : 0; }

int16_t GScaledFont::yResolution() const { return m_font ? m_font->yResolution() : 0; }

uint16_t GScaledFont::firstCharacter() const { return m_font ? m_font->firstCharacter() : 0; }

uint16_t GScaledFont::lastCharacter() const { return m_font ? m_font->lastCharacter() : 0; }

GAngle& GScaledFont::orientation(GAngle& angle) const { return m_font ? m_font->orientation(angle) : angle; }

const RWCString* GScaledFont::faceName() const { return m_font ? m_font->faceName() : nullptr; }

float GScaledFont::scaledSize() const
{
    const float size = m_font ? static_cast<float>(m_font->emSize()) : 0.0f;
    return m_yScale == 1.0f ? size : size * m_yScale;
}

void GScaledFont::info(GFontInfo& out) const
{
    const GFontInfo* source = m_font ? m_font->info() : nullptr;
    // Works on a copy, so the font's own record keeps its unscaled sizes; without a source the
    // record is reset.
    out = source ? *source : GFontInfo {};
    if (isUnscaled()) return;
    out.ascent = scaledFontTruncate(out.ascent, m_yScale);
    out.internalLeading = scaledFontTruncate(out.internalLeading, m_yScale);
    out.externalLeading = scaledFontTruncate(out.externalLeading, m_yScale);
    out.emSize = scaledFontTruncate(out.emSize, m_yScale);
    out.averageCharWidth = scaledFontTruncate(out.averageCharWidth, m_xScale);
    out.maxCharWidth = scaledFontTruncate(out.maxCharWidth, m_xScale);
}

uint32_t GScaledFont::glyphBitmap(uint16_t code, int32_t mode, GGlyphCell& cell, GByteBlock*& image)
{
    image = nullptr;
    auto* bitmapFont = dynamic_cast<GBitmapFont*>(m_font);
    // Unscaled, the font's own block goes straight to the caller and the cell width is not rounded
    // here.
    if (isUnscaled()) return bitmapFont ? bitmapFont->glyphBitmap(code, mode, cell, image) : 0;

    GByteBlock* fetched = nullptr;
    const uint32_t found = bitmapFont ? bitmapFont->glyphBitmap(code, mode, cell, fetched) : 0;
    // Owns the fetched block from here on, so that each return below frees it.
    const std::unique_ptr<GByteBlock> source(fetched);
    const int16_t width = cell.width;
    const int16_t height = cell.height;
    cell.x = scaledFontTruncate(cell.x, m_xScale);
    cell.y = scaledFontTruncate(cell.y, m_yScale);
    cell.height = scaledFontTruncate(height, m_yScale);
    const int16_t scaledWidth = scaledFontTruncate(width, m_xScale);
    // A scaled width of 33 becomes 64. The cap 0x7FE0 (32736) is the largest multiple of 32 an
    // int16_t holds; 32767 would otherwise round up to 32768 and overflow.
    cell.width = static_cast<int16_t>(std::min<int32_t>((scaledWidth + 31) / 32 * 32, 0x7FE0));
    // The cell is already scaled at this point, so it changes even when no image is returned.
    if (found == 0 || source == nullptr || source->data() == nullptr) return 0;

    const int32_t newWidth = std::max<int32_t>(scaledWidth, 0);
    const int32_t newHeight = std::max<int32_t>(cell.height, 0);
    const uint32_t newRowBytes = scaledFontRowBytes(newWidth);
    const uint32_t size = newRowBytes * static_cast<uint32_t>(newHeight);
    uint8_t* pixels = nullptr;
    if (size != 0) {
        // The trailing parentheses zero the buffer, which the loop below relies on because it only
        // sets bits.
        pixels = new (std::nothrow) uint8_t[size]();
        if (pixels == nullptr) return 0;
    }
    // Rows the source block really holds; a short block scales what it has.
    const uint32_t rowBytes = scaledFontRowBytes(width);
    const int32_t rows = rowBytes == 0 ? 0 : std::min<int32_t>(height, static_cast<int32_t>(source->size() / rowBytes));
    // Source column x covers the new columns from edge[x] up to edge[x + 1];
    // source rows map to disjoint runs of new rows the same way, so each
    // source row is scaled once and copied down its run.
    std::vector<int32_t> edge(static_cast<size_t>(std::max<int32_t>(width, 0)) + 1);
    // Width 3 at 2.5 gives edges 0, 2, 5, 7, so the source columns become 2, 3 and 2 wide. At 0.5
    // some neighbouring edges are equal and that source column vanishes.
    for (size_t x = 0; x < edge.size(); ++x)
        edge[x] = std::clamp<int32_t>(scaledFontTruncate(static_cast<int32_t>(x), m_xScale), 0, newWidth);
    const uint8_t* in = source->data();
    for (int32_t y = 0; y < rows; ++y) {
        const int32_t top = std::clamp<int32_t>(scaledFontTruncate(y, m_yScale), 0, newHeight);
        const int32_t bottom = std::clamp<int32_t>(scaledFontTruncate(y + 1, m_yScale), 0, newHeight);
        if (top >= bottom) continue;
        uint8_t* first = pixels + static_cast<size_t>(top) * newRowBytes;
        const uint8_t* row = in + static_cast<size_t>(y) * rowBytes;
        for (int32_t x = 0; x < width; ++x) {
            // The leftmost pixel is the high bit: x = 10 tests 0x20 in byte 1.
            if ((row[x / 8] & (0x80 >> (x % 8))) == 0) continue;
            for (int32_t column = edge[x]; column < edge[x + 1]; ++column)
                first[column / 8] |= static_cast<uint8_t>(0x80 >> (column % 8));
        }
        for (int32_t copy = top + 1; copy < bottom; ++copy)
            std::memcpy(pixels + static_cast<size_t>(copy) * newRowBytes, first, newRowBytes);
    }
    // A glyph scaled to nothing still gets a block, with null pixels and an answer of 0, so the
    // caller must look at image itself and not only at the size.
    image = new GByteBlock(pixels, size, 1);
    return size;
}
