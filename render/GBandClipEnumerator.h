#pragma once
#include "platform/gdi/Winddi.h"

class GBandSurfaceNT;

// The clip pieces one drawing call draws with in the band. A call without a
// clip or with a trivial one, or an unscaled one with a rectangle or
// wholly-in-band clip, draws once with the clip narrowed to the band. Any
// other clip is taken apart into its rectangles (a rectangle clip is its
// bounds), scaled, kept to the band, and neighbours of the same top that
// touch are drawn as one rectangle clip.
class GBandClipEnumerator {
public:
    // The clip may be narrowed until the band surface's endDraw.
    GBandClipEnumerator(GBandSurfaceNT& bands, CLIPOBJ* clip);
    // Calls end.
    ~GBandClipEnumerator();
    GBandClipEnumerator(const GBandClipEnumerator&) = delete;
    GBandClipEnumerator& operator=(const GBandClipEnumerator&) = delete;

    // The next clip object to draw with, or none when every piece was given.
    CLIPOBJ* next();
    // Deletes the band clip and the enumerator's own clip object.
    void end();

private:
    // The rectangle, kept to the band, as the enumerator's clip; none (and
    // no more pieces) when nothing of it is in the band.
    CLIPOBJ* give(RECTL bounds);

    GBandSurfaceNT& m_bands;
    bool m_simple = false;
    bool m_more = true;
    bool m_enumerated = false;  // CLIPOBJ_bEnum answered its last batch
    bool m_boundsOnly = false;  // a rectangle clip: its bounds, not enumerated
    CLIPOBJ* m_callerClip = nullptr;
    CLIPOBJ* m_drawClip = nullptr;
    bool m_ownClip = false;
    RECTL m_pending {};
    bool m_pendingValid = false;
    struct {
        ULONG count;
        RECTL rect;
    } m_buffer {};
};
