// Block transfers of the DDI device onto bitmap surfaces the graphics
// engine manages: handed back to the engine, with sources it cannot take
// as they are converted first.
#include "render/GDeviceNT.h"

#include <algorithm>
#include <cstdint>

namespace {

// Bits per pixel of a target format a source is converted to; 0 for one
// the conversion does not make (the source then goes as it is): the direct
// formats of 16 and 32 bits and the run-length ones.
ULONG targetBits(ULONG format)
{
    const bool made = format == BMF_1BPP || format == BMF_4BPP || format == BMF_8BPP || format == BMF_24BPP;
    return made ? bitsOfFormat(format) : 0;
}

// The offset that lines a halftone made at (0, 0) of a bitmap up with the
// target it is copied to at `at`: (16 - at mod 16) mod 16.
LONG halftoneOffset(LONG at) { return (16 - (at & 15)) & 15; }

// A source or mask surface as the engine is to read it: the caller's, or a
// converted copy that goes (unlocked and deleted) with the holder.
class ConvertedSurface {
public:
    ConvertedSurface(SURFOBJ* surface, POINTL* point) : m_surface(surface), m_point(point) { }
    ConvertedSurface(const ConvertedSurface&) = delete;
    ConvertedSurface& operator=(const ConvertedSurface&) = delete;
    ~ConvertedSurface()
    {
        if (m_copy != nullptr) EngUnlockSurface(m_copy);
        if (m_bitmap != nullptr) EngDeleteSurface(reinterpret_cast<HSURF>(m_bitmap));
    }

    SURFOBJ* surface() const { return m_surface; }
    POINTL* point() { return m_point; }
    bool converted() const { return m_copy != nullptr; }

    // Converts the surface unless it already has the format and `width` x
    // `height` is the size of `target`: a bitmap of the target's size in the
    // format, filled by a stretch from the surface's `width` x `height` at
    // the point. False when the conversion fails.
    bool convert(
        SURFOBJ* targetSurface, ULONG format, const RECTL& target, LONG width, LONG height, XLATEOBJ* translation)
    {
        if (m_surface == nullptr) return true;
        const int64_t targetWidth = int64_t {target.right} - target.left;
        const int64_t targetHeight = int64_t {target.bottom} - target.top;
        if (m_surface->iBitmapFormat == format && width == targetWidth && height == targetHeight) return true;
        const ULONG bits = targetBits(format);
        // Nothing to draw, or a format the conversion does not make: the
        // engine gets the surface as it is.
        if (bits == 0 || targetWidth <= 0 || targetHeight <= 0 || width <= 0 || height <= 0) return true;
        if (targetWidth > INT32_MAX || targetHeight > INT32_MAX) return false;
        const uint64_t rowBytes = (uint64_t(targetWidth) * bits + 31) / 32 * 4;
        if (rowBytes > INT32_MAX) return false;
        const SIZEL size {LONG(targetWidth), LONG(targetHeight)};
        m_bitmap = EngCreateBitmap(size, LONG(rowBytes), format, m_surface->fjBitmap & BMF_TOPDOWN, nullptr);
        if (m_bitmap == nullptr) return false;
        (void)EngAssociateSurface(reinterpret_cast<HSURF>(m_bitmap), targetSurface->hdev, 0);
        m_copy = EngLockSurface(reinterpret_cast<HSURF>(m_bitmap));
        if (m_copy == nullptr) return false;
        CLIPOBJ* whole = EngCreateClip();
        if (whole == nullptr) return false;
        whole->rclBounds = {0, 0, size.cx, size.cy};
        whole->iDComplexity = DC_RECT;
        whole->iFComplexity = FC_RECT;
        whole->iMode = TC_RECTANGLES;
        RECTL into {0, 0, size.cx, size.cy};
        const POINTL from = m_point != nullptr ? *m_point : POINTL {0, 0};
        RECTL source {from.x, from.y, LONG(int64_t {from.x} + width), LONG(int64_t {from.y} + height)};
        POINTL halftone {halftoneOffset(target.left), halftoneOffset(target.top)};
        const ULONG mode = m_surface->iBitmapFormat == BMF_1BPP ? BLACKONWHITE : HALFTONE;
        const BOOL filled = EngStretchBlt(
            m_copy, m_surface, nullptr, whole, translation, nullptr, &halftone, &into, &source, nullptr, mode);
        EngDeleteClip(whole);
        if (!filled) return false;
        m_surface = m_copy;
        m_point = &m_origin;
        return true;
    }

private:
    SURFOBJ* m_surface;
    POINTL* m_point;
    HBITMAP m_bitmap = nullptr;
    SURFOBJ* m_copy = nullptr;
    POINTL m_origin {0, 0};
};

RECTL normalised(const RECTL& r)
{
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

}  // namespace

BOOL GDeviceNT::bitBltOnBitmap(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
    RECTL* targetRect, POINTL* sourcePoint, LONG sourceWidth, LONG sourceHeight, POINTL* maskPoint, BRUSHOBJ* brush,
    POINTL* brushOrigin, ULONG rop4)
{
    if (target == nullptr || targetRect == nullptr) return FALSE;
    const RECTL box = normalised(*targetRect);
    // The engine takes 1-bit masks only: a mask keeps its format.
    ConvertedSurface maskUsed(mask, maskPoint);
    if (!maskUsed.convert(target, BMF_1BPP, box, sourceWidth, sourceHeight, nullptr)) return FALSE;
    ConvertedSurface sourceUsed(source, sourcePoint);
    if (!sourceUsed.convert(target, target->iBitmapFormat, box, sourceWidth, sourceHeight, translation)) return FALSE;
    return EngBitBlt(target, sourceUsed.surface(), maskUsed.surface(), clip,
        sourceUsed.converted() ? nullptr : translation, targetRect, sourceUsed.point(), maskUsed.point(), brush,
        brushOrigin, rop4);
}

BOOL GDeviceNT::copyBitsOnBitmap(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
    RECTL* targetRect, POINTL* sourcePoint, LONG sourceWidth, LONG sourceHeight)
{
    if (target == nullptr || targetRect == nullptr) return FALSE;
    ConvertedSurface sourceUsed(source, sourcePoint);
    if (!sourceUsed.convert(
            target, target->iBitmapFormat, normalised(*targetRect), sourceWidth, sourceHeight, translation))
        return FALSE;
    return EngCopyBits(target, sourceUsed.surface(), clip, sourceUsed.converted() ? nullptr : translation, targetRect,
        sourceUsed.point());
}

BOOL GDeviceNT::stretchBltOnBitmap(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
    XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect,
    POINTL* maskPoint, ULONG mode)
{
    if (target == nullptr || targetRect == nullptr) return FALSE;
    // A rectangle clip is narrowed to the target rectangle for the call.
    struct Narrowing {
        CLIPOBJ* clip = nullptr;
        RECTL saved {};
        ~Narrowing()
        {
            if (clip != nullptr) clip->rclBounds = saved;
        }
    } narrowing;
    if (clip != nullptr && clip->iDComplexity != DC_COMPLEX && clip->iFComplexity == FC_RECT) {
        narrowing.clip = clip;
        narrowing.saved = clip->rclBounds;
        const RECTL box = normalised(*targetRect);
        RECTL& bounds = clip->rclBounds;
        bounds.left = std::max(bounds.left, box.left);
        bounds.top = std::max(bounds.top, box.top);
        bounds.right = std::max(bounds.left, std::min(bounds.right, box.right));
        bounds.bottom = std::max(bounds.top, std::min(bounds.bottom, box.bottom));
    }
    const bool sameFormat = source != nullptr && source->iBitmapFormat == target->iBitmapFormat;
    return EngStretchBlt(target, source, mask, clip, translation, adjustment, halftoneOrigin, targetRect, sourceRect,
        maskPoint, sameFormat ? mode : HALFTONE);
}
