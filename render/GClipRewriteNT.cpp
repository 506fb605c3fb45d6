/*
 * Redraws calls whose clip the device cannot take as calls that it can. Each entry first asks the
 * device about the clip and passes the call on unchanged when it is supported. Otherwise a stroke
 * is cut into its visible runs, a rectangle fill swaps the roles of path and clip, and a
 * pattern-only transfer becomes a fill of the clip's outline. A stroke or fill that cannot be
 * rewritten answers FALSE, while a transfer falls back to the device's own bitBlt with the
 * original clip.
 */
#include "render/GClipRewriteNT.h"

#include "render/GDeviceNT.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace {

// Frees paths made with EngCreatePath as well as those CLIPOBJ_ppoGetPath hands out, so an early
// return leaks neither.
struct OutlinePathDeleter {
    void operator()(PATHOBJ* path) const { EngDeletePath(path); }
};
using OutlinePath = std::unique_ptr<PATHOBJ, OutlinePathDeleter>;

struct RewriteClipDeleter {
    void operator()(CLIPOBJ* clip) const { EngDeleteClip(clip); }
};
using RewriteClip = std::unique_ptr<CLIPOBJ, RewriteClipDeleter>;

// The outline's points: the left edge runs down from the top-left corner
// towards index 0, the right edge down from the top-right corner towards
// the end.
constexpr size_t kOutlinePoints = 1024;
// The two top corners lie next to each other in the array, so walking the indices upwards crosses
// the top edge without a special step.
constexpr size_t kTopLeft = 511;
constexpr size_t kTopRight = 512;
constexpr size_t kLastRight = 1021;
// The clip's rectangles come one at first, then up to ten at a time.
constexpr size_t kOutlineEnumBatch = 10;

// A pixel coordinate in 28.4 fixed point, held at the edge of what the
// format holds.
constexpr int64_t kMaxFixPixels = (int64_t {1} << 27) - 1;
// The limit is 134217727 pixels, and times 16 that is 2147483632, which still fits in 32 bits.
FIX fixOfPixel(LONG value) { return static_cast<FIX>(std::clamp<int64_t>(value, -kMaxFixPixels, kMaxFixPixels) * 16); }

// The device's error answer is nonzero, so without this a caller testing for FALSE would take it
// for success.
BOOL fillAnswer(BOOL answer) { return answer == GDeviceNT::kDdiError ? FALSE : answer; }

// A rectangle clip object of the bounds, whole pixels, normalised.
RewriteClip newRectangleClip(LONG left, LONG top, LONG right, LONG bottom)
{
    RewriteClip clip(EngCreateClip());
    if (!clip) return clip;
    clip->iDComplexity = DC_RECT;
    clip->iFComplexity = FC_RECT;
    clip->iMode = TC_RECTANGLES;
    clip->fjOptions = 0;
    // The corners may come in any order, such as from a path drawn from right to left, so they are
    // sorted here.
    clip->rclBounds = {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    return clip;
}

// The path is one closed figure of four corners (or five, the last
// repeating the first) whose sides run along the axes.
bool isClosedAxisRectangle(PATHOBJ* path)
{
    PATHOBJ_vEnumStart(path);
    PATHDATA run {};
    // TRUE would mean that more runs follow, so the path could not be a single figure of four
    // sides.
    if (PATHOBJ_bEnum(path, &run) != FALSE) return false;
    if ((run.flags & PD_CLOSEFIGURE) == 0 || (run.flags & PD_BEZIERS) != 0 || run.pptfx == nullptr) return false;
    const POINTFIX* p = run.pptfx;
    // The fifth point is read only when the count says that there is one.
    if (run.count == 5 && (p[4].x != p[0].x || p[4].y != p[0].y)) return false;
    if (run.count != 4 && run.count != 5) return false;
    // The first test takes a figure whose first side is horizontal, such as (0,0) (10,0) (10,5)
    // (0,5); the second takes one whose first side is vertical. In both, points 0 and 2 are
    // opposite corners.
    return (p[0].y == p[1].y && p[3].y == p[2].y && p[0].x == p[3].x && p[2].x == p[1].x) ||
        (p[0].y == p[3].y && p[1].y == p[2].y && p[0].x == p[1].x && p[2].x == p[3].x);
}

}  // namespace

FIX GClipRewriteNT::clipLineOffset(FIX delta, LONG index, FIX major)
{
    // A line of no length has no direction to divide by.
    if (major == 0) return 0;
    // A run end lies on the line: an index beyond its ends is held there.
    const int64_t length = major < 0 ? -int64_t {major} : int64_t {major};
    const int64_t along = std::clamp<int64_t>(int64_t {index} * 16, -length, length);
    // For a line of 20 by 10 pixels, dx is 320, dy is 160 and major is 320. Run index 5 is 80
    // along the line, so the offsets are 80 in x and 320 * 40 / 320 = 40 in y, or 5 and 2.5
    // pixels. The product is formed in 64 bits, as it can exceed 32.
    return static_cast<FIX>(int64_t {delta} * along / major);
}

BOOL GClipRewriteNT::strokePath(GDeviceNT& device, SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
    BRUSHOBJ* brush, POINTL* brushOrigin, LINEATTRS* line, ULONG mix)
{
    if (device.isUnsupportedClip(clip) == 0 || path == nullptr)
        return device.strokePath(surface, path, clip, transform, brush, brushOrigin, line, mix);
    // A wide line cannot be cut into runs.
    if (line != nullptr && (line->fl & LA_GEOMETRIC) != 0) return FALSE;
    OutlinePath visible(EngCreatePath());
    if (!visible) return FALSE;
    PATHOBJ_vEnumStartClipLines(path, clip, surface, line);
    bool seen = false;
    for (bool more = true; more;) {
        // The buffer has room for a single run, so a line with several visible runs comes back
        // over several calls, and one call handles at most one run.
        CLIPLINE clipped {};
        more = PATHOBJ_bEnumClipLines(path, sizeof clipped, &clipped) != FALSE;
        const FIX dx = clipped.ptfxB.x - clipped.ptfxA.x;
        const FIX dy = clipped.ptfxB.y - clipped.ptfxA.y;
        const FIX major = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
        for (ULONG i = 0; i < std::min<ULONG>(clipped.c, 1) && major != 0; ++i) {
            const RUN& r = clipped.arun[i];
            const POINTFIX from {clipped.ptfxA.x + clipLineOffset(dx, r.iStart, major),
                clipped.ptfxA.y + clipLineOffset(dy, r.iStart, major)};
            POINTFIX to {clipped.ptfxA.x + clipLineOffset(dx, r.iStop, major),
                clipped.ptfxA.y + clipLineOffset(dy, r.iStop, major)};
            // Each run starts with its own move, so the hidden stretch between two runs is not
            // joined up.
            if (PATHOBJ_bMoveTo(visible.get(), from) == FALSE || PATHOBJ_bPolyLineTo(visible.get(), &to, 1) == FALSE)
                return FALSE;
            seen = true;
        }
    }
    // A line wholly hidden draws nothing.
    if (!seen) return TRUE;
    // The path now holds only what the clip lets through, so no clip is passed on.
    return device.strokePath(surface, visible.get(), nullptr, transform, brush, brushOrigin, line, mix);
}

BOOL GClipRewriteNT::fillPath(GDeviceNT& device, SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush,
    POINTL* brushOrigin, ULONG mix, FLONG options)
{
    if (device.isUnsupportedClip(clip) == 0 || path == nullptr)
        return device.fillPath(surface, path, clip, brush, brushOrigin, mix, options);
    // The swap below works because filling a shape inside a clip covers the same area as filling
    // the clip's shape inside the first one, and a rectangle is a form that a clip object can hold
    // directly.
    if (!isClosedAxisRectangle(path)) return FALSE;
    // The roles swap: the clip's outline is filled within the rectangle.
    PATHDATA run {};
    PATHOBJ_vEnumStart(path);
    (void)PATHOBJ_bEnum(path, &run);
    const POINTFIX first = run.pptfx[0];
    const POINTFIX opposite = run.pptfx[2];
    OutlinePath outline(CLIPOBJ_ppoGetPath(clip));
    if (!outline) return FALSE;
    // Shifting right by 4 turns 28.4 values into whole pixels, rounding down: 168, which is 10.5
    // pixels, becomes 10.
    const RewriteClip rectangle = newRectangleClip(first.x >> 4, first.y >> 4, opposite.x >> 4, opposite.y >> 4);
    if (!rectangle) return FALSE;
    return device.fillPath(surface, outline.get(), rectangle.get(), brush, brushOrigin, mix, options);
}

BOOL GClipRewriteNT::strokeAndFillPath(GDeviceNT& device, SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip,
    XFORMOBJ* transform, BRUSHOBJ* stroke, LINEATTRS* line, BRUSHOBJ* fill, POINTL* brushOrigin, ULONG mix,
    FLONG options)
{
    // The two rewrites cannot be joined in one call: a fill swaps path and clip, while a stroke
    // replaces the path by its visible runs.
    if (device.isUnsupportedClip(clip) != 0) return FALSE;
    return device.strokeAndFillPath(surface, path, clip, transform, stroke, line, fill, brushOrigin, mix, options);
}

BOOL GClipRewriteNT::bitBlt(GDeviceNT& device, SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
    XLATEOBJ* translation, RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
    POINTL* brushOrigin, ULONG rop4)
{
    uint16_t foreground = 0;
    uint16_t background = 0;
    // A fill has no source, mask or translation, so only a transfer without these qualifies. The
    // low byte of rop4 is the foreground operation and the next byte the background one; both need
    // a matching mix.
    const bool patternOnly = source == nullptr && mask == nullptr && translation == nullptr && sourcePoint == nullptr &&
        maskPoint == nullptr && targetRect != nullptr && GDeviceNT::mixForRop3(rop4 & 0xFF, foreground) != 0 &&
        GDeviceNT::mixForRop3((rop4 >> 8) & 0xFF, background) != 0;
    if (device.isUnsupportedClip(clip) != 0 && patternOnly) {
        OutlinePath outline;
        RewriteClip rectangle;
        CLIPOBJ* fillClip = nullptr;
        if (clip->iMode != TC_RECTANGLES) {
            outline.reset(CLIPOBJ_ppoGetPath(clip));
            rectangle = newRectangleClip(targetRect->left, targetRect->top, targetRect->right, targetRect->bottom);
            fillClip = rectangle.get();
            // Without the rectangle clip the outline would be filled beyond the target rectangle,
            // so the outline is given up as well.
            if (!rectangle) outline.reset();
        } else {
            // These outlines are already cut to the target rectangle, so the fill needs no clip.
            outline.reset(bitBltThroughPath(clip, *targetRect));
        }
        if (outline) {
            // Foreground goes in the low byte and background in the one above: 0x0D and 0x0B give
            // 0x0B0D.
            const ULONG mix = ULONG {background} << 8 | foreground;
            return fillAnswer(
                device.fillPath(target, outline.get(), fillClip, brush, brushOrigin, mix, FP_WINDINGMODE));
        }
    }
    return device.bitBlt(
        target, source, mask, clip, translation, targetRect, sourcePoint, maskPoint, brush, brushOrigin, rop4);
}

PATHOBJ* GClipRewriteNT::bitBltThroughPath(CLIPOBJ* clip, const RECTL& target)
{
    if (clip == nullptr) return nullptr;
    // The target's corners may be swapped, so they are put in order before anything is clamped
    // against them.
    const LONG targetLeft = std::min(target.left, target.right);
    const LONG targetRight = std::max(target.left, target.right);
    const LONG targetTop = std::min(target.top, target.bottom);
    const LONG targetBottom = std::max(target.top, target.bottom);
    std::array<POINTFIX, kOutlinePoints> points {};
    size_t leftmost = kTopLeft;    // the lowest index in use on the left edge
    size_t rightmost = kTopRight;  // the highest index in use on the right edge
    LONG left = 0;
    LONG right = 0;
    LONG bottom = 0;
    bool started = false;
    const auto take = [&](RECTL r) {
        // The rectangle within the target; rows outside it are no part of
        // the transfer.
        r.left = std::max(r.left, targetLeft);
        r.right = std::min(r.right, targetRight);
        r.top = std::max(r.top, targetTop);
        r.bottom = std::min(r.bottom, targetBottom);
        if (r.left >= r.right || r.top >= r.bottom) return true;
        // The first rectangle inside the target sets the two top corners; its bottom corners wait,
        // since the edges may run on straight below it.
        if (!started) {
            left = r.left;
            right = r.right;
            bottom = r.bottom;
            points[kTopLeft] = {fixOfPixel(left), fixOfPixel(r.top)};
            points[kTopRight] = {fixOfPixel(right), fixOfPixel(r.top)};
            started = true;
            return true;
        }
        // Each rectangle must start where the last one ended and overlap it sideways. A gap, or
        // two rectangles side by side in one row, cannot be drawn as one outline of two edges, and
        // the whole attempt ends with no path.
        if (r.top != bottom || r.left >= right || r.right <= left) return false;
        if (r.left != left) {
            // Two points, and room for the bottom-left corner below them.
            if (leftmost < 3) return false;
            // A step in the edge takes two points at the same height. With (0,0)-(10,5) above
            // (2,5)-(10,8), the left edge gains (0,5) and (2,5), while the right edge gains none.
            points[--leftmost] = {fixOfPixel(left), fixOfPixel(bottom)};
            points[--leftmost] = {fixOfPixel(r.left), fixOfPixel(bottom)};
        }
        if (r.right != right) {
            if (rightmost + 3 > kLastRight) return false;
            points[++rightmost] = {fixOfPixel(right), fixOfPixel(bottom)};
            points[++rightmost] = {fixOfPixel(r.right), fixOfPixel(bottom)};
        }
        left = r.left;
        right = r.right;
        bottom = r.bottom;
        return true;
    };

    (void)CLIPOBJ_cEnumStart(clip, FALSE, 0, 0, 0);
    struct {
        ULONG c;
        RECTL arcl[kOutlineEnumBatch];
    } batch {};
    // The first call has room for one rectangle; after that the whole batch is offered.
    ULONG room = sizeof(ULONG) + sizeof(RECTL);
    for (bool more = true; more;) {
        batch.c = 0;
        more = CLIPOBJ_bEnum(clip, room, reinterpret_cast<ULONG*>(&batch)) != FALSE;
        room = sizeof batch;
        for (ULONG i = 0; i < std::min<ULONG>(batch.c, kOutlineEnumBatch); ++i)
            if (!take(batch.arcl[i])) return nullptr;
    }
    if (!started) return nullptr;
    // The bottom corners close off both edges. In the example above they are (2,8) and (10,8), so
    // the path runs (2,8) (2,5) (0,5) (0,0) (10,0) (10,8).
    points[--leftmost] = {fixOfPixel(left), fixOfPixel(bottom)};
    points[++rightmost] = {fixOfPixel(right), fixOfPixel(bottom)};

    OutlinePath outline(EngCreatePath());
    if (!outline) return nullptr;
    // The move uses the lowest point, so the lines cover the rest: indices 508 to 513 in that
    // example make one move and 5 lines.
    if (PATHOBJ_bMoveTo(outline.get(), points[leftmost]) == FALSE ||
        PATHOBJ_bPolyLineTo(outline.get(), points.data() + leftmost + 1, static_cast<ULONG>(rightmost - leftmost)) ==
            FALSE ||
        PATHOBJ_bCloseFigure(outline.get()) == FALSE)
        return nullptr;
    // Ownership passes to the caller, which has to delete the path with EngDeletePath.
    return outline.release();
}
