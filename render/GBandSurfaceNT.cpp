/*
 * Draws a page through an off-screen bitmap and sends it to the device band by band. setUp fixes
 * the page and its bands, startPage or the first nextBand makes the bitmap, and each later
 * nextBand sends what was drawn, then erases for the next band or ends the page. m_bandIndex
 * counts bands from 1, and 0 means that none is in progress. Around a drawing call, prepareDraw
 * has to come before the clip or path is adapted and endDraw after it, because they reset and
 * restore the saved clip and the scaled path held here.
 */
#include "render/GBandSurfaceNT.h"

#include "render/GDeviceNT.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr ULONG kRopSourceAndDestination = 0x8888;
// A page lower than three times this still bands, in bands this high.
constexpr LONG kFewestBandRows = GBandSurfaceNT::kRowMultiple;

LONG bitsOf(ULONG format)
{
    switch (format) {
    case BMF_1BPP:
        return 1;
    case BMF_8BPP:
        return 8;
    case BMF_24BPP:
        return 24;
    default:
        return 0;
    }
}

int64_t rowBytes(LONG width, ULONG format)
{
    // Rows are padded to whole 32-bit units: 10 pixels at 1 bit give (10 + 31) / 32 = 1 unit, so 4
    // bytes. The 64-bit product keeps a wide page from overflowing.
    return (int64_t(std::max<LONG>(width, 0)) * bitsOf(format) + 31) / 32 * 4;
}

// A factor the page can be drawn at: a zero, negative or non-finite one is
// taken as 1.
float usableFactor(float factor) { return std::isfinite(factor) && factor > 0.0f ? factor : 1.0f; }

}  // namespace

GBandSurfaceNT::~GBandSurfaceNT()
{
    deleteScaledPath();
    deleteClip();
    freeBitmap();
}

// The float goes over as its bit pattern, so 0.5 arrives as 0x3F000000.
GFloatObj GBandSurfaceNT::real(float value) { return GFloatObj::fromFloatBits(std::bit_cast<uint32_t>(value)); }

void GBandSurfaceNT::setUp(GDeviceNT* device, HDEV hdev, SIZEL pageSize, ULONG format, bool bandOption)
{
    if ((pageSize.cx != m_pageSize.cx || pageSize.cy != m_pageSize.cy) && m_bitmapHandle != nullptr) freeBitmap();
    m_format = format;
    m_hdev = hdev;
    m_device = device;
    m_pageSize = m_scaledPageSize = pageSize;
    m_scale = m_savedScale = GScaleFactors();
    m_bandOption = bandOption;
    // computeBands reads the format and the band option, so both have to be set before this call.
    m_banded = computeBands(pageSize);
    m_bandIndex = 0;
}

void GBandSurfaceNT::takeOver(GDeviceNT* device, const GBandSurfaceNT& other)
{
    // Only the page's description is taken over; the scale starts again at 1, and the other
    // surface keeps its own bitmap.
    if (other.m_pageSize.cx != 0 && other.m_pageSize.cy != 0 && other.m_format != 0 && other.m_hdev != nullptr)
        setUp(device, other.m_hdev, other.m_pageSize, other.m_format, other.m_bandOption);
}

bool GBandSurfaceNT::computeBands(SIZEL size)
{
    const LONG height = std::max<LONG>(size.cy, 0);
    bool banded = false;
    if (m_bandOption) {
        m_bandHeight = height;
    } else {
        const int64_t row = rowBytes(size.cx, m_format);
        const int64_t third = row > 0 ? height * row / 3 / row : height / 3;
        if (third >= height) {
            m_bandHeight = height;
        } else {
            // For 3300 rows a third is 1100, cut to 68 * 16 = 1088, which makes 4 bands, the last
            // of 36 rows. For 40 rows the third is 13, which would be cut to 0, so 16 is taken and
            // 3 bands result. A page of 10 rows is lower than one such band and stays unbanded.
            m_bandHeight = std::max<LONG>(LONG(third) / kRowMultiple * kRowMultiple, kFewestBandRows);
            banded = m_bandHeight < height;
            if (!banded) m_bandHeight = height;
        }
    }
    // Rounded up so that a partly filled last band counts; a height of 0 gives no bands instead of
    // a division by zero.
    m_bandCount = m_bandHeight > 0 ? (height + m_bandHeight - 1) / m_bandHeight : 0;
    return banded;
}

bool GBandSurfaceNT::createBitmap()
{
    freeBitmap();
    // The extra rows are left out of the band rectangle, so clips clamped to it end above them.
    m_bandRect = {0, 0, m_scaledPageSize.cx, m_bandHeight};
    const int64_t row = rowBytes(m_scaledPageSize.cx, m_format);
    if (m_scaledPageSize.cx <= 0 || m_bandHeight <= 0 || row > INT32_MAX) return false;
    const SIZEL size {m_scaledPageSize.cx, m_bandHeight + kExtraRows};
    m_bitmapHandle = EngCreateBitmap(size, LONG(row), m_format, BMF_TOPDOWN, nullptr);
    if (m_bitmapHandle == nullptr)
        m_bitmapHandle = EngCreateBitmap(size, LONG(row), m_format, BMF_TOPDOWN | BMF_USERMEM, nullptr);
    if (m_bitmapHandle == nullptr) return false;
    // Associated with no hooks, the surface is drawn on by the engine itself, without calls back
    // into the driver.
    const HSURF surface = reinterpret_cast<HSURF>(m_bitmapHandle);
    (void)EngAssociateSurface(surface, m_hdev, 0);
    m_bitmapSurface = EngLockSurface(surface);
    if (m_bitmapSurface == nullptr) {
        freeBitmap();
        return false;
    }
    erase();
    return true;
}

void GBandSurfaceNT::freeBitmap()
{
    // The lock has to be released before the surface behind it is deleted.
    if (m_bitmapSurface != nullptr) EngUnlockSurface(m_bitmapSurface);
    if (m_bitmapHandle != nullptr) EngDeleteSurface(reinterpret_cast<HSURF>(m_bitmapHandle));
    m_bitmapSurface = nullptr;
    m_bitmapHandle = nullptr;
}

void GBandSurfaceNT::erase()
{
    if (m_bitmapSurface == nullptr) return;
    // A band has to start white because sendBand combines it with the page by AND: anything left
    // from the band before would be printed a second time.
    ULONG white = 0;
    switch (m_format) {
    case BMF_1BPP:
        white = 1;
        break;
    case BMF_4BPP:
        white = 7;
        break;
    case BMF_8BPP:
        white = 255;
        break;
    case BMF_24BPP:
        white = 0xFFFFFF;
        break;
    default:
        return;
    }
    RECTL whole {0, 0, m_bitmapSurface->sizlBitmap.cx, m_bitmapSurface->sizlBitmap.cy};
    (void)EngEraseSurface(m_bitmapSurface, &whole, white);
}

void GBandSurfaceNT::rescale(const GScaleFactors& scale)
{
    // Starts from the unscaled page each time, so that successive factors do not multiply up. The
    // new factors are stored before scaleSize, which reads them.
    m_scaledPageSize = m_pageSize;
    m_scale = m_savedScale = GScaleFactors(usableFactor(scale.x()), usableFactor(scale.y()));
    (void)scaleSize(m_scaledPageSize);
    // The old bitmap has the wrong size now; the callers make another when they find no handle.
    // The answer of computeBands is dropped, so m_banded stays as setUp left it.
    freeBitmap();
    (void)computeBands(m_scaledPageSize);
}

uint32_t GBandSurfaceNT::startPage(const GScaleFactors& scale)
{
    // A banded page gets only its bitmap here; its index stays at 0 until nextBand is called for
    // the first band.
    if (m_banded) {
        if (!(scale == m_scale)) rescale(scale);
        if (m_bitmapHandle == nullptr) (void)createBitmap();
        return eStatus_BandReady;
    }
    m_scale = m_savedScale = GScaleFactors(usableFactor(scale.x()), usableFactor(scale.y()));
    m_singleBandPending = true;
    m_bandIndex = 0;
    POINTL origin {};
    (void)nextBand(origin, m_scale);
    return eStatus_BandReady;
}

uint32_t GBandSurfaceNT::nextBand(POINTL& origin, const GScaleFactors& scale)
{
    uint32_t status = eStatus_BandReady;
    // With 4 bands, the first call prepares band 1, the next three send bands 1 to 3 and prepare 2
    // to 4, and the fifth sends band 4 and sets the index back to 0, ready for another page. The
    // scale is looked at only on the first call, so it holds for the whole page.
    if (m_bandIndex == 0) {
        status = eStatus_FirstBand;
        if (!(scale == m_scale)) rescale(scale);
        if (m_bitmapHandle == nullptr) (void)createBitmap();
        m_bandIndex = 1;
    } else if (sendBand() == eStatus_BandReady && m_bandIndex >= m_bandCount) {
        status = eStatus_LastBandSent;
        m_bandIndex = 0;
    } else {
        ++m_bandIndex;
    }
    if (m_bandIndex != 0) {
        // Band tops are counted in scaled rows and divided back: at a y factor of 0.5, a band top
        // at row 1088 is row 2176 of the page.
        const GFloatObj top = GFloatObj(int32_t(m_bandHeight * (m_bandIndex - 1))) / real(usableFactor(m_scale.y()));
        origin = {0, top.toLong()};
        erase();
    } else {
        origin = {-1, -1};
    }
    return status;
}

uint32_t GBandSurfaceNT::finishPage(const GScaleFactors& scale)
{
    if (m_banded || !m_singleBandPending) return eStatus_BandReady;
    // Cleared first, so that a second call does not send the band again. The index is 1 at this
    // point, so nextBand takes its sending branch.
    m_singleBandPending = false;
    POINTL origin {};
    return nextBand(origin, scale);
}

uint32_t GBandSurfaceNT::sendBand()
{
    // With nothing to send the answer is still eStatus_BandReady, so the band loop goes on to its
    // end even when no bitmap could be made.
    if (m_bitmapSurface == nullptr || m_device == nullptr || m_bandIndex < 1) return eStatus_BandReady;
    // Where the band lies on the scaled page; the last band stops at the page's end, so its unused
    // rows are not sent.
    RECTL page {0, m_bandHeight * (m_bandIndex - 1), m_bitmapSurface->sizlBitmap.cx,
        std::min(m_bandHeight * m_bandIndex, m_scaledPageSize.cy)};
    // Index 0 is black and index 1 white, in line with the value that erase writes for 1-bit
    // bands.
    ULONG blackAndWhite[2] = {0x000000, 0xFFFFFF};
    XLATEOBJ table {};
    XLATEOBJ* translation = nullptr;
    if (m_format == BMF_1BPP || (m_format == BMF_8BPP && m_colourTable != nullptr)) {
        table.flXlate = XO_TABLE;
        // Band indices translate to the table's colours.
        table.iSrcType = PAL_INDEXED;
        table.iDstType = PAL_RGB;
        table.cEntries = m_format == BMF_1BPP ? 2 : m_colourCount;
        table.pulXlate = m_format == BMF_1BPP ? blackAndWhite : const_cast<ULONG*>(m_colourTable);
        translation = &table;
    }
    const RECTL band = m_bandRect;
    // makeClip builds its clip from m_bandRect, so the page position stands in for it during the
    // transfer and the band's own rectangle is put back afterwards.
    m_bandRect = page;
    CLIPOBJ* clip = makeClip();
    SURFOBJ* target = m_device->surface() != nullptr ? EngLockSurface(m_device->surface()) : nullptr;
    POINTL zero {0, 0};
    (void)m_device->bitBlt(target, m_bitmapSurface, nullptr, clip, translation, &page, &zero, &zero, nullptr, nullptr,
        kRopSourceAndDestination);
    if (target != nullptr) EngUnlockSurface(target);
    deleteClip();
    m_bandRect = band;
    return eStatus_BandReady;
}

uint32_t GBandSurfaceNT::queryBand(SIZEL& band, SIZEL& page)
{
    // From here on isScaled answers false, so the scale helpers leave rectangles, sizes and paths
    // as they are. The sizes answered are those already scaled.
    m_queried = true;
    band = {m_scaledPageSize.cx, m_bandHeight};
    page = m_scaledPageSize;
    return eStatus_BandReady;
}

SURFOBJ* GBandSurfaceNT::prepareDraw()
{
    // A saved clip is forgotten here, not restored, so this has to run before clipToBand; run
    // after it, endDraw would leave the caller's clip narrowed.
    m_clipSaved = false;
    m_savedClip = nullptr;
    deleteScaledPath();
    return m_bitmapSurface;
}

void GBandSurfaceNT::endDraw()
{
    // Copies the whole saved object back, so the caller's clip must still exist when the drawing
    // call ends.
    if (m_clipSaved && m_savedClip != nullptr) std::memcpy(m_savedClip, &m_savedClipWords, sizeof(CLIPOBJ));
    m_clipSaved = false;
    m_savedClip = nullptr;
    deleteScaledPath();
    deleteClip();
}

void GBandSurfaceNT::deleteScaledPath()
{
    if (m_scaledPath != nullptr) EngDeletePath(m_scaledPath);
    m_scaledPath = nullptr;
}

CLIPOBJ* GBandSurfaceNT::makeClip()
{
    if (m_bandClip == nullptr) m_bandClip = EngCreateClip();
    if (m_bandClip == nullptr) return nullptr;
    // The object is reused but its bounds are set on each call, as the band rectangle may have
    // changed in between.
    m_bandClip->rclBounds = m_bandRect;
    m_bandClip->iDComplexity = DC_RECT;
    m_bandClip->iFComplexity = FC_RECT;
    m_bandClip->fjOptions |= 1;
    return m_bandClip;
}

void GBandSurfaceNT::deleteClip()
{
    if (m_bandClip != nullptr) EngDeleteClip(m_bandClip);
    m_bandClip = nullptr;
}

bool GBandSurfaceNT::clipToBand(CLIPOBJ*& clip)
{
    if (clip == nullptr || clip->iDComplexity == DC_TRIVIAL) {
        clip = makeClip();
        return clip != nullptr;
    }
    if (clip->rclBounds.top >= m_bandRect.bottom || clip->rclBounds.bottom < 0) return false;
    // There is room for one saved clip, so only one may be narrowed before endDraw. In a band of
    // 800 by 160, bounds of (-5,100)-(900,300) become (0,100)-(800,160).
    std::memcpy(&m_savedClipWords, clip, sizeof(CLIPOBJ));
    m_savedClip = clip;
    m_clipSaved = true;
    clip->fjOptions |= 1;
    RECTL& bounds = clip->rclBounds;
    bounds.left = std::max<LONG>(bounds.left, 0);
    bounds.top = std::max<LONG>(bounds.top, 0);
    bounds.right = std::min(bounds.right, m_bandRect.right);
    bounds.bottom = std::min(bounds.bottom, m_bandRect.bottom);
    if (bounds.left < bounds.right && bounds.top < bounds.bottom) return true;
    // Nothing is left to draw, so the clip is put back at once and the caller finds it unchanged.
    std::memcpy(clip, &m_savedClipWords, sizeof(CLIPOBJ));
    m_clipSaved = false;
    m_savedClip = nullptr;
    return false;
}

bool GBandSurfaceNT::intersectBand(RECTL& rect) const
{
    // The rectangle is clamped even when the answer is false, so a caller that still needs the
    // original passes a copy.
    rect.left = std::max<LONG>(rect.left, 0);
    rect.top = std::max<LONG>(rect.top, 0);
    rect.right = std::min(rect.right, m_bandRect.right);
    rect.bottom = std::min(rect.bottom, m_bandRect.bottom);
    return rect.left < rect.right && rect.top < rect.bottom;
}

bool GBandSurfaceNT::isScaled() const { return !m_queried && (m_scale.x() != 1.0f || m_scale.y() != 1.0f); }

bool GBandSurfaceNT::scaleRect(RECTL& rect) const
{
    if (!isScaled()) return false;
    const GFloatObj x = real(m_scale.x()), y = real(m_scale.y());
    // Each edge is scaled on its own, so rectangles that share an edge still share it afterwards.
    // A narrow one can become empty: 2 to 3 at 0.5 gives 1 to 1.
    rect.left = (GFloatObj(int32_t(rect.left)) * x).toLong();
    rect.right = (GFloatObj(int32_t(rect.right)) * x).toLong();
    rect.top = (GFloatObj(int32_t(rect.top)) * y).toLong();
    rect.bottom = (GFloatObj(int32_t(rect.bottom)) * y).toLong();
    return true;
}

bool GBandSurfaceNT::scaleSize(SIZEL& size) const
{
    if (!isScaled()) return false;
    size.cx = (GFloatObj(int32_t(size.cx)) * real(m_scale.x())).toLong();
    size.cy = (GFloatObj(int32_t(size.cy)) * real(m_scale.y())).toLong();
    return true;
}

bool GBandSurfaceNT::scalePath(PATHOBJ*& path)
{
    // A path is not scaled while unit scale is pushed, since its points are already in band
    // coordinates.
    if (m_scaleDepth != 0 || path == nullptr || !isScaled()) return false;
    PATHOBJ* scaled = EngCreatePath();
    if (scaled == nullptr) return false;
    const GFloatObj x = real(m_scale.x()), y = real(m_scale.y());
    std::vector<POINTFIX> points;
    bool made = true;
    bool figureEnded = true;
    bool figureDrawn = false;
    PATHOBJ_vEnumStart(path);
    for (bool more = true; more && made;) {
        PATHDATA run {};
        more = PATHOBJ_bEnum(path, &run) != FALSE;
        if (run.count == 0 || run.pptfx == nullptr) continue;
        points.resize(run.count);
        // The points are 28.4 fixed point and are scaled as raw values, so truncation costs less
        // than a sixteenth of a pixel: 10 pixels are 160, which at 0.5 gives 80, or 5 pixels.
        for (ULONG i = 0; i < run.count; ++i)
            points[i] = {
                (GFloatObj(int32_t(run.pptfx[i].x)) * x).toLong(), (GFloatObj(int32_t(run.pptfx[i].y)) * y).toLong()};
        ULONG first = 0;
        // A figure can be spread over several runs. Only its first run begins with a move, which
        // uses up point 0; a later run continues from the current point with all its points.
        if ((run.flags & PD_BEGINSUBPATH) != 0 || figureEnded) {
            made = PATHOBJ_bMoveTo(scaled, points[0]) != FALSE;
            figureDrawn = false;
            first = 1;
        }
        if (made && run.count > first) {
            made = ((run.flags & PD_BEZIERS) != 0
                           ? PATHOBJ_bPolyBezierTo(scaled, &points[first], run.count - first)
                           : PATHOBJ_bPolyLineTo(scaled, &points[first], run.count - first)) != FALSE;
            figureDrawn = true;
        }
        // A figure of its starting point alone has nothing to close.
        if (made && figureDrawn && (run.flags & PD_CLOSEFIGURE) != 0) made = PATHOBJ_bCloseFigure(scaled) != FALSE;
        figureEnded = (run.flags & PD_ENDSUBPATH) != 0;
    }
    if (!made) {
        EngDeletePath(scaled);
        return false;
    }
    // The earlier copy is deleted only now, when the new one is complete. The new path belongs to
    // this object, so the caller must not delete it.
    deleteScaledPath();
    m_scaledPath = path = scaled;
    return true;
}

void GBandSurfaceNT::pushUnitScale()
{
    // Calls may nest; the job's factors stay in m_savedScale until the last popScale brings them
    // back.
    ++m_scaleDepth;
    m_scale = GScaleFactors();
}

void GBandSurfaceNT::popScale()
{
    if (m_scaleDepth > 0) --m_scaleDepth;
    if (m_scaleDepth == 0) m_scale = m_savedScale;
}

void GBandSurfaceNT::setColourTable(const ULONG* entries, ULONG count)
{
    // Pointer and count are kept in step: an empty table is stored as none, and 8-bit bands then
    // go out without translation.
    m_colourTable = count > 0 ? entries : nullptr;
    m_colourCount = m_colourTable != nullptr ? count : 0;
}
