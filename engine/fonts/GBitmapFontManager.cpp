/*
 * Keeps 1-bit glyph images with their cells under character codes, and thickens such images into a
 * simulated bold. For bold, emboldenGlyph turns the size into two offsets and the offsets into two
 * vectors that follow the text's angle; emboldenBitmap then makes room in a larger image and
 * smears the glyph along one vector after the other, with orShifted doing each bit move. The cache
 * is made by the first addGlyph or by a restore, so the lookups allow for its absence.
 */
#include "engine/fonts/GBitmapFontManager.h"

#include "engine/fonts/GBitmapGlyphCacheNode.h"
#include "engine/fonts/GGlyphCache.h"
#include "engine/raster/GByteBlock.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

bool isGlyphCache(const RWCollectable& object)
{
    const auto* persistent = dynamic_cast<const MPersistentObject*>(&object);
    return persistent != nullptr && persistent->isKindOf(ClassID::GGlyphCache);
}

// The store's node for a code as a bitmap glyph, asked of its class ID: the
// glyph lookups run once a character.
const GBitmapGlyphCacheNode* bitmapNodeOf(const GGlyphCacheNode* node)
{
    return node != nullptr && node->isKindOf(ClassID::GBitmapGlyphCacheNode)
        ? static_cast<const GBitmapGlyphCacheNode*>(node)
        : nullptr;
}

// k x d / n rounded half away from zero.
int32_t smearStep(int32_t k, int32_t d, int32_t n)
{
    return d >= 0 ? (2 * k * d + n) / (2 * n) : (2 * k * d - n) / (2 * n);
}

// Rows are padded to 32 bits: width 32 takes 4 bytes, width 33 takes 8.
uint32_t rowBytesOf(int32_t width) { return static_cast<uint32_t>((width + 31) / 32) * 4; }

}  // namespace

GBitmapFontManager::GBitmapFontManager() = default;

GBitmapFontManager::GBitmapFontManager(const GBitmapFontManager& other) : MPersistentClass(other) { }

GBitmapFontManager::~GBitmapFontManager() = default;

// The two buffers must not overlap: in a right shift, bytes already written would be read again as
// source and smear further along the row.
void GBitmapFontManager::orShifted(
    const uint8_t* source, uint8_t* destination, uint32_t rowBytes, uint32_t rows, int32_t dy, int32_t dx) const
{
    if (rows == 0 || rowBytes == 0) return;
    const uint32_t skip = static_cast<uint32_t>(std::abs(dy)) % rows;
    const uint32_t count = rows - skip;
    // Rows run from top to bottom, so moving up reads from a lower source row and moving down
    // writes to a lower destination row.
    const uint8_t* from = source + (dy > 0 ? static_cast<size_t>(skip) * rowBytes : 0);
    uint8_t* to = destination + (dy < 0 ? static_cast<size_t>(skip) * rowBytes : 0);
    // The shift splits into whole bytes and leftover bits: dx = 11 gives 1 byte and 3 bits, so
    // byte j takes s[j - 1] >> 3 and, from its left neighbour, s[j - 2] << 5. The highest bit of a
    // byte is its leftmost pixel.
    const uint32_t byteOffset = (static_cast<uint32_t>(std::abs(dx)) / 8) % rowBytes;
    const uint32_t bits = static_cast<uint32_t>(std::abs(dx)) % 8;
    for (uint32_t row = 0; row < count; ++row) {
        const uint8_t* s = from + static_cast<size_t>(row) * rowBytes;
        uint8_t* d = to + static_cast<size_t>(row) * rowBytes;
        for (uint32_t j = 0; j < rowBytes; ++j) {
            uint32_t value = 0;
            if (dx >= 0) {
                if (j >= byteOffset) {
                    value = s[j - byteOffset] >> bits;
                    if (bits != 0 && j >= byteOffset + 1) value |= s[j - byteOffset - 1] << (8 - bits);
                }
            } else if (j + byteOffset < rowBytes) {
                value = s[j + byteOffset] << bits;
                if (bits != 0 && j + byteOffset + 1 < rowBytes) value |= s[j + byteOffset + 1] >> (8 - bits);
            }
            d[j] |= static_cast<uint8_t>(value);
        }
    }
}

int32_t GBitmapFontManager::smear(uint8_t* source, uint8_t* destination, uint32_t rowBytes, uint32_t rows, int32_t dx,
    int32_t dy, int32_t thickened) const
{
    const size_t size = static_cast<size_t>(rowBytes) * rows;
    for (size_t i = 0; i < size; ++i)
        destination[i] |= source[i];
    // The longer component sets the number of steps, so successive copies lie at most one pixel
    // apart in each direction. For (3, 1) they fall at (1, 0), (2, 1) and (3, 1).
    const int32_t n = std::max(std::abs(dx), std::abs(dy));
    if (n == 0) return 0;
    for (int32_t k = 1; k <= n; ++k) {
        const int32_t ox = smearStep(k, dx, n);
        const int32_t oy = smearStep(k, dy, n);
        // Copies one pixel apart diagonally touch only at corners and can leave pinholes in thin
        // strokes, so the source itself is first widened by one pixel to the right. This changes
        // the caller's source buffer, and the returned flag keeps a second smear from widening it
        // again.
        if (std::abs(ox) == 1 && std::abs(oy) == 1 && thickened == 0) {
            orShifted(source, destination, rowBytes, rows, 0, 1);
            for (size_t i = 0; i < size; ++i)
                source[i] |= destination[i];
            thickened = 1;
        }
        orShifted(source, destination, rowBytes, rows, oy, ox);
    }
    return thickened;
}

int32_t GBitmapFontManager::emboldenBitmap(const uint8_t* image, int32_t width, int32_t rows, uint8_t* result,
    GGlyphCell& cell, uint8_t* work, Vector a, Vector b) const
{
    const int32_t newWidth = width + std::abs(a.x) + std::abs(b.x);
    const int32_t top = std::abs(a.y) + std::abs(b.y);
    const uint32_t newRows = static_cast<uint32_t>(rows + top);
    const uint32_t rowBytes = rowBytesOf(newWidth);
    const uint32_t sourceRowBytes = rowBytesOf(width);
    const size_t size = static_cast<size_t>(rowBytes) * newRows;
    std::memset(work, 0, size);
    // The glyph goes to the bottom left of the larger image, leaving the new rows empty above it
    // and the new columns empty on its right.
    for (int32_t row = 0; row < rows; ++row)
        std::memcpy(work + static_cast<size_t>(row + top) * rowBytes, image + static_cast<size_t>(row) * sourceRowBytes,
            sourceRowBytes);
    // m and f are the reach of the vectors to the left and downward, e their reach upward. With a
    // = (-2, 0) and b = (0, -2), m and f are 2 and e is 0: the glyph moves 2 right and 2 up to
    // make room, and the cell's x drops by 2 while its y stays.
    const int32_t m = (a.x < 0 ? -a.x : 0) + (b.x < 0 ? -b.x : 0);
    const int32_t f = (a.y < 0 ? -a.y : 0) + (b.y < 0 ? -b.y : 0);
    const int32_t e = (a.y >= 0 ? a.y : 0) + (b.y >= 0 ? b.y : 0);
    if (m != 0 || f != 0) {
        std::memset(result, 0, size);
        orShifted(work, result, rowBytes, newRows, f, m);
        std::memcpy(work, result, size);
    }
    if (m != 0 || e != 0) {
        cell.x = static_cast<int16_t>(cell.x - m);
        cell.y = static_cast<int16_t>(cell.y + e);
    }
    std::memset(result, 0, size);
    const int32_t thickened = smear(work, result, rowBytes, newRows, a.x, a.y, 0);
    // The second smear starts from the result of the first, so the glyph is swept over the whole
    // area spanned by a and b, not just along two lines.
    for (size_t i = 0; i < size; ++i)
        work[i] |= result[i];
    (void)smear(work, result, rowBytes, newRows, b.x, b.y, thickened);
    return 1;
}

void GBitmapFontManager::emboldenOffsets(int32_t sizeValue, int16_t& q, int16_t& r) const
{
    // The product is truncated: 100 gives 2.99 and so 2, while 20 gives 0.59, which becomes 0 and
    // is raised to 1 so that the glyph still thickens.
    auto offset = static_cast<int16_t>(static_cast<float>(sizeValue) * 0.029909f);
    if (offset == 0) offset = 1;
    q = offset;
    r = offset;
}

void GBitmapFontManager::emboldenVectors(
    const GAngle& angle, float xScale, float yScale, int16_t q, int16_t r, Vector& a, Vector& b) const
{
    // Right angles are matched exactly and take the offsets unscaled, which avoids rounding
    // through sine and cosine. Other angles apply the scales and truncate: at 45 degrees with
    // offsets of 4 and scales of 1, a is (2, 2) and b is (-2, 2).
    const float degrees = angle.degrees();
    if (degrees == 0.0f) {
        a = {q, 0};
        b = {0, r};
    } else if (degrees == 90.0f) {
        a = {0, q};
        b = {static_cast<int16_t>(-r), 0};
    } else if (degrees == 180.0f) {
        a = {static_cast<int16_t>(-q), 0};
        b = {0, static_cast<int16_t>(-r)};
    } else if (degrees == 270.0f) {
        a = {0, static_cast<int16_t>(-q)};
        b = {r, 0};
    } else {
        const long double s = angle.sin();
        const long double c = angle.cos();
        a = {static_cast<int16_t>(c * q * xScale), static_cast<int16_t>(s * q * xScale)};
        b = {static_cast<int16_t>(-s * r * yScale), static_cast<int16_t>(c * r * yScale)};
    }
}

int32_t GBitmapFontManager::emboldenGlyph(uint8_t* image, int32_t width, int32_t height, const GAngle& angle,
    float xScale, float yScale, int32_t sizeValue, GGlyphCell& cell, uint32_t& dataSize, GByteBlock*& result) const
{
    int16_t q = 0, r = 0;
    emboldenOffsets(sizeValue, q, r);
    Vector a, b;
    emboldenVectors(angle, xScale, yScale, q, r, a, b);
    const int32_t newWidth = width + std::abs(a.x) + std::abs(b.x);
    const int32_t newHeight = height + std::abs(a.y) + std::abs(b.y);
    const uint32_t rowBytes = rowBytesOf(newWidth);
    const size_t size = static_cast<size_t>(rowBytes) * static_cast<uint32_t>(std::max(newHeight, 0));
    // A negative dimension, an empty image or a failed allocation leaves the buffer null and leads
    // to the fallback below.
    std::unique_ptr<uint8_t[]> buffer(
        width >= 0 && height >= 0 && size != 0 ? new (std::nothrow) uint8_t[size] : nullptr);
    std::unique_ptr<uint8_t[]> work(buffer ? new (std::nothrow) uint8_t[size] : nullptr);
    // The work is done on a copy of the cell, so the caller's cell still describes the old image
    // if emboldening fails.
    GGlyphCell moved = cell;
    if (!buffer || !work || emboldenBitmap(image, width, height, buffer.get(), moved, work.get(), a, b) != 1) {
        result = new GByteBlock(image, dataSize, 1);
        return 0;
    }
    // The cell's width becomes the padded row length in pixels: a new width of 35 is recorded as
    // 64, matching rows of 8 bytes.
    moved.width = static_cast<int16_t>(((newWidth + 31) / 32) * 32);
    moved.height = static_cast<int16_t>(newHeight);
    cell = moved;
    dataSize = static_cast<uint32_t>(size);
    // The old image is freed only here, once its replacement is complete; on failure it passes to
    // the block instead, so the caller must not use or free its pointer in either case.
    delete[] image;
    result = new GByteBlock(buffer.release(), dataSize, 1);
    return 1;
}

uint32_t GBitmapFontManager::glyphCount() const { return m_cache ? m_cache->count() : 0; }

void GBitmapFontManager::addGlyph(uint16_t code, GByteBlock* image, const GGlyphCell& cell)
{
    if (!m_cache) m_cache = std::make_unique<GGlyphCache>();
    m_cache->insert(code, new GBitmapGlyphCacheNode(image, cell));
}

int32_t GBitmapFontManager::findGlyph(uint16_t code, GByteBlock*& image, GGlyphCell& cell) const
{
    if (!m_cache) return 0;
    const GBitmapGlyphCacheNode* node = bitmapNodeOf(m_cache->find(code));
    if (node == nullptr) return 0;
    image = node->data();
    // A stored glyph without image data still counts as found, and the caller gets an empty block,
    // never null.
    if (image == nullptr) image = new GByteBlock(nullptr, 0, 0);
    cell = node->cell();
    return 1;
}

int32_t GBitmapFontManager::glyphCell(uint16_t code, GGlyphCell& cell) const
{
    if (!m_cache) return 0;
    const GBitmapGlyphCacheNode* node = bitmapNodeOf(m_cache->find(code));
    if (node == nullptr) return 0;
    cell = node->cell();
    return 1;
}

int32_t GBitmapFontManager::preloadGlyph(int32_t fontId, uint16_t code, int32_t characterSet, const GAngle& orientation,
    int32_t sizeValue, float xScale, float yScale, int32_t embolden)
{
    GGlyphCell cell;
    GByteBlock* image = nullptr;
    (void)cacheGlyph(fontId, code, characterSet, 1, orientation, sizeValue, xScale, yScale, cell, image, embolden);
    delete image;
    return 1;
}

bool GBitmapFontManager::isEquivalent(const MPersistentObject* other) const
{
    if (other == nullptr || key() != other->key()) return false;
    const auto* that = dynamic_cast<const GBitmapFontManager*>(other);
    if (that == nullptr) return false;
    // Two stores without a cache match, but a store without one differs from a store that has one,
    // even if that cache is empty.
    if (m_cache.get() == that->m_cache.get()) return true;
    if (!m_cache || !that->m_cache) return false;
    return m_cache->isEquivalent(that->m_cache.get());
}

template <class Sink>
void GBitmapFontManager::saveFields(Sink& sink) const
{
    sink << version() << static_cast<const RWCollectable*>(m_cache.get());
}

template <class Source>
void GBitmapFontManager::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    // Must read in the order saveFields writes, version first and then the cache. The present
    // cache is replaced only when the stream is still good.
    std::unique_ptr<GGlyphCache> cache(static_cast<GGlyphCache*>(
        static_cast<MPersistentObject*>(tryRecursiveRestore(source, isGlyphCache, eRestoreUse_Owned))));
    if (!source.good()) return;
    m_cache = std::move(cache);
}

template class MPersistentClass<GBitmapFontManager, MPersistentObject, ClassID::GBitmapFontManager>;
