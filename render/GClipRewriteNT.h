#pragma once
#include "platform/gdi/Winddi.h"

class GDeviceNT;

// The vector mode's drawing calls under a complex clip that the job cannot
// clip to (GDeviceNT::isUnsupportedClip), rewritten into what the job can
// draw: a cosmetic line becomes its visible runs, a rectangle fill a fill of
// the clip's outline within the rectangle, and a pattern transfer a fill of
// an outline. What cannot be rewritten answers FALSE, so that the engine
// draws it another way. Calls under any other clip reach the device as they
// came.
class GClipRewriteNT {
public:
    static BOOL strokePath(GDeviceNT& device, SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
        BRUSHOBJ* brush, POINTL* brushOrigin, LINEATTRS* line, ULONG mix);
    static BOOL fillPath(GDeviceNT& device, SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush,
        POINTL* brushOrigin, ULONG mix, FLONG options);
    static BOOL strokeAndFillPath(GDeviceNT& device, SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip,
        XFORMOBJ* transform, BRUSHOBJ* stroke, LINEATTRS* line, BRUSHOBJ* fill, POINTL* brushOrigin, ULONG mix,
        FLONG options);
    static BOOL bitBlt(GDeviceNT& device, SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
        XLATEOBJ* translation, RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
        POINTL* brushOrigin, ULONG rop4);

    // The outline of a clip region that is a stack of rectangles, one per
    // row band, each touching the one above, cut to the target rectangle: a
    // path the caller deletes, or none for any other region.
    static PATHOBJ* bitBltThroughPath(CLIPOBJ* clip, const RECTL& target);
    // The offset in 28.4 fixed point of a run end at the pixel index along
    // a line of the delta whose major axis is `major` long; 0 for a line of
    // no length, and an index past the line's ends is held at them.
    static FIX clipLineOffset(FIX delta, LONG index, FIX major);
};
