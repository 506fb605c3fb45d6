/*
 * Turns the clip of one drawing call into a series of clip objects that stay within the band. The
 * constructor picks one of two routes: a single clip narrowed by the band surface, or an own clip
 * object whose bounds next refills for each merged rectangle. On the second route the same object
 * comes back each time, so a piece has to be drawn before next is called again.
 */
#include "render/GBandClipEnumerator.h"

#include "render/GBandSurfaceNT.h"

#include <algorithm>
#include <utility>

namespace {

bool inside(const RECTL& inner, const RECTL& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
        inner.bottom <= outer.bottom;
}

}  // namespace

GBandClipEnumerator::GBandClipEnumerator(GBandSurfaceNT& bands, CLIPOBJ* clip) : m_bands(bands), m_callerClip(clip)
{
    m_simple = clip == nullptr || clip->iDComplexity == DC_TRIVIAL ||
        (!bands.isScaled() && (clip->iDComplexity == DC_RECT || inside(clip->rclBounds, bands.bandRect())));
    if (m_simple) {
        m_drawClip = clip;
        m_more = bands.clipToBand(m_drawClip);
        return;
    }
    m_drawClip = EngCreateClip();
    if (m_drawClip == nullptr) {
        m_more = false;
        return;
    }
    m_ownClip = true;
    m_drawClip->iDComplexity = DC_RECT;
    m_drawClip->iFComplexity = FC_RECT;
    m_drawClip->fjOptions |= 1;
    m_boundsOnly = clip->iDComplexity == DC_RECT;
    if (!m_boundsOnly) (void)CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, 0, 0);
}

GBandClipEnumerator::~GBandClipEnumerator() { end(); }

CLIPOBJ* GBandClipEnumerator::next()
{
    if (!m_more) return nullptr;
    if (m_simple) {
        m_more = false;
        return m_drawClip;
    }
    while (!m_enumerated) {
        m_buffer.count = 0;
        if (m_boundsOnly) {
            m_buffer = {1, m_callerClip->rclBounds};
            m_enumerated = true;
        } else {
            // The answer is TRUE while more remain, so the last rectangle arrives together with
            // FALSE and still goes through the steps below.
            m_enumerated = CLIPOBJ_bEnum(m_callerClip, sizeof m_buffer, reinterpret_cast<ULONG*>(&m_buffer)) == FALSE;
        }
        if (m_buffer.count == 0) continue;
        RECTL rect = m_buffer.rect;
        (void)m_bands.scaleRect(rect);
        // The band test clamps a copy; the pending rectangle keeps its full scaled edges until
        // give.
        RECTL kept = rect;
        if (rect.left >= rect.right || rect.top >= rect.bottom || !m_bands.intersectBand(kept)) continue;
        if (!m_pendingValid) {
            m_pending = rect;
            m_pendingValid = true;
        } else if (rect.top == m_pending.top && rect.left <= m_pending.right && rect.right >= m_pending.left) {
            // Touching is enough: (0,0)-(10,5) followed by (10,0)-(20,5) becomes (0,0)-(20,5).
            m_pending.left = std::min(m_pending.left, rect.left);
            m_pending.right = std::max(m_pending.right, rect.right);
            m_pending.bottom = std::max(m_pending.bottom, rect.bottom);
        } else {
            // The new rectangle waits while the finished one is drawn; the last one waiting is
            // given after the loop.
            const RECTL done = std::exchange(m_pending, rect);
            return give(done);
        }
    }
    m_more = false;
    if (!m_pendingValid) return nullptr;
    m_pendingValid = false;
    return give(m_pending);
}

CLIPOBJ* GBandClipEnumerator::give(RECTL bounds)
{
    if (!m_bands.intersectBand(bounds)) {
        m_more = false;
        return nullptr;
    }
    m_drawClip->rclBounds = bounds;
    return m_drawClip;
}

void GBandClipEnumerator::end()
{
    // On the simple route m_drawClip may be the band clip deleted here; m_ownClip is false then,
    // so it is not deleted twice.
    m_bands.deleteClip();
    if (m_ownClip && m_drawClip != nullptr) EngDeleteClip(m_drawClip);
    m_ownClip = false;
    m_drawClip = nullptr;
    m_more = false;
}
