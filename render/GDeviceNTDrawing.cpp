// Paths, clips, brushes and pens of the DDI device.
#include "driverui/GNTDevMode.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/commands/GClipToPath.h"
#include "engine/commands/GPathGraphic.h"
#include "engine/commands/GPolyBezierGraphic.h"
#include "engine/commands/GPolyBezierToGraphic.h"
#include "engine/commands/GPolyLineGraphic.h"
#include "engine/commands/GPolyLineToGraphic.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/driver/MakeWatermarkPattern.h"
#include "engine/foundation/MHandle.h"
#include "engine/foundation/ReportError.h"
#include "engine/graphics/GBrush.h"
#include "engine/graphics/GCap.h"
#include "engine/graphics/GClipToPage.h"
#include "engine/graphics/GClipToRectangle.h"
#include "engine/graphics/GColorPaint.h"
#include "engine/graphics/GColorVector.h"
#include "engine/graphics/GDashedPen.h"
#include "engine/graphics/GFillMode.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/graphics/GJoint.h"
#include "engine/graphics/GMiterJoint.h"
#include "engine/graphics/GNoBrush.h"
#include "engine/graphics/GNoPen.h"
#include "engine/graphics/GPen.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/graphics/GRasterOperation.h"
#include "engine/raster/GBitmap.h"
#include "engine/raster/GHatchPattern.h"
#include "engine/raster/GPaletteTable.h"
#include "engine/raster/GRasterPaint.h"
#include "render/DeviceCoordinates.h"
#include "render/GDeviceNT.h"
#include "render/GRealizedBrushNT.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// In a BRUSHOBJ this iSolidColor value marks a brush without a solid colour; paintOf then builds
// the paint from the brush's realized record.
constexpr ULONG kPatternBrush = 0xFFFFFFFF;
// Complex clips of more rectangles than this clip to the clip's path.
constexpr ULONG kClipRectangleLimit = 100;
// Room for the count and 16 rectangles, as the engine enumerates them.
constexpr size_t kEnumRectangles = 16;
// The top of the int16_t range: dashesFor clamps geometric dashes to it before rounding, so the
// cast to int16_t cannot wrap.
constexpr int16_t kLongestDash = 32767;
// The mix of the override's raster operation.
constexpr uint16_t kOverrideMix = 13;
constexpr uint16_t kOverrideRopBase = 0xA000;

// An engine path the driver took and deletes.
struct EnginePathDeleter {
    // CLIPOBJ_ppoGetPath hands over a path that the driver must delete itself. Paths that arrive
    // through the drawing entries belong to the engine and must not go into this holder.
    void operator()(PATHOBJ* path) const { EngDeletePath(path); }
};
using EnginePath = std::unique_ptr<PATHOBJ, EnginePathDeleter>;

// 28.4 fixed point to device units: the arithmetic shift truncates toward
// minus infinity.
int16_t fromFix(FIX value) { return clampToShort(value >> 4); }

// Red sits in bits 16 to 23, green in 8 to 15 and blue in the low byte; the top byte is dropped.
// 0xFF8000 gives 255, 128, 0. overridePaint reads its colour in the opposite byte order.
GRGBColor* newColour(uint32_t value)
{
    return new GRGBColor(
        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value), 255);
}

// Points 0 to 3 form an axis-parallel rectangle in either winding.
bool isAxisRectangle(const POINTFIX* p)
{
    // First edge vertical, as in (0,0), (0,5), (9,5), (9,0); yFirst is the same with a horizontal
    // first edge. Raw 28.4 values are compared, so a corner off by one sixteenth of a unit already
    // fails.
    const bool xFirst = p[1].x == p[0].x && p[2].y == p[1].y && p[3].x == p[2].x && p[3].y == p[0].y;
    const bool yFirst = p[1].y == p[0].y && p[2].x == p[1].x && p[3].y == p[2].y && p[3].x == p[0].x;
    return xFirst || yFirst;
}

// A segment of the run's points that owns them; null when memory runs out.
template <class Figure>
GGraphic* newSegment(const PATHDATA& run)
{
    std::vector<GPoint> points(run.count);
    for (ULONG i = 0; i < run.count; ++i)
        points[i] = GPoint(fromFix(run.pptfx[i].x), fromFix(run.pptfx[i].y));
    GPointList list(points.data(), static_cast<uint32_t>(points.size()));
    auto figure = std::make_unique<Figure>(list, nullptr, 0);
    // The list was built over the local vector, which dies on return, so the figure must take its
    // own copy here.
    figure->ownData();
    // An empty run has nothing to own, hence the count test. With points present, an owned() of 0
    // means the copy was not made.
    if (figure->pointList().count() > 0 && figure->pointList().owned() == 0) return nullptr;
    return figure.release();
}

int16_t widthOf(const LINEATTRS& line)
{
    // Geometric widths are floats, cosmetic ones integers in the same union. The float is clamped
    // before lround, whose result is unspecified for values that do not fit a long; 2.6 becomes 3.
    const int16_t width = (line.fl & LA_GEOMETRIC) != 0
        ? clampToShort(static_cast<int64_t>(std::lround(std::clamp(line.elWidth.e, -40000.0f, 40000.0f))))
        : clampToShort(line.elWidth.l);
    // A width that is 0 or rounds to 0, such as 0.3, is drawn one unit wide.
    return width == 0 ? int16_t {1} : width;
}

}  // namespace

// --- The path entries.

BOOL GDeviceNT::strokePath(SURFOBJ*, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* brush,
    POINTL* brushOrigin, LINEATTRS* line, ULONG mix)
{
    return drawPath(path, clip, transform, brush, line, nullptr, brushOrigin, mix, 0);
}

BOOL GDeviceNT::fillPath(
    SURFOBJ*, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, ULONG mix, FLONG options)
{
    // Without a stroke brush and line attributes the bundle gets a GNoPen and neither join nor
    // cap.
    return drawPath(path, clip, nullptr, nullptr, nullptr, brush, brushOrigin, mix, options);
}

BOOL GDeviceNT::strokeAndFillPath(SURFOBJ*, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* stroke,
    LINEATTRS* line, BRUSHOBJ* fill, POINTL* brushOrigin, ULONG mix, FLONG options)
{
    return drawPath(path, clip, transform, stroke, line, fill, brushOrigin, mix, options);
}

BOOL GDeviceNT::paint(SURFOBJ*, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, ULONG mix)
{
    if (checkCallState(eCall_Drawing) != 0 || m_drawingSuppressed != 0) return TRUE;
    // The clip region itself is the shape to fill, so its path goes to drawPath as the path and no
    // clip is passed along. The holder deletes it once drawPath is done.
    const EnginePath outline(clip != nullptr ? CLIPOBJ_ppoGetPath(clip) : nullptr);
    if (!outline) return TRUE;
    const BOOL result = drawPath(outline.get(), nullptr, nullptr, nullptr, nullptr, brush, brushOrigin, mix, 0);
    // drawPath reports failure as kDdiError; this entry reports it as FALSE, so the value has to
    // be translated.
    return result == kDdiError ? FALSE : TRUE;
}

BOOL GDeviceNT::drawPath(PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* stroke, LINEATTRS* line,
    BRUSHOBJ* fill, POINTL* brushOrigin, ULONG mix, FLONG options)
{
    // A suppressed drawing, switched on by postScriptIgnore, is answered as done without producing
    // anything.
    if (checkCallState(eCall_Drawing) != 0 || m_drawingSuppressed != 0 || path == nullptr) return TRUE;
    std::unique_ptr<GGraphicBundle> bundle;
    // Inside a path bracket the figure only adds geometry to the collected path, so no clip, brush
    // or pen is built for it.
    if (pathDepth() == 0) {
        bundle.reset(newDrawBundle(clip, fill, brushOrigin, stroke, brushOrigin, line, transform, mix));
        // The mode is set only when the caller named one: 0 for alternate, 1 for winding.
        // strokePath passes no options and leaves it unset.
        if (bundle && (options & (FP_ALTERNATEMODE | FP_WINDINGMODE)) != 0)
            bundle->setFillMode(new (std::nothrow) GFillMode((options & FP_ALTERNATEMODE) != 0 ? 0 : 1, 0));
    }
    // pathToGraphic takes the bundle over at once and frees it on its failing returns too, so it
    // must not be touched after this call.
    std::unique_ptr<GGraphic> graphic(pathToGraphic(path, options, bundle.release()));
    if (!graphic) return TRUE;
    if (pathDepth() > 0) {
        // The collected graphic stays in the current path after this call returns, so it must hold
        // its own data before it is inserted.
        graphic->ownData();
        if (GPathGraphic* collected = currentPath()) collected->insert(graphic.release());
        return TRUE;
    }
    return sendGraphic(graphic.release()) ? TRUE : kDdiError;
}

bool GDeviceNT::sendGraphic(GGraphic* graphic)
{
    uint16_t status = 0;
    // Memory failures are turned into a status here, so that they take the same route as a failed
    // command and no bad_alloc from sending reaches the entry's caller.
    try {
        status = sendDrawingCommand(graphic);
    } catch (const std::bad_alloc&) {
        // The command may be half written: the job cannot go on.
        status = kErrorOutOfMemory;
    }
    if (status != 0) {
        commandFailed(status);
        return false;
    }
    return true;
}

// --- Paths.

GGraphic* GDeviceNT::pathToGraphic(PATHOBJ* path, FLONG, GGraphicBundle* bundle)
{
    // Holding the bundle from the start frees it on every early return, unless a graphic has taken
    // it by then.
    std::unique_ptr<GGraphicBundle> state(bundle);
    // The outer path is the root that carries the state. The open one receives the current run's
    // points, and enclosing stacks the subpaths that were still open when another one began.
    std::unique_ptr<GPathGraphic> outer;
    std::unique_ptr<GPathGraphic> open;
    std::vector<std::unique_ptr<GPathGraphic>> enclosing;
    PATHOBJ_vEnumStart(path);
    for (;;) {
        PATHDATA run {};
        // The last run comes together with FALSE, so it is still handled in full and the loop only
        // ends at its bottom.
        const bool more = PATHOBJ_bEnum(path, &run) != FALSE;
        const bool bezier = (run.flags & PD_BEZIERS) != 0;
        // The shortcut needs the whole path in one run: no outer path yet and no more runs to
        // come. Points (16,16), (160,16), (160,80), (16,80) in 28.4 give the box 1, 1, 10, 5.
        if (!more && !outer && (path->fl & PO_ELLIPSE) == 0 && !bezier && run.count == 4 &&
            isAxisRectangle(run.pptfx)) {
            RECTFX bounds {};
            PATHOBJ_vGetBounds(path, &bounds);
            const GRect box =
                normalisedRect(bounds.xLeft >> 4, bounds.yTop >> 4, bounds.xRight >> 4, bounds.yBottom >> 4);
            const GRect corners =
                normalisedRect(run.pptfx[0].x >> 4, run.pptfx[0].y >> 4, run.pptfx[2].x >> 4, run.pptfx[2].y >> 4);
            // Points 0 and 2 are opposite corners in either winding. When the engine's bounds
            // differ from them in whole units, the run is kept as an ordinary path.
            if (box == corners) {
                auto rectangle = std::make_unique<GRectangleGraphic>(box, nullptr, 0);
                rectangle->setState(state.release());
                return rectangle.release();
            }
        }
        // Made on the first run and only once, because the state is released into it and can have
        // one owner.
        if (!outer) {
            outer = std::make_unique<GPathGraphic>(nullptr, 0);
            outer->setState(state.release());
        }
        const bool begins = (run.flags & PD_BEGINSUBPATH) != 0;
        // A run without the begin flag continues the open subpath; if none is open, one is started
        // for it anyway.
        if (begins || !open) {
            if (open) enclosing.push_back(std::move(open));
            open = std::make_unique<GPathGraphic>(nullptr, 0);
        }
        if (run.count > 0) {
            GGraphic* segment = nullptr;
            // A run that begins a subpath brings its own start point. A later run continues from
            // the last point, which is what the To forms are for.
            if (bezier)
                segment = begins ? newSegment<GPolyBezierGraphic>(run) : newSegment<GPolyBezierToGraphic>(run);
            else
                segment = begins ? newSegment<GPolyLineGraphic>(run) : newSegment<GPolyLineToGraphic>(run);
            // Giving up here drops the outer, open and enclosing paths along with the state; no
            // partial figure is returned.
            if (segment == nullptr) return nullptr;
            open->insert(segment);
        }
        if ((run.flags & PD_ENDSUBPATH) != 0) {
            if ((run.flags & PD_CLOSEFIGURE) != 0) open->setClosed();
            // A finished nested subpath goes into the one it interrupted, which becomes the open
            // one again.
            if (!enclosing.empty()) {
                std::unique_ptr<GPathGraphic> parent = std::move(enclosing.back());
                enclosing.pop_back();
                parent->insert(open.release());
                open = std::move(parent);
            } else if (more) {
                // On the last run the subpath stays open instead, and the insert after the loop
                // puts it into the outer path.
                outer->insert(open.release());
            }
        }
        if (!more) break;
    }
    // Subpaths that never ended are folded from the inside out: with A and B stacked and C open, C
    // goes into B, then B into A, and A is left open.
    while (!enclosing.empty()) {
        std::unique_ptr<GPathGraphic> parent = std::move(enclosing.back());
        enclosing.pop_back();
        parent->insert(open.release());
        open = std::move(parent);
    }
    if (open) outer->insert(open.release());
    return outer.release();
}

// --- Clips.

GClip* GDeviceNT::clipFor(CLIPOBJ* clip)
{
    // A clip path collected by the application takes precedence over the engine's clip. It is
    // copied because the bundle gets a clip of its own while the collected one stays in use for
    // later drawings.
    if (const GClipToPath* collected = currentClip()) return new (std::nothrow) GClipToPath(*collected);
    if (clip == nullptr || clip->iDComplexity == DC_TRIVIAL) return new (std::nothrow) GClipToPage(eAttr_Clip);
    if (clip->iDComplexity == DC_RECT) {
        const RECTL& r = clip->rclBounds;
        return new (std::nothrow) GClipToRectangle(normalisedRect(r.left, r.top, r.right, r.bottom), 0, 0, eAttr_Clip);
    }
    if (clip->iDComplexity != DC_COMPLEX) return nullptr;
    // A limit of 0 means no limit, so this kind of clip is enumerated as rectangles whatever their
    // number and does not turn into a path.
    if (isUnsupportedClip(clip) != 0) return clipToRectangles(clip, 0);
    if (clip->iMode == TC_RECTANGLES) return clipToRectangles(clip, kClipRectangleLimit);
    if (clip->iMode == TC_PATHOBJ) return clipToClipPath(clip);
    return nullptr;
}

GClip* GDeviceNT::clipToRectangles(CLIPOBJ* clip, ULONG limit)
{
    const ULONG count = CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_ANY, limit);
    // The engine answers 0xFFFFFFFF when the region has more rectangles than the limit. With limit
    // 0 that answer is not looked at.
    if (limit != 0 && count == 0xFFFFFFFF) return clipToClipPath(clip);
    std::vector<GRect> rectangles;
    rectangles.reserve(64);
    // The layout the engine fills: a count followed by the rectangles. 40 rectangles arrive as
    // batches of 16, 16 and 8.
    struct {
        ULONG c;
        RECTL arcl[kEnumRectangles];
    } batch {};
    BOOL more = TRUE;
    while (more) {
        // Reset before each call, so a call that writes nothing does not add the previous batch
        // again.
        batch.c = 0;
        more = CLIPOBJ_bEnum(clip, sizeof batch, reinterpret_cast<ULONG*>(&batch));
        for (ULONG i = 0; i < std::min<ULONG>(batch.c, kEnumRectangles); ++i) {
            const RECTL& r = batch.arcl[i];
            rectangles.push_back(normalisedRect(r.left, r.top, r.right, r.bottom));
        }
    }
    // A region without a rectangle lets nothing through: an empty one, not
    // no clip at all.
    if (rectangles.empty()) rectangles.emplace_back(0, 0, 0, 0);
    return new (std::nothrow) GClipToRectangle(rectangles, 0, 0, eAttr_Clip);
}

GClip* GDeviceNT::clipToClipPath(CLIPOBJ* clip)
{
    const EnginePath outline(CLIPOBJ_ppoGetPath(clip));
    if (!outline) return nullptr;
    // Called without a bundle, since a clip needs only the outline and no brush or pen.
    std::unique_ptr<GGraphic> path(pathToGraphic(outline.get(), 0, nullptr));
    if (!path) return nullptr;
    path->ownData();
    return new (std::nothrow) GClipToPath(path.release(), 0, 0, eAttr_Clip);
}

// --- The bundle.

GGraphicBundle* GDeviceNT::newDrawBundle(CLIPOBJ* clip, BRUSHOBJ* fill, POINTL* fillOrigin, BRUSHOBJ* stroke,
    POINTL* strokeOrigin, LINEATTRS* line, XFORMOBJ* transform, ULONG mix)
{
    // A part whose maker returns null is left unset. That differs from GNoBrush and GNoPen, which
    // are set and state that nothing is filled or stroked.
    std::unique_ptr<GGraphicBundle> bundle(new (std::nothrow) GGraphicBundle);
    if (!bundle) return nullptr;
    if (GClip* c = clipFor(clip)) bundle->setClip(c);
    if (GBrush* b = newBrush(fill, fillOrigin, mix)) bundle->setBrush(b);
    if (GPen* p = newPen(stroke, strokeOrigin, mix, line, transform)) bundle->setPen(p);
    if (GJoint* j = newJoint(line)) bundle->setJoin(j);
    if (GCap* c = newCap(line)) bundle->setCap(c);
    if (m_overrideOn != 0) {
        // While the colour override is on, the caller's mix is ignored and this one fixed
        // operation is used for all drawings.
        const uint16_t code = kOverrideRopBase | rop3ForMix(kOverrideMix);
        if (GRasterOperation* rop = newRasterOperationForCode(code)) bundle->setRasterOperation(rop);
    } else if (mix != 0xFFFF) {
        if (GRasterOperation* rop = newRasterOperation(mix)) bundle->setRasterOperation(rop);
    }
    return bundle.release();
}

// --- Brushes.

BOOL GDeviceNT::realizeBrush(BRUSHOBJ* brush, SURFOBJ* pattern, SURFOBJ*, XLATEOBJ* translation, ULONG hatch)
{
    // Packs a pattern or hatch into one flat record in memory the engine keeps with the brush.
    // paintOf reads it back later, when the pattern surface and translation are no longer at hand.
    if (checkCallState(eCall_RealizeBrush) != 0 || brush == nullptr) return FALSE;
    GRealizedBrushNT record;
    const uint32_t entries = translation != nullptr && translation->pulXlate != nullptr ? translation->cEntries : 0;
    // The record keeps the colour count in 16 bits.
    if (entries > 0xFFFF) return FALSE;
    record.colourCount = static_cast<uint16_t>(entries);
    const uint8_t* bits = nullptr;
    // Values below HS_DDI_MAX name a hatch style; from there on the brush is a bitmap pattern and
    // needs its surface.
    if (hatch >= HS_DDI_MAX) {
        if (pattern == nullptr) return FALSE;
        record.kind = GRealizedBrushNT::kPatternKind;
        switch (pattern->iBitmapFormat) {
        case BMF_1BPP:
            record.bitsPerPixel = 1;
            break;
        case BMF_4BPP:
            record.bitsPerPixel = 4;
            break;
        case BMF_8BPP:
            record.bitsPerPixel = 8;
            break;
        case BMF_16BPP:
            record.bitsPerPixel = 16;
            break;
        case BMF_24BPP:
            record.bitsPerPixel = 24;
            break;
        default:
            // An unlisted format is still recorded, but with 0 bits per pixel, for which paintOf
            // makes no paint.
            record.bitsPerPixel = 0;
            break;
        }
        record.width = static_cast<uint32_t>(std::max<LONG>(pattern->sizlBitmap.cx, 0));
        record.height = static_cast<uint32_t>(std::max<LONG>(pattern->sizlBitmap.cy, 0));
        record.bottomUp = (pattern->fjBitmap & BMF_TOPDOWN) != 0 ? 0 : 1;
        // Without bits the size must be 0 as well, so the record claims no bytes it does not hold.
        record.bitsSize = pattern->pvBits != nullptr ? pattern->cjBits : 0;
        bits = static_cast<const uint8_t*>(pattern->pvBits);
    } else {
        record.kind = static_cast<uint16_t>(hatch);
        record.bitsPerPixel = 1;
    }
    const uint32_t size = GRealizedBrushNT::recordSize(record.colourCount, record.bitsSize);
    if (size == 0) return FALSE;
    // The engine owns this memory and frees it with the brush, so nothing here releases it.
    auto* memory = static_cast<uint8_t*>(BRUSHOBJ_pvAllocRbrush(brush, size));
    if (memory == nullptr) return FALSE;
    record.write(memory, size, entries > 0 ? translation->pulXlate : nullptr, bits);
    return TRUE;
}

GPaint* GDeviceNT::paintForBrush(BRUSHOBJ* brush) { return paintOf(brush, false); }

GPaint* GDeviceNT::textPaintForBrush(BRUSHOBJ* brush) { return paintOf(brush, true); }

GPaint* GDeviceNT::paintOf(BRUSHOBJ* brush, bool forText)
{
    if (brush == nullptr) return nullptr;
    if (brush->iSolidColor != kPatternBrush) {
        uint32_t colour = brush->iSolidColor & 0xFFFFFF;
        // On the monochrome switch text is either white or black: 0x336699 becomes 0, while
        // 0xFFFFFF stays.
        if (forText && monochromeSwitch() != 0 && colour != 0xFFFFFF) colour = 0;
        if (!forText) return new (std::nothrow) GColorPaint(newColour(colour));
        // Text tends to repeat its colour, so the last solid text paint is kept and rebuilt only
        // when the colour changes. The member's handle keeps it alive after a brush lets go.
        if (!m_textPaint || m_textPaintColour != colour) {
            GPaint* made = new (std::nothrow) GColorPaint(newColour(colour));
            if (made == nullptr) return nullptr;
            m_textPaint = MHandle<GPaint>(made);
            m_textPaintColour = colour;
        }
        return m_textPaint.get();
    }
    // When the brush is not realized yet, this call makes the engine ask the driver to realize it,
    // which leads to realizeBrush.
    const void* memory = brush->pvRbrush != nullptr ? brush->pvRbrush : BRUSHOBJ_pvGetRbrush(brush);
    const std::optional<GRealizedBrushNT> record = GRealizedBrushNT::read(memory);
    if (!record) return nullptr;
    if (record->kind < HS_DDI_MAX) {
        // The engine's hatch styles 4 and 5 are the graphics engine's 5 and 4.
        static constexpr int32_t kHatchStyle[] = {0, 1, 2, 3, 5, 4};
        // Entry 0 of the translation is the foreground and entry 1 the background, with black and
        // white as the values to fall back on.
        const std::unique_ptr<GRGBColor> foreground(newColour(record->colour(0, 0x000000)));
        const std::unique_ptr<GRGBColor> background(newColour(record->colour(1, 0xFFFFFF)));
        const GHatchPattern pattern(kHatchStyle[record->kind], *foreground, *background);
        return new (std::nothrow) GRasterPaint(pattern, 1, 0);
    }
    if (record->kind != GRealizedBrushNT::kPatternKind || record->bitsPerPixel == 0) return nullptr;
    // Rows are aligned to 4 bytes; the bitmap never reads past the bytes
    // the record holds.
    const uint64_t stride = (uint64_t {record->width} * record->bitsPerPixel + 31) / 32 * 4;
    // Ten pixels of 24 bits are 240 bits, so a row takes 32 bytes. The 0x7FFF limits below rule
    // out sizes for which this product would wrap, and keep the bounds within int16_t.
    const uint64_t needed = stride * record->height;
    if (record->width == 0 || record->height == 0 || record->width > 0x7FFF || record->height > 0x7FFF ||
        needed > record->bitsSize)
        return nullptr;
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[needed]);
    if (!copy) return nullptr;
    // The record belongs to the engine's brush while the bitmap owns its bytes, hence the copy;
    // only the rows in use are taken.
    std::memcpy(copy.get(), record->bits, needed);
    GBitmapDescription d;
    d.dataSize = static_cast<uint32_t>(needed);
    d.rowAlignment = 4;
    d.bounds = GRect(0, 0, static_cast<int16_t>(record->width), static_cast<int16_t>(record->height));
    d.bitsPerPixel = static_cast<uint8_t>(record->bitsPerPixel);
    d.bottomUp = static_cast<int32_t>(record->bottomUp);
    std::unique_ptr<GPaletteTable> palette;
    if (record->colourCount > 0) {
        // The vector borrows its colours; the table copies them.
        std::vector<std::unique_ptr<GRGBColor>> owned;
        owned.reserve(record->colourCount);
        GColorVector colours;
        for (uint16_t i = 0; i < record->colourCount; ++i) {
            owned.emplace_back(newColour(record->colour(i, 0)));
            colours.append(owned.back().get());
        }
        palette = std::make_unique<GPaletteTable>(colours);
    }
    const std::unique_ptr<GBitmap> bitmap(newOwnedBitmap(d, std::move(copy), std::move(palette)));
    return new (std::nothrow) GRasterPaint(*bitmap, 0, 0);
}

// Origin and mix do not affect the brush; newDrawBundle puts the mix into the raster operation.
GBrush* GDeviceNT::newBrush(BRUSHOBJ* brush, POINTL*, ULONG) { return brushFor(brush, false); }

GBrush* GDeviceNT::newTextBrush(BRUSHOBJ* brush) { return brushFor(brush, true); }

GBrush* GDeviceNT::brushFor(BRUSHOBJ* brush, bool forText)
{
    if (brush == nullptr) return new (std::nothrow) GNoBrush(0);
    // The override replaces the paint of fills and text alike. Pens do not pass through here and
    // keep their own colour.
    GPaint* paint = m_overrideOn != 0 ? overridePaint() : paintOf(brush, forText);
    if (paint == nullptr) return nullptr;
    // The local handle holds the paint while the brush is made and drops it afterwards, which also
    // disposes of a new paint when the brush cannot be allocated.
    const MHandle<GPaint> held(paint);
    return new (std::nothrow) GBrush(paint, 0);
}

GPaint* GDeviceNT::overridePaint() const
{
    // Red is in the low byte here, the reverse of newColour: 0x0000FF is pure red.
    const GRGBColor colour(static_cast<uint8_t>(m_overrideColour), static_cast<uint8_t>(m_overrideColour >> 8),
        static_cast<uint8_t>(m_overrideColour >> 16), 255);
    return new (std::nothrow) GRasterPaint(MakeWatermarkPattern(colour), 0, 1);
}

// --- Pens, joins and caps.

GPen* GDeviceNT::newPen(BRUSHOBJ* brush, POINTL*, ULONG, LINEATTRS* line, XFORMOBJ*)
{
    GPaint* paint = brush != nullptr ? paintForBrush(brush) : nullptr;
    // Unlike brushFor, a brush that yields no paint also ends in a GNoPen, so nothing is stroked.
    if (paint == nullptr) return new (std::nothrow) GNoPen(0);
    const MHandle<GPaint> held(paint);
    const bool styled = line != nullptr && line->pstyle != nullptr && line->cstyle > 0;
    const bool alternate = line != nullptr && (line->fl & LA_ALTERNATE) != 0;
    if (line == nullptr || (!styled && !alternate)) {
        const int16_t width = line != nullptr ? widthOf(*line) : int16_t {1};
        return new (std::nothrow) GPen(width, paint, 0);
    }
    std::vector<int16_t> dashes;
    const GNTDevMode* devmode = devModeObject();
    const int16_t unit = devmode != nullptr ? styleUnit(devmode->xResolution(), devmode->yResolution()) : int16_t {1};
    const int16_t offset = dashesFor(*line, unit, dashes);
    // Cosmetic dashed lines stay one unit wide; only alternate and geometric ones take a width
    // from the line.
    int16_t width = 1;
    if (alternate)
        width = clampToShort(line->elWidth.l) == 0 ? int16_t {1} : clampToShort(line->elWidth.l);
    else if ((line->fl & LA_GEOMETRIC) != 0)
        width = widthOf(*line);
    std::unique_ptr<int16_t[]> array(new (std::nothrow) int16_t[dashes.size()]);
    if (!array) return nullptr;
    std::copy(dashes.begin(), dashes.end(), array.get());
    // When the pen cannot be made, its arguments are not evaluated and the
    // array stays with the holder.
    return new (std::nothrow)
        GDashedPen(array.release(), static_cast<uint32_t>(dashes.size()), width, paint, offset, 0);
}

int16_t GDeviceNT::styleUnit(int32_t xResolution, int32_t yResolution)
{
    // A fiftieth of the mean resolution, in integer arithmetic: 600 by 600 gives 12, 1200 by 600
    // gives 18.
    return clampToShort((xResolution + yResolution) / 2 / 50);
}

int16_t GDeviceNT::dashesFor(const LINEATTRS& line, int16_t unit, std::vector<int16_t>& dashes)
{
    dashes.clear();
    if ((line.fl & LA_ALTERNATE) != 0) {
        // One pixel on, one off.
        dashes.push_back(1);
        return 0;
    }
    const bool geometric = (line.fl & LA_GEOMETRIC) != 0;
    for (ULONG i = 0; line.pstyle != nullptr && i < line.cstyle; ++i) {
        // Geometric styles are float lengths in device units already. Cosmetic ones count style
        // units, so an entry of 3 with a unit of 12 becomes 36.
        if (geometric)
            dashes.push_back(static_cast<int16_t>(
                std::lround(std::clamp(line.pstyle[i].e, 0.0f, static_cast<float>(kLongestDash)))));
        else
            dashes.push_back(clampToShort(int64_t {line.pstyle[i].l} * unit));
    }
    // A gap first: the last entry leads and is the offset, for geometric
    // lines as for cosmetic ones.
    if ((line.fl & LA_STARTGAP) == 0 || dashes.empty()) return 0;
    // The pattern starts with a dash, so {10, 20, 30, 40} becomes {40, 10, 20, 30}. The offset of
    // 40 then skips that dash and the line starts in the gap of 10.
    std::rotate(dashes.rbegin(), dashes.rbegin() + 1, dashes.rend());
    return dashes.front();
}

GJoint* GDeviceNT::newJoint(const LINEATTRS* line)
{
    // Pure fills have no line attributes; the null leaves the bundle's join unset, and newCap does
    // the same for the cap.
    if (line == nullptr) return nullptr;
    switch (line->iJoin) {
    case JOIN_ROUND:
        return new (std::nothrow) GJoint(1, 0);
    case JOIN_BEVEL:
        return new (std::nothrow) GJoint(2, 0);
    case JOIN_MITER:
        return new (std::nothrow) GMiterJoint(line->eMiterLimit, 0);
    default:
        return new (std::nothrow) GJoint(3, 0);
    }
}

GCap* GDeviceNT::newCap(const LINEATTRS* line)
{
    if (line == nullptr) return nullptr;
    switch (line->iEndCap) {
    case ENDCAP_ROUND:
        return new (std::nothrow) GCap(0, 0);
    case ENDCAP_SQUARE:
        return new (std::nothrow) GCap(1, 0);
    default:
        return new (std::nothrow) GCap(2, 0);
    }
}
