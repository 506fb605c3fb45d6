// The engine's own drawing on engine-managed bitmaps: block transfers with
// the raster operations, stretching with halftoning, copies with colour
// translation and run-length sources, text, and path fill and stroke, for
// 1/4/8/16/24/32 bits per pixel, through any clip. Pixel centres lie on
// whole device coordinates; paths and outlines are rasterised by cairo
// without antialiasing, and every pixel is then combined by the raster
// operation on pixel values.
#include "platform/gdi/EngineObjects.h"
#include "platform/gdi/Halftone.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kv::gdi {

// Draws on bitmaps in memory, pixel by pixel: each entry point checks its surfaces, cuts the area
// to the surface and the clip, and combines brush, source and destination values. Block transfers
// and fills go through a ternary raster operation; a stretch writes its sampled or halftoned
// pixels directly. Paths and glyphs first become a mask of one byte per pixel over a box, which is
// then painted through the same clip and brush code. The pixel accessors check no bounds, so the
// callers must clip or test coordinates first. A successful drawing call ends by marking the
// surface as changed and logging one line, which also feeds the band capture.
ULONG getPixel(const SURFOBJ* surface, LONG x, LONG y)
{
    // The stride is signed, so a bottom-up bitmap, whose rows run to lower addresses, works with
    // the same sum; widening y first keeps the product from overflowing a LONG.
    const uint8_t* row = static_cast<const uint8_t*>(surface->pvScan0) + ptrdiff_t(y) * surface->lDelta;
    switch (surface->iBitmapFormat) {
    case BMF_1BPP:
        // The leftmost pixel sits in the top bit: x = 10 reads byte 1 and shifts it right by 5.
        return row[x >> 3] >> (7 - (x & 7)) & 1;
    case BMF_4BPP:
        // An even x is the high half of its byte, an odd x the low half.
        return x & 1 ? row[x >> 1] & 0xF : row[x >> 1] >> 4;
    case BMF_8BPP:
        return row[x];
    case BMF_16BPP:
        return ULONG(row[2 * x]) | ULONG(row[2 * x + 1]) << 8;
    case BMF_24BPP:
        return ULONG(row[3 * x]) | ULONG(row[3 * x + 1]) << 8 | ULONG(row[3 * x + 2]) << 16;
    case BMF_32BPP:
        // The fourth byte is left out, so whatever a caller keeps there never reaches a raster
        // operation or a palette lookup.
        return (ULONG(row[4 * x]) | ULONG(row[4 * x + 1]) << 8 | ULONG(row[4 * x + 2]) << 16) & 0xFFFFFF;
    default:
        return 0;
    }
}

// The counterpart of getPixel with the same layout and the same lack of bounds checks. Below 8
// bits per pixel it reads the byte, changes one pixel's bits and writes it back, so neighbours in
// that byte survive. Bits of the value above the pixel's depth are dropped.
void setPixel(SURFOBJ* surface, LONG x, LONG y, ULONG value)
{
    uint8_t* row = static_cast<uint8_t*>(surface->pvScan0) + ptrdiff_t(y) * surface->lDelta;
    switch (surface->iBitmapFormat) {
    case BMF_1BPP: {
        uint8_t bit = uint8_t(0x80 >> (x & 7));
        row[x >> 3] = uint8_t(value & 1 ? row[x >> 3] | bit : row[x >> 3] & ~bit);
        break;
    }
    case BMF_4BPP:
        row[x >> 1] = uint8_t(x & 1 ? (row[x >> 1] & 0xF0) | (value & 0xF) : (row[x >> 1] & 0x0F) | (value & 0xF) << 4);
        break;
    case BMF_8BPP:
        row[x] = uint8_t(value);
        break;
    case BMF_16BPP:
        row[2 * x] = uint8_t(value);
        row[2 * x + 1] = uint8_t(value >> 8);
        break;
    case BMF_24BPP:
        row[3 * x] = uint8_t(value);
        row[3 * x + 1] = uint8_t(value >> 8);
        row[3 * x + 2] = uint8_t(value >> 16);
        break;
    case BMF_32BPP:
        row[4 * x] = uint8_t(value);
        row[4 * x + 1] = uint8_t(value >> 8);
        row[4 * x + 2] = uint8_t(value >> 16);
        // The unused byte is cleared on each write, so the old content of a pixel cannot linger
        // there.
        row[4 * x + 3] = 0;
        break;
    default:
        break;
    }
}

namespace {

// Puts the edges in ascending order without moving them: left 10 and right 4 become 4 and 10,
// which covers columns 4 to 9. Callers that need to know about a mirrored rectangle must look at
// it before this.
RECTL normalised(RECTL r)
{
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

// The widest stroke drawn and the largest miter limit, in pixels: a pen a
// million pixels wide covers any page round its path, and a wider one drawn
// at this width keeps the box's margin within a LONG and the stroke within
// the rasteriser's range.
constexpr double kMaxStrokeWidth = 1 << 20;

// Pixels are reached by address here, so a surface without a scan pointer is refused, as is a
// format without a drawable depth. A null pointer gives false, which lets callers pass optional
// sources and masks straight in.
bool drawable(const SURFOBJ* surface)
{
    return surface && surface->pvScan0 && bitsPerPixel(surface->iBitmapFormat) &&
        (surface->iType == STYPE_BITMAP || surface->iType == STYPE_DEVBITMAP);
}

// applyRop3 inverts whole 32-bit words, so its result has stray high bits that this mask removes.
// At 32 bits per pixel the mask keeps only the three colour bytes, and testing for 32 first also
// avoids a shift by the full width of the type.
ULONG pixelMask(const SURFOBJ* surface)
{
    ULONG bits = bitsPerPixel(surface->iBitmapFormat);
    return bits >= 32 ? 0xFFFFFF : (1u << bits) - 1;
}

// A raster operation on three pixel values, bit by bit: bit k of the code is
// the result for pattern bit k>>2, source bit (k>>1)&1, destination bit k&1.
ULONG applyRop3(BYTE rop, ULONG p, ULONG s, ULONG d)
{
    ULONG result = 0;
    for (int k = 0; k < 8; ++k) {
        if (!(rop >> k & 1)) continue;
        // Each set bit of the code adds the one combination of inputs it stands for. For 0x5A the
        // bits 1, 3, 4 and 6 are set; the source cancels out and the pattern XOR the destination
        // remains.
        ULONG term = (k & 4 ? p : ~p) & (k & 2 ? s : ~s) & (k & 1 ? d : ~d);
        result |= term;
    }
    return result;
}

// The raster operation of a foreground mix (R2_BLACK 1 to R2_WHITE 16).
BYTE ropOfMix(ULONG mix)
{
    // In each of these codes the result is the same for source 0 and source 1, which is why
    // fillRect and applyMask can pass 0 as the source.
    static constexpr BYTE kRops[16] = {
        0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
    // Only the low byte selects the operation. Mix 13 takes entry 12, 0xF0, which is the plain
    // brush; 0 and values above 16 fall back to the same code.
    ULONG m = mix & 0xFF;
    return m >= 1 && m <= 16 ? kRops[m - 1] : 0xF0;
}

// The high half of the code holds the results for pattern 1 and the low half those for pattern 0;
// when the halves are equal the pattern has no influence. 0xCC gives false, 0xF0 gives true.
bool usesPattern(BYTE rop) { return ((rop >> 4) ^ rop) & 0x0F; }
// Compares the results for source 1 with those for source 0, which lie two bits apart. 0xF0 gives
// false, so such an operation needs no source surface.
bool usesSource(BYTE rop) { return ((rop >> 2) ^ rop) & 0x33; }

// Reads pixels of a source surface as pixel values of the target.
class SourceReader {
public:
    // Settles once how a raw pixel is to be translated, so that read stays cheap in the pixel
    // loops. The source and the translation are kept as plain pointers and must outlive the
    // reader; of the target only the format and palette are kept.
    SourceReader(const SURFOBJ* source, XLATEOBJ* xlate, const SURFOBJ* target)
        : m_source(source), m_xlate(xlate), m_targetFormat(target->iBitmapFormat)
    {
        m_sourcePalette = surfacePalette(source);
        m_targetPalette = surfacePalette(target);
        bool table = xlate && xlate->flXlate & XO_TABLE && xlate->pulXlate;
        // True when both are indexed or both are direct, with 16 bits excluded on either side
        // because its channels are packed differently from those of 24 and 32 bits.
        bool sameKind = (bitsPerPixel(source->iBitmapFormat) > 8) == (bitsPerPixel(target->iBitmapFormat) > 8) &&
            source->iBitmapFormat != BMF_16BPP && target->iBitmapFormat != BMF_16BPP;
        // Without a translation an indexed source's indices are copied as
        // they are onto an indexed target: nothing is to be translated.
        const bool indexedPair = bitsPerPixel(source->iBitmapFormat) <= 8 && bitsPerPixel(target->iBitmapFormat) <= 8;
        // Direct means that the raw value, passed through the translation object if there is one,
        // is already a target pixel. That holds for a table, for a non-trivial translation of the
        // engine's own, for 24 and 32 bits among themselves without a real translation, and for
        // indexed pairs with no translation object.
        m_direct = table || (xlate && !(xlate->flXlate & XO_TRIVIAL) && engineObject<Xlate>(xlate)) ||
            (sameKind && (!xlate || xlate->flXlate & XO_TRIVIAL) && bitsPerPixel(source->iBitmapFormat) > 8) ||
            (!xlate && indexedPair);
        // An indexed source without a table of the caller's is translated once, index by index.
        ULONG bits = bitsPerPixel(source->iBitmapFormat);
        // This costs at most 256 palette matches in place of one for every pixel drawn. For a
        // direct source the vector stays empty.
        if (!m_direct && bits && bits <= 8)
            for (ULONG i = 0; i < (1u << bits); ++i)
                m_indexed.push_back(
                    pixelOf(m_targetPalette, m_targetFormat, colourOf(m_sourcePalette, source->iBitmapFormat, i)));
    }
    // In 64 bits, so that a point worked out from extreme rectangles is
    // tested whole.
    bool contains(int64_t x, int64_t y) const
    {
        // Callers must ask this before read or colour, which hand the coordinates to getPixel
        // unchecked.
        return x >= 0 && y >= 0 && x < m_source->sizlBitmap.cx && y < m_source->sizlBitmap.cy;
    }
    ULONG colour(LONG x, LONG y) const
    {
        ULONG raw = getPixel(m_source, x, y);
        // A table's answers are pixel values of the target, so they are turned back into colours
        // through the target's palette and not the source's.
        if (m_xlate && m_xlate->flXlate & XO_TABLE && m_xlate->pulXlate)
            return colourOf(m_targetPalette, m_targetFormat, XLATEOBJ_iXlate(m_xlate, raw));
        return colourOf(m_sourcePalette, m_source->iBitmapFormat, raw);
    }
    ULONG read(LONG x, LONG y) const
    {
        ULONG raw = getPixel(m_source, x, y);
        if (m_direct) return m_xlate ? XLATEOBJ_iXlate(m_xlate, raw) : raw;
        // An indexed source finds its raw value here; a direct one, with an empty table, falls
        // through to the conversion by colour.
        if (raw < m_indexed.size()) return m_indexed[raw];
        return pixelOf(m_targetPalette, m_targetFormat, colourOf(m_sourcePalette, m_source->iBitmapFormat, raw));
    }

private:
    const SURFOBJ* m_source;
    XLATEOBJ* m_xlate;
    ULONG m_targetFormat;
    Palette m_sourcePalette, m_targetPalette;
    bool m_direct = false;
    std::vector<ULONG> m_indexed;
};

bool hatched(ULONG style, LONG x, LONG y)
{
    // Masking with 7 also wraps negative offsets correctly, -1 becoming 7, so the 8 x 8 hatch cell
    // runs on without a seam left of and above the brush origin.
    x &= 7;
    y &= 7;
    switch (style) {
    case HS_HORIZONTAL:
        return y == 0;
    case HS_VERTICAL:
        return x == 0;
    case HS_FDIAGONAL:
        return x == y;
    case HS_BDIAGONAL:
        return x == 7 - y;
    case HS_CROSS:
        return x == 0 || y == 0;
    case HS_DIAGCROSS:
        return x == y || x == 7 - y;
    default:
        // A style outside the six covers the whole cell, so the brush paints like a solid one.
        return true;
    }
}

// The pattern of a brush as pixel values of the target; a hatch leaves the
// pixels between its lines alone.
class BrushReader {
public:
    // Sorts a brush into solid, hatch or pattern once, before the pixel loops. Without a brush the
    // pixel value is 0, and without an origin the pattern starts at (0, 0).
    BrushReader(BRUSHOBJ* brush, const POINTL* origin, const SURFOBJ* target)
    {
        if (origin) m_origin = *origin;
        if (!brush) return;
        m_solid = brush->iSolidColor;
        Brush* own = engineObject<Brush>(brush);
        // A real solid colour needs nothing further, and a brush record the engine did not make
        // has no hatch or pattern to look up. In the second case the value may stay 0xFFFFFFFF,
        // which the caller's pixel mask cuts to all bits set.
        if (brush->iSolidColor != 0xFFFFFFFFu || !own) return;
        if (own->hatch < HS_DDI_MAX) {
            m_hatch = own->hatch;
            m_solid = own->hatchColour;
        } else if (own->pattern && drawable(own->pattern)) {
            // The reader points into the brush's pattern surface, which the brush does not own, so
            // that surface must stay alive while this object is in use.
            m_pattern.emplace(own->pattern, own->patternXlate, target);
            m_size = own->pattern->sizlBitmap;
        }
    }
    bool covers(LONG x, LONG y) const
    {
        // Callers must skip a pixel for which this is false and must not paint it with the value
        // of read, which for a hatch returns the line colour everywhere.
        return m_hatch >= HS_DDI_MAX || hatched(m_hatch, x - m_origin.x, y - m_origin.y);
    }
    ULONG read(LONG x, LONG y) const
    {
        if (!m_pattern) return m_solid;
        // The second addition and remainder make the result non-negative left of the origin: with
        // a width of 8, offset -3 gives -3, then 5, so tiles repeat evenly in both directions.
        LONG px = ((x - m_origin.x) % m_size.cx + m_size.cx) % m_size.cx;
        LONG py = ((y - m_origin.y) % m_size.cy + m_size.cy) % m_size.cy;
        return m_pattern->read(px, py);
    }

private:
    ULONG m_solid = 0;
    ULONG m_hatch = HS_DDI_MAX;
    POINTL m_origin {};
    // Engaged only for a pattern brush; read uses that to tell a pattern from a single pixel
    // value.
    std::optional<SourceReader> m_pattern;
    SIZEL m_size {};
};

std::string describe(const RECTL& r)
{
    char text[64];
    std::snprintf(text, sizeof text, "(%d,%d)-(%d,%d)", r.left, r.top, r.right, r.bottom);
    return text;
}

// For a complex clip just the bounds are logged, not the region's rectangles. A missing clip and a
// trivial one read the same.
std::string describeClip(const CLIPOBJ* clip)
{
    if (!clip || clip->iDComplexity == DC_TRIVIAL) return "clip=none";
    return std::string(clip->iDComplexity == DC_COMPLEX ? "clip=complex" : "clip=rect") + describe(clip->rclBounds);
}

RECTL surfaceBounds(const SURFOBJ* surface) { return {0, 0, surface->sizlBitmap.cx, surface->sizlBitmap.cy}; }

void finish(SURFOBJ* target, const std::string& line)
{
    // A new unique value tells holders of a copy of the old bits that it is out of date. A surface
    // record of the driver's own has no engine part, so it is only logged.
    if (auto* surface = engineObject<Surface>(target)) surface->changed();
    recordDrawing(line, target);
}

// Pixels covered by a mask over a box (non-zero bytes), through the clip,
// combined with the brush by the raster operation.
void applyMask(SURFOBJ* target, const RECTL& box, const std::vector<uint8_t>& mask, CLIPOBJ* clip,
    const BrushReader& brush, BYTE rop)
{
    LONG width = box.right - box.left;
    ULONG bits = pixelMask(target);
    // The box may reach past the surface, as a glyph's can; the intersection keeps the pixel
    // accessors in bounds while the mask is still indexed from the uncut box.
    for (const auto& piece : clipRectangles(clip, intersect(box, surfaceBounds(target))))
        for (LONG y = piece.top; y < piece.bottom; ++y)
            for (LONG x = piece.left; x < piece.right; ++x) {
                // The mask must have been built for exactly this box. With the box at (10, 5) and
                // 4 wide, pixel (12, 6) reads entry 1 * 4 + 2 = 6.
                if (!mask[size_t(y - box.top) * size_t(width) + size_t(x - box.left)] || !brush.covers(x, y)) continue;
                ULONG d = getPixel(target, x, y);
                setPixel(target, x, y, applyRop3(rop, brush.read(x, y), 0, d) & bits);
            }
}

void fillRect(SURFOBJ* target, RECTL rect, CLIPOBJ* clip, const BrushReader& brush, BYTE rop)
{
    // Opaque rectangles and the extra ones of a text call arrive as the caller gave them, possibly
    // with edges reversed, and intersect needs them in order.
    rect = normalised(rect);
    ULONG bits = pixelMask(target);
    // The pieces must not overlap: an operation that reads the destination, such as 0x5A, would
    // undo itself on a pixel visited twice.
    for (const auto& piece : clipRectangles(clip, intersect(rect, surfaceBounds(target))))
        for (LONG y = piece.top; y < piece.bottom; ++y)
            for (LONG x = piece.left; x < piece.right; ++x) {
                if (!brush.covers(x, y)) continue;
                setPixel(target, x, y, applyRop3(rop, brush.read(x, y), 0, getPixel(target, x, y)) & bits);
            }
}

// The defaults describe a solid line one pixel wide, which is what a cosmetic line without a style
// uses. Lengths are in device pixels, and an empty dash list means an unbroken line.
struct StrokeStyle {
    double width = 1;
    cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
    cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
    double miterLimit = 10;
    std::vector<double> dashes;
};

// Rasterises a path over a box into a mask of one byte per pixel.
std::vector<uint8_t> rasterise(PATHOBJ* ppo, const RECTL& box, const StrokeStyle* stroke, FLONG fillOptions)
{
    LONG width = box.right - box.left, height = box.bottom - box.top;
    // The box must not have negative sides, since they would turn into huge sizes here;
    // visiblePart guarantees that. A path the engine did not register gives a mask of zeros.
    std::vector<uint8_t> mask(size_t(width) * size_t(height), 0);
    Path* path = engineObject<Path>(ppo);
    if (!path || width <= 0 || height <= 0) return mask;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_t* cr = cairo_create(image);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Cairo's pixel centres lie at halves while device centres here lie on whole numbers. With the
    // box at 10, a point at x = 10 lands on 0.5, the centre of the first column.
    cairo_translate(cr, 0.5 - box.left, 0.5 - box.top);
    for (const auto& record : path->records) {
        size_t i = 0;
        // Path points are fixed-point numbers with four fractional bits, so 24 stands for 1.5.
        auto at = [&](size_t k) { return std::pair(record.points[k].x / 16.0, record.points[k].y / 16.0); };
        // The first point of a new figure is only a start, so lines or curves begin with the
        // second one. A record without this flag carries on from the point where the previous
        // record ended.
        if (record.flags & PD_BEGINSUBPATH) {
            auto [x, y] = at(0);
            cairo_move_to(cr, x, y);
            i = 1;
        }
        if (record.flags & PD_BEZIERS) {
            // Each curve takes three points: two controls and an end. Points left over that make
            // no full group are not drawn.
            for (; i + 2 < record.points.size(); i += 3) {
                auto [x1, y1] = at(i);
                auto [x2, y2] = at(i + 1);
                auto [x3, y3] = at(i + 2);
                cairo_curve_to(cr, x1, y1, x2, y2, x3, y3);
            }
        } else {
            for (; i < record.points.size(); ++i) {
                auto [x, y] = at(i);
                cairo_line_to(cr, x, y);
            }
        }
        if (record.flags & PD_CLOSEFIGURE) cairo_close_path(cr);
    }
    if (stroke) {
        cairo_set_line_width(cr, stroke->width);
        cairo_set_line_cap(cr, stroke->cap);
        cairo_set_line_join(cr, stroke->join);
        cairo_set_miter_limit(cr, stroke->miterLimit);
        if (!stroke->dashes.empty())
            cairo_set_dash(cr, stroke->dashes.data(), static_cast<int>(stroke->dashes.size()), 0);
        cairo_stroke(cr);
    } else {
        // Winding applies only when it is asked for and alternate is not; any other combination,
        // also none, is filled even-odd.
        cairo_set_fill_rule(cr,
            fillOptions & FP_WINDINGMODE && !(fillOptions & FP_ALTERNATEMODE) ? CAIRO_FILL_RULE_WINDING
                                                                              : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
    }
    // Cairo must finish pending drawing before the image's memory is read directly.
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    int stride = cairo_image_surface_get_stride(image);
    // Cairo may pad its rows, so the stride can be larger than the width and the pixels are copied
    // row by row. The copy has to come before the image is destroyed, because that frees the data.
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x)
            mask[size_t(y) * size_t(width) + size_t(x)] = data[ptrdiff_t(y) * stride + x] >= 128;
    cairo_destroy(cr);
    cairo_surface_destroy(image);
    return mask;
}

// The surface part of a box worked out in 64 bits: empty (never negative)
// when the box is wholly off the surface.
RECTL visiblePart(int64_t left, int64_t top, int64_t right, int64_t bottom, const SURFOBJ* target)
{
    const RECTL bounds = surfaceBounds(target);
    // Clamping both ends into the surface collapses a box that misses it: on a surface 100 wide,
    // 150 to 200 becomes 100 to 100, an empty box whose mask takes no memory.
    const auto clamp = [](int64_t v, LONG low, LONG high) { return LONG(std::clamp<int64_t>(v, low, high)); };
    RECTL box {clamp(left, bounds.left, bounds.right), clamp(top, bounds.top, bounds.bottom),
        clamp(right, bounds.left, bounds.right), clamp(bottom, bounds.top, bounds.bottom)};
    box.right = std::max(box.right, box.left);
    box.bottom = std::max(box.bottom, box.top);
    return box;
}

RECTL pathBox(PATHOBJ* ppo, const SURFOBJ* target, LONG margin)
{
    RECTFX bounds;
    PATHOBJ_vGetBounds(ppo, &bounds);
    // The shift rounds down, also below zero, so the far edges get 2 more: one for the lost
    // fraction and one because the edge is exclusive. A right bound of 169 (10.5625) gives 10 + 2,
    // so column 11 is still inside before any margin.
    return visiblePart(int64_t(bounds.xLeft >> 4) - margin, int64_t(bounds.yTop >> 4) - margin,
        int64_t(bounds.xRight >> 4) + margin + 2, int64_t(bounds.yBottom >> 4) + margin + 2, target);
}

// A run-length source expanded into a top-down bitmap of its own format's
// depth: 8 bits for BMF_8RLE, 4 for BMF_4RLE. Rows are stored bottom-up in
// the data unless the source is marked top-down.
std::unique_ptr<Surface> expandRle(const SURFOBJ* source)
{
    bool four = source->iBitmapFormat == BMF_4RLE;
    auto surface = std::make_unique<Surface>();
    surface->sizlBitmap = source->sizlBitmap;
    surface->iBitmapFormat = four ? BMF_4BPP : BMF_8BPP;
    surface->iType = STYPE_BITMAP;
    surface->fjBitmap = BMF_TOPDOWN;
    // The device is carried over so that surfacePalette can still find the device's default
    // palette for the expanded copy.
    surface->hdev = source->hdev;
    // Rows are padded to 32 bits: 10 pixels of 4 bits are 40 bits, which take 8 bytes.
    LONG rowBytes = (source->sizlBitmap.cx * (four ? 4 : 8) + 31) / 32 * 4;
    surface->cjBits = ULONG(rowBytes) * ULONG(source->sizlBitmap.cy);
    // The bits start at zero, so pixels that the data jumps over or never reaches hold index 0.
    surface->storage.reset(new uint8_t[surface->cjBits]());
    surface->pvBits = surface->pvScan0 = surface->storage.get();
    surface->lDelta = rowBytes;
    const auto* data = static_cast<const uint8_t*>(source->pvBits);
    size_t size = source->cjBits, i = 0;
    LONG x = 0, line = 0;
    bool topDown = source->fjBitmap & BMF_TOPDOWN;
    auto put = [&](ULONG value) {
        // The position counts lines in data order, and the first line is the bottom row unless the
        // source is top-down. Pixels outside the bitmap are dropped but still advance x, so an
        // overlong run does not wrap into the next row.
        LONG y = topDown ? line : source->sizlBitmap.cy - 1 - line;
        if (x < source->sizlBitmap.cx && y >= 0 && y < source->sizlBitmap.cy) setPixel(surface.get(), x, y, value);
        ++x;
    };
    while (i + 1 < size) {
        uint8_t count = data[i], value = data[i + 1];
        i += 2;
        if (count) {
            // In the 4-bit form a run alternates between the two halves of its byte: count 5 with
            // 0x12 gives 1, 2, 1, 2, 1.
            for (int k = 0; k < count; ++k)
                put(four ? (k & 1 ? value & 0xF : value >> 4) : value);
        } else if (value == 0) {
            x = 0;
            ++line;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            // A jump: the next two bytes move the position right and on by that many lines. Data
            // that ends before both bytes stops the expansion, and what was decoded so far is
            // kept.
            if (i + 1 >= size) break;
            x += data[i];
            line += data[i + 1];
            i += 2;
        } else {
            // Literal pixels follow. Five pixels of 4 bits need 3 bytes, and a run that the data
            // cuts short is left out entirely rather than read past the end.
            size_t bytes = four ? (value + 1) / 2 : value;
            if (i + bytes > size) break;
            for (int k = 0; k < value; ++k)
                put(four ? (k & 1 ? data[i + k / 2] & 0xF : data[i + k / 2] >> 4) : data[i + k]);
            // Literal runs are padded to an even length, so 3 bytes advance the position by 4.
            i += (bytes + 1) & ~size_t(1);
        }
    }
    return surface;
}

bool isRle(const SURFOBJ* s) { return s && (s->iBitmapFormat == BMF_4RLE || s->iBitmapFormat == BMF_8RLE); }

bool bitBlt(const char* name, SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
    RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4)
{
    if (!drawable(psoTrg) || !prclTrg) return false;
    // Declared outside the block because psoSrc, and later the source reader, point into the
    // expanded bitmap until the call ends.
    std::unique_ptr<Surface> expanded;
    if (isRle(psoSrc)) {
        expanded = expandRle(psoSrc);
        psoSrc = expanded.get();
    }
    // The low byte applies where the mask is 1 and the next byte where it is 0. With 0xCCAA the
    // source is copied under the set mask bits, and the destination stays as it is elsewhere.
    BYTE foreground = BYTE(rop4), background = BYTE(rop4 >> 8);
    // A source is required as soon as either operation reads it, with or without a mask.
    // Operations that ignore it may come with a null source.
    if ((usesSource(foreground) || usesSource(background)) && !drawable(psoSrc)) return false;
    RECTL target = normalised(*prclTrg);
    POINTL sourceOrigin = pptlSrc ? *pptlSrc : POINTL {};
    POINTL maskOrigin = pptlMask ? *pptlMask : POINTL {};
    std::optional<SourceReader> source;
    if (drawable(psoSrc)) source.emplace(psoSrc, pxlo, psoTrg);
    BrushReader brush(pbo, pptlBrush, psoTrg);
    // A mask that is not 1 bit deep is ignored, and the foreground operation then applies to the
    // whole target.
    bool masked = drawable(psoMask) && psoMask->iBitmapFormat == BMF_1BPP;
    ULONG bits = pixelMask(psoTrg);
    for (const auto& piece : clipRectangles(pco, intersect(target, surfaceBounds(psoTrg))))
        for (LONG y = piece.top; y < piece.bottom; ++y)
            for (LONG x = piece.left; x < piece.right; ++x) {
                BYTE rop = foreground;
                // Offsets in 64 bits: the target may start anywhere in the LONG range.
                const int64_t dx = int64_t(x) - target.left, dy = int64_t(y) - target.top;
                if (masked) {
                    const int64_t mx = maskOrigin.x + dx, my = maskOrigin.y + dy;
                    bool inside = mx >= 0 && my >= 0 && mx < psoMask->sizlBitmap.cx && my < psoMask->sizlBitmap.cy;
                    // Pixels beyond the edges of the mask count as 0 and take the background
                    // operation.
                    rop = inside && getPixel(psoMask, LONG(mx), LONG(my)) ? foreground : background;
                }
                ULONG s = 0;
                // Tested per pixel, because the mask may choose an operation that needs no source
                // next to one that does.
                if (usesSource(rop)) {
                    const int64_t sx = sourceOrigin.x + dx, sy = sourceOrigin.y + dy;
                    // A target pixel whose source position lies outside the source keeps its old
                    // value.
                    if (!source->contains(sx, sy)) continue;
                    s = source->read(LONG(sx), LONG(sy));
                }
                ULONG p = 0;
                if (usesPattern(rop)) {
                    // Between hatch lines the pixel is left alone completely, even when the
                    // operation would also have used the source.
                    if (!brush.covers(x, y)) continue;
                    p = brush.read(x, y);
                }
                setPixel(psoTrg, x, y, applyRop3(rop, p, s, getPixel(psoTrg, x, y)) & bits);
            }
    char line[96];
    std::snprintf(line, sizeof line, "%s rop4=0x%04X trg=%s src=%s ", name, rop4 & 0xFFFF, describe(target).c_str(),
        psoSrc ? (pxlo ? "xlate" : "plain") : "none");
    finish(psoTrg, line + describeClip(pco));
    return true;
}

using Channels = std::array<long, 3>;

Channels channelsOf(ULONG colour) { return {long(colour >> 16 & 0xFF), long(colour >> 8 & 0xFF), long(colour & 0xFF)}; }

// a * b / c rounded toward zero, for a and b not negative and c positive;
// in 64 bits where the product fits, as it does but for huge rectangles.
int64_t scaledDown(int64_t a, int64_t b, int64_t c)
{
    constexpr int64_t kSmall = int64_t(1) << 31;
    // Factors below 2^31 give a product below 2^62, which fits; the slower 128-bit path is for
    // larger ones.
    if (a < kSmall && b < kSmall) return a * b / c;
    return int64_t(__int128(a) * b / c);
}

// The average colour of the source pixels a destination pixel covers, from
// at most 8 x 8 of them spread evenly over the block; nullopt when none lies
// in the source. `first` and `count` give the block in source offsets; an
// axis along which the pixel covers at most one source pixel takes the
// pixel's own sample `centre`, as a stretch without halftoning does.
std::optional<ULONG> blockAverage(const SourceReader& source, const RECTL& src, bool flipX, bool flipY, int64_t sw,
    int64_t sh, const int64_t (&centre)[2], int64_t firstX, int64_t countX, int64_t firstY, int64_t countY)
{
    // Eight samples per axis cap the cost at 64 reads for each target pixel, however strong the
    // reduction.
    const int64_t stepsX = std::clamp<int64_t>(countX, 1, 8), stepsY = std::clamp<int64_t>(countY, 1, 8);
    long sum[3] = {};
    long samples = 0;
    for (int64_t b = 0; b < stepsY; ++b)
        for (int64_t a = 0; a < stepsX; ++a) {
            // Takes the middle of each of the equal parts of the block: 16 source pixels in 8
            // steps are sampled at 1, 3, 5 and on to 15, and 3 pixels in 3 steps at 0, 1 and 2.
            int64_t ox = countX > 1 ? firstX + (2 * a + 1) * countX / (2 * stepsX) : centre[0];
            int64_t oy = countY > 1 ? firstY + (2 * b + 1) * countY / (2 * stepsY) : centre[1];
            // The block and the centre arrive as unflipped offsets and are mirrored here, so a
            // caller must not pass a centre that is already flipped.
            if (flipX) ox = sw - 1 - ox;
            if (flipY) oy = sh - 1 - oy;
            const int64_t sx = ox + src.left, sy = oy + src.top;
            // Samples outside the source are left out of the divisor too, so they do not darken
            // the average at its edges.
            if (!source.contains(sx, sy)) continue;
            const Channels c = channelsOf(source.colour(LONG(sx), LONG(sy)));
            for (size_t i = 0; i < 3; ++i)
                sum[i] += c[i];
            ++samples;
        }
    if (samples == 0) return std::nullopt;
    // Adding half the divisor rounds to the nearest value: a sum of 5 over 2 samples gives 3.
    return ULONG((sum[0] + samples / 2) / samples) << 16 | ULONG((sum[1] + samples / 2) / samples) << 8 |
        ULONG((sum[2] + samples / 2) / samples);
}

}  // namespace

}  // namespace kv::gdi

using namespace kv::gdi;

BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
    POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ULONG rop4)
{
    return bitBlt("EngBitBlt", psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}

BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc)
{
    // 0xCCCC copies the source under both the foreground and the background operation, so neither
    // mask nor brush is needed.
    return bitBlt(
        "EngCopyBits", psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr, nullptr, 0xCCCC);
}

BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT*,
    POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode)
{
    if (!drawable(psoDest) || !prclDest || !prclSrc) return FALSE;
    std::unique_ptr<Surface> expanded;
    if (isRle(psoSrc)) {
        expanded = expandRle(psoSrc);
        psoSrc = expanded.get();
    }
    if (!drawable(psoSrc)) return FALSE;
    // Reversed edges on both rectangles cancel out; the picture is mirrored only when exactly one
    // of them is reversed. This must be read before both are put in order.
    bool flipX = (prclDest->right < prclDest->left) != (prclSrc->right < prclSrc->left);
    bool flipY = (prclDest->bottom < prclDest->top) != (prclSrc->bottom < prclSrc->top);
    RECTL dest = normalised(*prclDest), src = normalised(*prclSrc);
    // Sizes and offsets in 64 bits (and their products in 128): either
    // rectangle may span the whole LONG range.
    const int64_t dw = int64_t(dest.right) - dest.left, dh = int64_t(dest.bottom) - dest.top;
    const int64_t sw = int64_t(src.right) - src.left, sh = int64_t(src.bottom) - src.top;
    // Empty rectangles are refused here, which also keeps the divisions in the sampling away from
    // zero.
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return FALSE;
    SourceReader source(psoSrc, pxlo, psoDest);
    Palette palette = surfacePalette(psoDest);
    // A halftone onto one bit thresholds the sampled grey; onto deeper
    // targets it averages the source block each pixel covers, dithered
    // between palette entries on 4 and 8 bits.
    const bool halftone = iMode == HALFTONE;
    const bool twoLevel = bitsPerPixel(psoDest->iBitmapFormat) == 1;
    // The shared pointer is held to the end of the call so that the plain pointer taken from it
    // stays valid through the loops. It stays null when no averaging is done.
    const std::shared_ptr<Halftone> lent =
        halftone && !twoLevel ? Halftone::forPalette(palette, psoDest->iBitmapFormat) : nullptr;
    Halftone* halftoner = lent.get();
    POINTL ht = pptlHTOrg ? *pptlHTOrg : POINTL {};
    POINTL maskOrigin = pptlMask ? *pptlMask : POINTL {};
    bool masked = drawable(psoMask) && psoMask->iBitmapFormat == BMF_1BPP;
    // Where a target column or row samples the source: the sample's offset
    // before and after a flip, and the block of source offsets it covers.
    struct Sampling {
        int64_t centre, offset, first, count;
    };
    const auto sampling = [](int64_t k, int64_t sourceSize, int64_t targetSize, bool flip) {
        // Samples at the middle of the target pixel. From 10 source pixels to 4, column 1 has
        // centre 3 * 10 / 8 = 3 and a block of 3 pixels from offset 2. The next block starts where
        // this one ends, so neighbours share no source pixel; flipped, the centre 3 becomes 6.
        const int64_t centre = scaledDown(2 * k + 1, sourceSize, 2 * targetSize);
        const int64_t first = scaledDown(k, sourceSize, targetSize);
        return Sampling {
            centre, flip ? sourceSize - 1 - centre : centre, first, scaledDown(k + 1, sourceSize, targetSize) - first};
    };
    std::vector<Sampling> columns;
    for (const auto& piece : clipRectangles(pco, intersect(dest, surfaceBounds(psoDest)))) {
        columns.clear();
        // Column positions are the same for every row of a piece, so their divisions are done once
        // here and reused.
        for (LONG x = piece.left; x < piece.right; ++x)
            columns.push_back(sampling(int64_t(x) - dest.left, sw, dw, flipX));
        for (LONG y = piece.top; y < piece.bottom; ++y) {
            const Sampling row = sampling(int64_t(y) - dest.top, sh, dh, flipY);
            for (LONG x = piece.left; x < piece.right; ++x) {
                const Sampling& column = columns[size_t(x - piece.left)];
                const int64_t ox = column.offset, oy = row.offset;
                const int64_t sx = ox + src.left, sy = oy + src.top;
                if (!source.contains(sx, sy)) continue;
                if (masked) {
                    // The mask is looked up at the source offset, after any flip, so it is
                    // stretched together with the source. Pixels outside it are not drawn, whereas
                    // bitBlt gives them the background operation.
                    const int64_t mx = maskOrigin.x + ox, my = maskOrigin.y + oy;
                    if (mx < 0 || my < 0 || mx >= psoMask->sizlBitmap.cx || my >= psoMask->sizlBitmap.cy ||
                        !getPixel(psoMask, LONG(mx), LONG(my)))
                        continue;
                }
                if (halftone && !twoLevel) {
                    // These are the centres before the flip, since blockAverage mirrors them
                    // itself.
                    const int64_t centre[2] = {column.centre, row.centre};
                    const std::optional<ULONG> average = blockAverage(
                        source, src, flipX, flipY, sw, sh, centre, column.first, column.count, row.first, row.count);
                    // Subtracting the halftone origin anchors the dither pattern, so adjoining
                    // pieces drawn with the same origin line up.
                    if (average) setPixel(psoDest, x, y, halftoner->pixel(*average, x - ht.x, y - ht.y));
                } else if (halftone) {
                    ULONG c = source.colour(LONG(sx), LONG(sy));
                    // Weighs red, green and blue by 30, 59 and 11 percent: pure green gives 150
                    // and white 255. The pixel becomes white when that level reaches the threshold
                    // for its position, otherwise black.
                    int level = int((c >> 16 & 0xFF) * 30 + (c >> 8 & 0xFF) * 59 + (c & 0xFF) * 11) / 100;
                    ULONG colour = level >= ditherThreshold(x - ht.x, y - ht.y) ? 0xFFFFFF : 0;
                    setPixel(psoDest, x, y, pixelOf(palette, psoDest->iBitmapFormat, colour));
                } else {
                    setPixel(psoDest, x, y, source.read(LONG(sx), LONG(sy)));
                }
            }
        }
    }
    char line[128];
    std::snprintf(line, sizeof line, "EngStretchBlt mode=%u dest=%s src=%s ", iMode, describe(dest).c_str(),
        describe(src).c_str());
    finish(psoDest, line + describeClip(pco));
    return TRUE;
}

BOOL EngPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, ULONG mix)
{
    if (!drawable(pso)) return FALSE;
    BrushReader brush(pbo, pptlBrushOrg, pso);
    // The area is the whole surface, so the clip alone decides the shape that is painted.
    fillRect(pso, surfaceBounds(pso), pco, brush, ropOfMix(mix));
    char line[64];
    std::snprintf(line, sizeof line, "EngPaint mix=0x%04X ", mix & 0xFFFF);
    finish(pso, line + describeClip(pco));
    return TRUE;
}

BOOL EngFillPath(
    SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, ULONG mix, FLONG flOptions)
{
    // Only the engine's own paths carry the records that rasterise needs, so a foreign path record
    // is refused rather than drawn as nothing.
    if (!drawable(pso) || !engineObject<Path>(ppo)) return FALSE;
    RECTL box = pathBox(ppo, pso, 1);
    BrushReader brush(pbo, pptlBrushOrg, pso);
    // Mask and painting must be given the same box, as the mask holds no position of its own.
    applyMask(pso, box, rasterise(ppo, box, nullptr, flOptions), pco, brush, ropOfMix(mix));
    char line[96];
    std::snprintf(
        line, sizeof line, "EngFillPath mix=0x%04X options=%u box=%s ", mix & 0xFFFF, flOptions, describe(box).c_str());
    finish(pso, line + describeClip(pco));
    return TRUE;
}

// Turns the filled pixels into rectangles in one pass from top to bottom. Only the target's size
// matters, so its bits are not touched and it need not be drawable.
std::vector<RECTL> kv::gdi::fillRectangles(PATHOBJ* ppo, const SURFOBJ* target, FLONG flOptions)
{
    std::vector<RECTL> done;
    if (!target || !engineObject<Path>(ppo)) return done;
    const RECTL box = pathBox(ppo, target, 1);
    const LONG width = box.right - box.left;
    const std::vector<uint8_t> mask = rasterise(ppo, box, nullptr, flOptions);
    std::vector<RECTL> open;  // the rectangles the last row ended
    for (LONG y = box.top; y < box.bottom; ++y) {
        const uint8_t* row = mask.data() + size_t(y - box.top) * size_t(width);
        std::vector<RECTL> next;
        for (LONG x = 0; x < width;) {
            if (!row[x]) {
                ++x;
                continue;
            }
            LONG end = x;
            while (end < width && row[end])
                ++end;
            RECTL run {box.left + x, y, box.left + end, y + 1};
            // A run continues a rectangle only if both ends match exactly. Columns 3 to 6 on rows
            // 5 and 6 become one rectangle (3,5)-(7,7); a run one pixel wider starts a new one.
            auto above = std::find_if(
                open.begin(), open.end(), [&](const RECTL& r) { return r.left == run.left && r.right == run.right; });
            if (above != open.end()) {
                run.top = above->top;
                // Removed so that the rectangle, which lives on in the longer run, is not also
                // taken as finished below.
                open.erase(above);
            }
            next.push_back(run);
            x = end;
        }
        // What is still open found no matching run on this row and is complete.
        done.insert(done.end(), open.begin(), open.end());
        open = std::move(next);
    }
    // Rectangles that reach the last row of the box have no later row to finish them.
    done.insert(done.end(), open.begin(), open.end());
    // They were collected in the order in which they ended, so a tall one comes after shorter ones
    // that began below its top; the sort restores order by top and left.
    std::sort(done.begin(), done.end(),
        [](const RECTL& a, const RECTL& b) { return a.top != b.top ? a.top < b.top : a.left < b.left; });
    return done;
}

BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
    LINEATTRS* plineattrs, ULONG mix)
{
    if (!drawable(pso) || !engineObject<Path>(ppo)) return FALSE;
    StrokeStyle style;
    if (plineattrs && plineattrs->fl & LA_GEOMETRIC) {
        double scale = 1;
        // The square root of the determinant is the mean scale of the transform: factors 2 and 8
        // give 4. Without a transform of the engine's own the scale stays 1, and the stroke is
        // equally wide in all directions.
        if (Xform* x = engineObject<Xform>(pxo)) scale = std::sqrt(std::fabs(x->m11 * x->m22 - x->m12 * x->m21));
        // A line thinner than a pixel could fall between pixel centres and vanish without
        // antialiasing, so one pixel is the least width.
        style.width = std::clamp(double(plineattrs->elWidth.e) * scale, 1.0, kMaxStrokeWidth);
        style.cap = plineattrs->iEndCap == ENDCAP_ROUND ? CAIRO_LINE_CAP_ROUND
            : plineattrs->iEndCap == ENDCAP_SQUARE      ? CAIRO_LINE_CAP_SQUARE
                                                        : CAIRO_LINE_CAP_BUTT;
        style.join = plineattrs->iJoin == JOIN_ROUND ? CAIRO_LINE_JOIN_ROUND
            : plineattrs->iJoin == JOIN_BEVEL        ? CAIRO_LINE_JOIN_BEVEL
                                                     : CAIRO_LINE_JOIN_MITER;
        style.miterLimit = std::clamp(double(plineattrs->eMiterLimit), 1.0, kMaxStrokeWidth);
        // Cairo rejects a dash list whose lengths are all zero, so each entry is held at half a
        // pixel or more.
        for (ULONG i = 0; plineattrs->pstyle && i < plineattrs->cstyle; ++i)
            style.dashes.push_back(std::max(0.5, double(plineattrs->pstyle[i].e) * scale));
    } else if (plineattrs && plineattrs->pstyle) {
        // Cosmetic styles keep their lengths in the integer member of the union, where geometric
        // ones use the floating-point member. They are taken as pixels, unscaled and at least 1.
        for (ULONG i = 0; i < plineattrs->cstyle; ++i)
            style.dashes.push_back(std::max<LONG>(1, plineattrs->pstyle[i].l));
    }
    // The line reaches beyond the path on both sides, so the box grows by the whole width and two
    // pixels more.
    RECTL box = pathBox(ppo, pso, LONG(style.width) + 2);
    BrushReader brush(pbo, pptlBrushOrg, pso);
    applyMask(pso, box, rasterise(ppo, box, &style, 0), pco, brush, ropOfMix(mix));
    char line[96];
    std::snprintf(line, sizeof line, "EngStrokePath mix=0x%04X width=%g box=%s ", mix & 0xFFFF, style.width,
        describe(box).c_str());
    finish(pso, line + describeClip(pco));
    return TRUE;
}

BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
    LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, ULONG mixFill, FLONG flOptions)
{
    // The fill comes first so that the line lies over its edge. Each half logs its own drawing
    // call, and a fill already done stays on the surface if the stroke fails.
    if (!EngFillPath(pso, ppo, pco, pboFill, pptlBrushOrg, mixFill, flOptions)) return FALSE;
    return EngStrokePath(pso, ppo, pco, pxo, pboStroke, pptlBrushOrg, plineattrs, mixFill);
}

BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
    BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, ULONG mix)
{
    if (!drawable(pso) || !pstro) return FALSE;
    // The background goes down before the glyphs and is painted plainly with its brush, whatever
    // the mix says.
    if (prclOpaque) fillRect(pso, *prclOpaque, pco, BrushReader(pboOpaque, pptlOrg, pso), 0xF0);
    BrushReader fore(pboFore, pptlOrg, pso);
    BYTE rop = ropOfMix(mix);
    std::vector<GLYPHPOS> glyphs;
    if (pstro->pgp) {
        glyphs.assign(pstro->pgp, pstro->pgp + pstro->cGlyphs);
    } else {
        // Without a position array the string is enumerated from its start, in case part of it was
        // already read.
        STROBJ_vEnumStart(pstro);
        BOOL more;
        do {
            ULONG count = 0;
            GLYPHPOS* batch = nullptr;
            more = STROBJ_bEnum(pstro, &count, &batch);
            // The last batch arrives together with a FALSE return, so it is added before the loop
            // condition is tested.
            if (batch) glyphs.insert(glyphs.end(), batch, batch + count);
        } while (more);
    }
    RECTL bounds = surfaceBounds(pso);
    for (const auto& glyph : glyphs) {
        GLYPHBITS* bits = glyph.pgdf ? glyph.pgdf->pgb : nullptr;
        if (!bits) {
            GLYPHDATA* data = nullptr;
            HGLYPH hg = glyph.hg;
            // The glyph data lasts only until the next request to the font, so it is used up
            // within this iteration. A glyph the font cannot deliver is skipped and the rest of
            // the run is still drawn.
            if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&data)) != 1 || !data) continue;
            bits = data->gdf.pgb;
        }
        if (!bits) continue;
        // In 64 bits: a glyph placed near the end of the LONG range reaches past it.
        const int64_t left = int64_t(glyph.ptl.x) + bits->ptlOrigin.x, top = int64_t(glyph.ptl.y) + bits->ptlOrigin.y;
        const int64_t right = left + bits->sizlBitmap.cx, bottom = top + bits->sizlBitmap.cy;
        // Glyphs wholly off the surface are dropped before a mask is allocated, and the box below
        // can then be narrowed to LONG.
        if (right <= bounds.left || bottom <= bounds.top || left >= bounds.right || top >= bounds.bottom) continue;
        // Meeting the surface, the box lies within a LONG.
        const RECTL box {LONG(left), LONG(top), LONG(right), LONG(bottom)};
        std::vector<uint8_t> mask(size_t(bits->sizlBitmap.cx) * size_t(bits->sizlBitmap.cy));
        // Glyph rows are padded to whole bytes: 10 pixels take 2 bytes, with the leftmost pixel in
        // the top bit.
        size_t rowBytes = (size_t(bits->sizlBitmap.cx) + 7) / 8;
        for (LONG y = 0; y < bits->sizlBitmap.cy; ++y)
            for (LONG x = 0; x < bits->sizlBitmap.cx; ++x)
                mask[size_t(y) * size_t(bits->sizlBitmap.cx) + size_t(x)] =
                    bits->aj[size_t(y) * rowBytes + size_t(x) / 8] >> (7 - x % 8) & 1;
        // Each glyph is combined on its own, so where two overlap, an operation that reads the
        // destination works twice on the shared pixels.
        applyMask(pso, box, mask, pco, fore, rop);
    }
    // The list has no count and ends at a rectangle of four zeros, which the caller must supply.
    // These rectangles use the text's own brush and mix.
    for (RECTL* extra = prclExtra; extra && (extra->left || extra->top || extra->right || extra->bottom); ++extra)
        fillRect(pso, *extra, pco, fore, rop);
    char line[96];
    std::snprintf(line, sizeof line, "EngTextOut glyphs=%zu mix=0x%04X opaque=%s ", glyphs.size(), mix & 0xFFFF,
        prclOpaque ? describe(*prclOpaque).c_str() : "none");
    finish(pso, line + describeClip(pco));
    return TRUE;
}
