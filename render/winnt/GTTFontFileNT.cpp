/*
 * Serves TrueType tables, glyph data, outlines and line positions for a font ID. Table reads go to
 * the engine's mapping of the font file, found through the font object's consumer record at each
 * call; outlines and metrics come from the engine's glyph path, mapped back to font units and
 * written as polygon records. glyphData and platformGlyphMetrics try the inherited glyph cache
 * first. Blocks over the image borrow its memory, while the cache is given copies that do not
 * depend on the mapping.
 */
#include "render/winnt/GTTFontFileNT.h"

#include "engine/foundation/MClassRegistration.h"
#include "engine/raster/GByteBlock.h"
#include "platform/bytes/BigEndian.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"
#include "render/winnt/GFontConsumerRecord.h"
#include "render/winnt/GFontKeyTableNT.h"
#include "render/winnt/ttflplnt.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

KV_REGISTER_CLASS(GTTFontFileNT);

namespace {

constexpr uint32_t kHeadTag = 0x68656164;  // "head"
constexpr uint32_t kLocaTag = 0x6C6F6361;  // "loca"
constexpr uint32_t kGlyfTag = 0x676C7966;  // "glyf"

// What a table read needs of one font. Once mappedFontOf has answered true, offset is below size,
// so size - offset cannot wrap.
struct MappedFont {
    FONTOBJ* font = nullptr;
    const uint8_t* image = nullptr;
    uint32_t size = 0;
    uint32_t offset = 0;
};

// The font object and image behind a font ID; false without an image.
bool mappedFontOf(int32_t fontId, MappedFont& mapped)
{
    mapped.font = GFontKeyTableNT::fontOf(static_cast<uint32_t>(fontId));
    const GFontConsumerRecord* record = GFontConsumerRecord::of(mapped.font);
    if (record == nullptr || record->image == nullptr || record->fontOffset >= record->imageSize) return false;
    mapped.image = record->image;
    mapped.size = record->imageSize;
    mapped.offset = record->fontOffset;
    return true;
}

template <class T>
void appendValue(std::vector<uint8_t>& out, T value)
{
    const size_t at = out.size();
    out.resize(at + sizeof value);
    std::memcpy(out.data() + at, &value, sizeof value);
}

template <class T>
void storeValue(std::vector<uint8_t>& out, size_t at, T value)
{
    // Overwrites bytes in place: the value must lie wholly within what has been appended.
    std::memcpy(out.data() + at, &value, sizeof value);
}

// A 28.4 device point mapped back to font units (y up).
POINTL fontUnitsOf(XFORMOBJ* transform, POINTFIX point)
{
    POINTL in {point.x, point.y};
    POINTL out {0, 0};
    // Without a transform, or when the inverse fails, the point is used unchanged.
    if (transform == nullptr || !XFORMOBJ_bApplyXform(transform, XF_INV_LTOL, 1, &in, &out)) out = in;
    // Rounds 28.4 to whole units with halves going up: 24 (1.5) gives ((24 >> 3) + 1) >> 1 = 2,
    // and 23 gives 1. y is negated after rounding, since device y grows downwards.
    return {((out.x >> 3) + 1) >> 1, -(((out.y >> 3) + 1) >> 1)};
}

// A whole number as 16.16. The shift is made on the unsigned value, so -1 becomes the bits
// 0xFFFF0000 without shifting a negative number.
int32_t fixed16(LONG value) { return static_cast<int32_t>(static_cast<uint32_t>(value) << 16); }

// The glyph's path from the engine; null without one.
PATHOBJ* glyphPath(FONTOBJ* font, uint32_t glyph)
{
    HGLYPH handle = glyph;
    void* data = nullptr;
    if (font == nullptr || FONTOBJ_cGetGlyphs(font, FO_PATHOBJ, 1, &handle, &data) != 1 || data == nullptr)
        return nullptr;
    PATHOBJ* path = static_cast<GLYPHDATA*>(data)->gdf.ppo;
    if (path == nullptr) return nullptr;
    // Only a path without extent (a blank glyph) is refused: a glyph that
    // rests on the baseline has a bottom of 0 and still has an outline.
    RECTFX bounds {};
    PATHOBJ_vGetBounds(path, &bounds);
    return bounds.xRight != bounds.xLeft || bounds.yBottom != bounds.yTop ? path : nullptr;
}

}  // namespace

// Takes over the pool key and the key only; the index format that glyphData has learnt is not
// copied.
GTTFontFileNT::GTTFontFileNT(const GTTFontFileNT& other) : MPersistentClass(other.poolKey()) { setKey(other.key()); }

template <class Sink>
void GTTFontFileNT::saveFields(Sink& sink) const
{
    sink << uint32_t {1};
}

template <class Source>
void GTTFontFileNT::restoreFields(Source& source)
{
    uint32_t version = 0;
    source >> version;
}

int32_t GTTFontFileNT::fontData(int32_t fontId, uint32_t tag, uint32_t offset, uint8_t* buffer, uint32_t count)
{
    const uint8_t* pointer = nullptr;
    // No buffer and no count asks for a length. With a tag the answer is the table's length; with
    // tag 0 it is 0, because fontDataPointer refuses a zero count there.
    if (buffer == nullptr && count == 0) return fontDataPointer(fontId, tag, offset, pointer, 0);
    MappedFont mapped;
    if (!mappedFontOf(fontId, mapped)) return 0;
    uint32_t base = mapped.offset;
    // With tag 0 the readable range runs from this font's offset to the end of the image.
    uint32_t length = mapped.size - mapped.offset;
    if (tag != 0) {
        const int32_t found = TrueTypeImage::TTFindTable(mapped.image, mapped.size, mapped.offset, tag, base);
        // -1 tells a missing table from the 0 given for a missing image or an offset past the end.
        if (found < 0) return -1;
        length = static_cast<uint32_t>(found);
    }
    if (offset > length) return 0;
    // A read past the end is cut short: offset 96 and count 8 in a table of 100 bytes copy 4. A
    // count of 0 with a buffer copies all that remains, so the buffer must have room for it.
    const uint32_t n = count == 0 ? length - offset : std::min(count, length - offset);
    if (buffer != nullptr && n != 0) std::memcpy(buffer, mapped.image + base + offset, n);
    return static_cast<int32_t>(n);
}

int32_t GTTFontFileNT::fontDataPointer(
    int32_t fontId, uint32_t tag, uint32_t offset, const uint8_t*& pointer, uint32_t count)
{
    pointer = nullptr;
    MappedFont mapped;
    if (!mappedFontOf(fontId, mapped)) return 0;
    if (tag == 0) {
        // Each bound is tested by subtraction, the offset first, so that a large offset plus count
        // cannot wrap round and pass.
        if (count == 0 || offset > mapped.size - mapped.offset || count > mapped.size - mapped.offset - offset)
            return 0;
        pointer = mapped.image + mapped.offset + offset;
        return static_cast<int32_t>(count);
    }
    uint32_t base = 0;
    const int32_t found = TrueTypeImage::TTFindTable(mapped.image, mapped.size, mapped.offset, tag, base);
    if (found < 0) return -1;
    const auto length = static_cast<uint32_t>(found);
    if (offset > length) return 0;
    pointer = mapped.image + base + offset;
    // A count of 0, or one beyond what remains, answers the length of the whole table, not of the
    // rest: in 100 bytes from offset 40, a count of 60 gives 60 and 61 gives 100. Callers must
    // therefore check the range as well as the answer.
    return count != 0 && count <= length - offset ? static_cast<int32_t>(count) : static_cast<int32_t>(length);
}

uint32_t GTTFontFileNT::readWholeTable(int32_t fontId, uint32_t tag, GByteBlock*& block, uint32_t length)
{
    block = nullptr;
    const uint8_t* pointer = nullptr;
    if (length == 0 || tag == 0 || fontDataPointer(fontId, tag, 0, pointer, length) != static_cast<int32_t>(length) ||
        tableLength(fontId, tag) < length)
        return 0;
    // The block lies over the engine's mapping, with 0 where blocks over allocated memory are
    // given 1. It must not be written through or used after the mapping moves.
    block = new (std::nothrow) GByteBlock(const_cast<uint8_t*>(pointer), length, 0);
    return block != nullptr ? length : 0;
}

uint32_t GTTFontFileNT::readTableBytes(
    int32_t fontId, uint32_t tag, uint32_t offset, uint8_t* destination, uint32_t length)
{
    if (destination == nullptr || length == 0) return 0;
    // A short read counts as failure, though the bytes that were there have already been written
    // to the destination.
    return fontData(fontId, tag, offset, destination, length) == static_cast<int32_t>(length) ? length : 0;
}

uint32_t GTTFontFileNT::tableLength(int32_t fontId, uint32_t tag)
{
    // Folds a missing table (-1) and a missing image (0) into 0, which callers take as no data.
    const int32_t length = fontData(fontId, tag, 0, nullptr, 0);
    return length > 0 ? static_cast<uint32_t>(length) : 0;
}

int32_t GTTFontFileNT::emHeight(FONTOBJ* font)
{
    const IFIMETRICS* metrics = FONTOBJ_pifi(font);
    XFORMOBJ* transform = FONTOBJ_pxoGetXform(font);
    if (metrics == nullptr || transform == nullptr) return 0;
    FLOATOBJ_XFORM matrix {};
    (void)XFORMOBJ_iGetFloatObjXform(transform, &matrix);
    FLOATOBJ height = matrix.eM22;
    FLOATOBJ_MulLong(&height, metrics->fwdUnitsPerEm);
    // Adding a half before the conversion rounds to the nearest pixel: 0.0488 * 2048 is 99.94,
    // plus 0.5 is 100.44, giving 100.
    FLOATOBJ_AddFloat(&height, 0.5f);
    return FLOATOBJ_GetLong(&height);
}

int32_t GTTFontFileNT::scaleUp(int32_t a, int32_t b, int32_t c)
{
    const auto divisor = static_cast<int32_t>(static_cast<uint16_t>(c));
    if (divisor == 0) return 0;
    // a * b / c, with a positive product rounded up: 150 * 100 / 2048 is 7.3, and (15000 + 2047) /
    // 2048 gives 8. The factors are cut to signed 16 bits and the divisor to unsigned 16 bits.
    return (static_cast<int16_t>(a) * static_cast<int16_t>(b) + divisor - 1) / divisor;
}

int32_t GTTFontFileNT::scaledPosition(int32_t fontId, bool underline, int32_t& position, int32_t& thickness)
{
    position = thickness = 0;
    FONTOBJ* font = GFontKeyTableNT::fontOf(static_cast<uint32_t>(fontId));
    const IFIMETRICS* metrics = font != nullptr ? FONTOBJ_pifi(font) : nullptr;
    if (metrics == nullptr) return 0;
    // An em height of 0 makes both results 0, and the call still answers 1.
    const int32_t em = emHeight(font);
    const int32_t units = metrics->fwdUnitsPerEm;
    position = scaleUp(underline ? metrics->fwdUnderscorePosition : metrics->fwdStrikeoutPosition, em, units);
    thickness = scaleUp(underline ? metrics->fwdUnderscoreSize : metrics->fwdStrikeoutSize, em, units);
    return 1;
}

int32_t GTTFontFileNT::underlinePosition(int32_t fontId, int32_t, int32_t& position, int32_t& thickness)
{
    return scaledPosition(fontId, true, position, thickness);
}

int32_t GTTFontFileNT::strikeOutPosition(int32_t fontId, int32_t, int32_t& position, int32_t& thickness)
{
    return scaledPosition(fontId, false, position, thickness);
}

uint32_t GTTFontFileNT::glyphData(int32_t fontId, int32_t cacheFlag, uint16_t glyph, GByteBlock*& block)
{
    block = nullptr;
    if (cachedGlyphData(glyph, block) == 1) return block->size();
    MappedFont mapped;
    if (!mappedFontOf(fontId, mapped)) {
        // Without an image the caller gets an empty block, whereas the read failures further down
        // leave it null.
        block = new (std::nothrow) GByteBlock(nullptr, 0, 1);
        return 0;
    }
    // 255 means not read yet. The two bytes at offset 50 of the head table are the big-endian
    // index format, so the second holds the value; it is kept for later calls on this object.
    if (m_indexFormat == 255) {
        uint8_t format[2] {};
        if (fontData(fontId, kHeadTag, 50, format, 2) != 2) return 0;
        m_indexFormat = format[1];
    }
    uint8_t bytes[8] {};
    uint32_t start = 0, end = 0;
    if (m_indexFormat == 1) {
        // Reads this glyph's entry and the next one, whose offset is where this glyph ends.
        if (fontData(fontId, kLocaTag, glyph * 4u, bytes, 8) != 8) return 0;
        start = kv::platform::ReadBigEndian32(bytes);
        end = kv::platform::ReadBigEndian32(bytes + 4);
    } else {
        if (fontData(fontId, kLocaTag, glyph * 2u, bytes, 4) != 4) return 0;
        // The short format stores offsets halved: words 16 and 24 give 32 and 48, a glyph of 16
        // bytes.
        start = kv::platform::ReadBigEndian16(bytes) * 2u;
        end = kv::platform::ReadBigEndian16(bytes + 2) * 2u;
    }
    // Equal offsets mark a glyph without an outline, answered by an empty block rather than null.
    if (start == end) {
        block = new (std::nothrow) GByteBlock(nullptr, 0, 1);
        return 0;
    }
    if (end < start) return 0;
    const uint8_t* pointer = nullptr;
    const uint32_t length = end - start;
    // The first test alone can pass by chance, as fontDataPointer may answer the whole table's
    // length. For 100 bytes asked from offset 40 of a 100-byte table it gives 100; the second test
    // sees 60 and refuses. It also shows that start is within the table, so the subtraction cannot
    // wrap.
    if (fontDataPointer(fontId, kGlyfTag, start, pointer, length) != static_cast<int32_t>(length) ||
        tableLength(fontId, kGlyfTag) - start < length)
        return 0;
    block = new (std::nothrow) GByteBlock(const_cast<uint8_t*>(pointer), length, 0);
    if (block == nullptr) return 0;
    // The cache gets a copy of its own. If that cannot be allocated, caching is skipped and the
    // caller still has the block.
    if (cacheFlag != 0) {
        auto* copy = new (std::nothrow) uint8_t[length];
        if (copy != nullptr) {
            std::memcpy(copy, pointer, length);
            cacheGlyph(glyph, new GByteBlock(copy, length, 1), nullptr);
        }
    }
    return length;
}

// Appends one polygon per subpath to out, keeping what is there already. Positions are held as
// offsets, not pointers, because the vector may move as it grows.
bool GTTFontFileNT::outlinePolygons(FONTOBJ* font, PATHOBJ* path, std::vector<uint8_t>& out)
{
    XFORMOBJ* transform = FONTOBJ_pxoGetXform(font);
    // Remembers what was written last, so that lines running on into the next batch extend one
    // record instead of opening another.
    enum class Last {
        eNone,
        eHeader,
        eLines,
        eCurves
    } last = Last::eNone;
    size_t header = 0, lineRecord = 0;
    PATHDATA batch {};
    PATHOBJ_vEnumStart(path);
    BOOL more = TRUE;
    while (more) {
        more = PATHOBJ_bEnum(path, &batch);
        if (batch.count == 0 || batch.pptfx == nullptr) continue;
        const POINTFIX* points = batch.pptfx;
        ULONG count = batch.count;
        if ((batch.flags & PD_BEGINSUBPATH) != 0) {
            header = out.size();
            // The first point of a subpath goes into the header, so it is not counted among the
            // points of the records. The size at the header's start is 0 until the subpath ends.
            const POINTL start = fontUnitsOf(transform, points[0]);
            appendValue<uint32_t>(out, 0);
            appendValue<uint32_t>(out, 0);
            appendValue<int32_t>(out, fixed16(start.x));
            appendValue<int32_t>(out, fixed16(start.y));
            ++points;
            --count;
            last = Last::eHeader;
        }
        if ((batch.flags & PD_BEZIERS) != 0) {
            // Every three points make a record of their own; fewer than three left over are not
            // written.
            for (ULONG i = 0; i + 3 <= count; i += 3) {
                appendValue<uint16_t>(out, 0x82);
                appendValue<uint16_t>(out, 3);
                for (ULONG k = 0; k < 3; ++k) {
                    const POINTL p = fontUnitsOf(transform, points[i + k]);
                    appendValue<int32_t>(out, fixed16(p.x));
                    appendValue<int32_t>(out, fixed16(p.y));
                }
                last = Last::eCurves;
            }
        } else if (count != 0) {
            if (last != Last::eLines) {
                lineRecord = out.size();
                appendValue<uint16_t>(out, 1);
                appendValue<uint16_t>(out, 0);
                last = Last::eLines;
            }
            uint16_t recorded = 0;
            // The count is updated in place: a record of 2 points met by a batch of 3 becomes 5.
            // memcpy is used because the record may not be aligned, as when 10 bytes precede the
            // polygons.
            std::memcpy(&recorded, out.data() + lineRecord + 2, sizeof recorded);
            storeValue<uint16_t>(out, lineRecord + 2, static_cast<uint16_t>(recorded + count));
            for (ULONG i = 0; i < count; ++i) {
                const POINTL p = fontUnitsOf(transform, points[i]);
                appendValue<int32_t>(out, fixed16(p.x));
                appendValue<int32_t>(out, fixed16(p.y));
            }
        }
        // The size covers the header and its records: 16 bytes of header, 4 of record head and two
        // points of 8 make 36.
        if ((batch.flags & (PD_CLOSEFIGURE | PD_ENDSUBPATH)) != 0 && last != Last::eNone)
            storeValue<uint32_t>(out, header, static_cast<uint32_t>(out.size() - header));
    }
    return true;
}

int32_t GTTFontFileNT::platformGlyphOutline(int32_t fontId, uint32_t glyph, int16_t, int32_t, GFontInfo)
{
    FONTOBJ* font = GFontKeyTableNT::fontOf(static_cast<uint32_t>(fontId));
    PATHOBJ* path = glyphPath(font, glyph);
    if (path == nullptr) return 0;
    std::vector<uint8_t> polygons;
    if (!outlinePolygons(font, path, polygons)) return 0;
    // Only a size is answered. The 10 matches the five 16-bit values that platformGlyphMetrics
    // puts before the polygons.
    return static_cast<int32_t>(polygons.size() + 10 + 64);
}

int32_t GTTFontFileNT::platformGlyphMetrics(
    int32_t fontId, int32_t cacheFlag, uint32_t glyph, uint32_t, GByteBlock*& block, int32_t, int32_t, GFontInfo info)
{
    block = nullptr;
    if (cachedGlyphMetrics(static_cast<uint16_t>(glyph), block) == 1) return static_cast<int32_t>(block->size());
    FONTOBJ* font = GFontKeyTableNT::fontOf(static_cast<uint32_t>(fontId));
    PATHOBJ* path = glyphPath(font, glyph);
    if (path == nullptr) return 0;
    RECTFX bounds {};
    PATHOBJ_vGetBounds(path, &bounds);
    XFORMOBJ* transform = FONTOBJ_pxoGetXform(font);
    // The device's top has the smaller y, and after the sign change it is the larger one in font
    // units.
    const POINTL topLeft = fontUnitsOf(transform, {bounds.xLeft, bounds.yTop});
    const POINTL bottomRight = fontUnitsOf(transform, {bounds.xRight, bounds.yBottom});
    std::vector<uint8_t> outline;
    // The five leading values are em size, left, right, top and bottom, each 16 bits; the polygons
    // follow directly.
    appendValue<int16_t>(outline, info.emSize);
    appendValue<int16_t>(outline, static_cast<int16_t>(topLeft.x));
    appendValue<int16_t>(outline, static_cast<int16_t>(bottomRight.x));
    appendValue<int16_t>(outline, static_cast<int16_t>(topLeft.y));
    appendValue<int16_t>(outline, static_cast<int16_t>(bottomRight.y));
    if (!outlinePolygons(font, path, outline)) return 0;
    const auto size = static_cast<uint32_t>(outline.size());
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
    if (!bytes) return 0;
    std::memcpy(bytes.get(), outline.data(), size);
    if (cacheFlag != 0) {
        // The cache and the caller get separate copies, so each block can free its own bytes.
        auto* copy = new (std::nothrow) uint8_t[size];
        if (copy != nullptr) {
            std::memcpy(copy, outline.data(), size);
            cacheGlyph(static_cast<uint16_t>(glyph), nullptr, new GByteBlock(copy, size, 1));
        }
    }
    // The bytes stay with the unique_ptr until the block exists, so a failed allocation frees
    // them.
    block = new (std::nothrow) GByteBlock(bytes.get(), size, 1);
    if (block == nullptr) return 0;
    (void)bytes.release();
    return static_cast<int32_t>(size);
}

template class MPersistentClass<GTTFontFileNT, GTTFontSource, ClassIDNT::GTTFontFileNT>;
