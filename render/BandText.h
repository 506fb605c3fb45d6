#pragma once
#include "platform/gdi/Winddi.h"

class GDeviceNT;

// A glyph run drawn into the band of a raster page (`route` 2), or only its
// opaque box when the device had the glyphs as text already (`route` 3).
// With the job's monochrome switch on, the run is drawn in black unless it
// is white. An unscaled band takes the run as it is. Into a scaled band the
// glyphs (and the extra rectangles, underlines and strike-outs) are drawn at
// 1:1 in black onto a white bitmap of the run's background box in the band's
// format, which then goes onto the band through the device surface's block
// transfer with the foreground brush where it is black; the opaque box goes
// first, as a pattern copy. The answer is that of the last drawing; FALSE
// when the bitmap cannot be made.
BOOL DrawTextInBand(GDeviceNT& device, SURFOBJ* deviceSurface, SURFOBJ* band, int route, STROBJ* string, FONTOBJ* font,
    CLIPOBJ* clip, RECTL* extra, RECTL* opaque, BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* origin, ULONG mix);
