#include "render/BandText.h"

#include "render/DdiEntries.h"
#include "render/GBandSurfaceNT.h"
#include "render/GDeviceNT.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Glyphs go onto the text bitmap black whatever the brush (mix R2_BLACK).
constexpr ULONG kGlyphsBlackMix = 0x1001;
// The opaque box: pattern copy. The glyphs: the brush where the bitmap is
// black, the band where it is white.
constexpr ULONG kOpaqueBoxRop4 = 0xF0F0;
constexpr ULONG kGlyphsThroughRop4 = 0xB8B8;

LONG clampedLong(int64_t value) { return LONG(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

bool endsExtraList(const RECTL& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

// The white bitmap the glyphs are drawn on, with the rectangle clip of its
// whole extent; unlocked and deleted with the holder.
struct TextBitmap {
    TextBitmap() = default;
    TextBitmap(const TextBitmap&) = delete;
    TextBitmap& operator=(const TextBitmap&) = delete;
    ~TextBitmap()
    {
        if (clip != nullptr) EngDeleteClip(clip);
        if (surface != nullptr) EngUnlockSurface(surface);
        if (handle != nullptr) EngDeleteSurface(reinterpret_cast<HSURF>(handle));
    }

    // A bitmap of the size in the band's format and row order, white.
    bool make(SURFOBJ* band, HDEV hdev, SIZEL size)
    {
        const int64_t rowBytes = (int64_t(size.cx) * bitsOfFormat(band->iBitmapFormat) + 31) / 32 * 4;
        if (rowBytes <= 0 || rowBytes > INT32_MAX) return false;
        handle = EngCreateBitmap(size, LONG(rowBytes), band->iBitmapFormat, band->fjBitmap & BMF_TOPDOWN, nullptr);
        if (handle == nullptr) return false;
        (void)EngAssociateSurface(reinterpret_cast<HSURF>(handle), hdev, 0);
        surface = EngLockSurface(reinterpret_cast<HSURF>(handle));
        clip = surface != nullptr ? EngCreateClip() : nullptr;
        if (clip == nullptr || surface->pvBits == nullptr) return false;
        clip->rclBounds = {0, 0, size.cx, size.cy};
        clip->iDComplexity = DC_RECT;
        clip->iFComplexity = FC_RECT;
        clip->iMode = TC_RECTANGLES;
        clip->fjOptions |= 1;
        std::memset(surface->pvBits, 0xFF, surface->cjBits);
        return true;
    }

    HBITMAP handle = nullptr;
    SURFOBJ* surface = nullptr;
    CLIPOBJ* clip = nullptr;
};

// Moves the positions by minus `at` for one drawing and puts them back as
// they were, whatever the drawing did.
template <class F>
BOOL withPositionsMoved(GLYPHPOS* positions, ULONG count, POINTL at, F draw)
{
    const std::vector<GLYPHPOS> saved(positions, positions + count);
    for (ULONG i = 0; i < count; ++i)
        positions[i].ptl = {
            clampedLong(int64_t(positions[i].ptl.x) - at.x), clampedLong(int64_t(positions[i].ptl.y) - at.y)};
    BOOL answer = FALSE;
    try {
        answer = draw();
    } catch (...) {
        std::copy(saved.begin(), saved.end(), positions);
        throw;
    }
    std::copy(saved.begin(), saved.end(), positions);
    return answer;
}

// Draws the run's glyphs and extra rectangles at 1:1 onto the bitmap, whose
// top left is the page's point `at`. A run the engine hands out in batches
// is drawn a batch at a time from a copy of its record, the extra
// rectangles with the first batch.
BOOL drawGlyphs(TextBitmap& bitmap, POINTL at, STROBJ* string, FONTOBJ* font, RECTL* extra)
{
    BRUSHOBJ black {0, nullptr, 0};
    const auto draw = [&](STROBJ* run, RECTL* rectangles) {
        return EngTextOut(
            bitmap.surface, run, font, bitmap.clip, rectangles, nullptr, &black, nullptr, nullptr, kGlyphsBlackMix);
    };
    if (string->pgp != nullptr)
        return withPositionsMoved(string->pgp, string->cGlyphs, at, [&] { return draw(string, extra); });

    STROBJ copy = *string;
    std::vector<WCHAR> characters;
    if (string->pwszOrg != nullptr) characters.assign(string->pwszOrg, string->pwszOrg + string->cGlyphs);
    copy.pwszOrg = characters.empty() ? nullptr : characters.data();
    BOOL answer = TRUE;
    ULONG done = 0;
    STROBJ_vEnumStart(string);
    for (BOOL more = TRUE; more && done < string->cGlyphs;) {
        ULONG count = 0;
        GLYPHPOS* batch = nullptr;
        more = STROBJ_bEnum(string, &count, &batch);
        count = std::min(count, string->cGlyphs - done);
        if (batch == nullptr || count == 0) break;
        copy.cGlyphs = count;
        copy.pgp = batch;
        answer = withPositionsMoved(batch, count, at, [&] { return draw(&copy, done == 0 ? extra : nullptr); });
        if (copy.pwszOrg != nullptr) copy.pwszOrg += count;
        done += count;
    }
    string->pgp = nullptr;
    return answer;
}

// The glyphs on a bitmap of the run's background box; `target` and `from`
// are where it goes on the page and from which point of it, cut off left of
// and above the page. False when the bitmap cannot be made; an empty box or
// one wholly left of or above the page makes none.
bool glyphsOnBitmap(SURFOBJ* band, SURFOBJ* deviceSurface, STROBJ* string, FONTOBJ* font, RECTL* extra,
    TextBitmap& bitmap, RECTL& target, POINTL& from)
{
    const RECTL bounds = string->rclBkGround;
    const int64_t width = int64_t(bounds.right) - bounds.left;
    const int64_t height = int64_t(bounds.bottom) - bounds.top;
    if (width <= 0 || height <= 0 || bounds.right <= 0 || bounds.bottom <= 0) return true;
    if (width > INT32_MAX || height > INT32_MAX) return false;
    const POINTL at {bounds.left, bounds.top};
    std::vector<RECTL> moved;
    for (const RECTL* r = extra; r != nullptr && !endsExtraList(*r); ++r)
        moved.push_back({clampedLong(int64_t(r->left) - at.x), clampedLong(int64_t(r->top) - at.y),
            clampedLong(int64_t(r->right) - at.x), clampedLong(int64_t(r->bottom) - at.y)});
    if (extra != nullptr) moved.push_back({0, 0, 0, 0});

    if (!bitmap.make(band, deviceSurface->hdev, {LONG(width), LONG(height)})) return false;
    string->rclBkGround = {0, 0, LONG(width), LONG(height)};
    try {
        (void)drawGlyphs(bitmap, at, string, font, extra != nullptr ? moved.data() : nullptr);
    } catch (...) {
        string->rclBkGround = bounds;
        throw;
    }
    string->rclBkGround = bounds;

    target = bounds;
    from = {0, 0};
    if (bounds.left < 0) {
        from.x = clampedLong(-int64_t(bounds.left));
        target.left = 0;
    }
    if (bounds.top < 0) {
        from.y = clampedLong(-int64_t(bounds.top));
        target.top = 0;
    }
    return true;
}

}  // namespace

BOOL DrawTextInBand(GDeviceNT& device, SURFOBJ* deviceSurface, SURFOBJ* band, int route, STROBJ* string, FONTOBJ* font,
    CLIPOBJ* clip, RECTL* extra, RECTL* opaque, BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* origin, ULONG mix)
{
    GBandSurfaceNT& bands = device.bandSurface();
    const ULONG given = foreground != nullptr ? foreground->iSolidColor : 0;
    const bool blackened = foreground != nullptr && device.monochromeSwitch() != 0 && given != 0xFFFFFF;
    if (blackened) foreground->iSolidColor = 0;
    const auto restore = [&] {
        if (blackened) foreground->iSolidColor = given;
    };
    try {
        BOOL answer = TRUE;
        if (route == 2 && !bands.isScaled()) {
            CLIPOBJ* narrowed = clip;
            if (bands.clipToBand(narrowed))
                answer = EngTextOut(band, string, font, narrowed, extra, opaque, foreground, opaqueBrush, origin, mix);
            bands.endDraw();
            restore();
            return answer;
        }
        TextBitmap glyphs;
        RECTL target {};
        POINTL from {};
        if (route == 2 &&
            (string == nullptr || !glyphsOnBitmap(band, deviceSurface, string, font, extra, glyphs, target, from))) {
            bands.endDraw();
            restore();
            return FALSE;
        }
        bands.endDraw();
        ULONG identity[2] = {0, 1};
        XLATEOBJ twoEntries {};
        twoEntries.flXlate = XO_TABLE;
        twoEntries.iSrcType = PAL_INDEXED;
        twoEntries.iDstType = PAL_INDEXED;
        twoEntries.cEntries = 2;
        twoEntries.pulXlate = identity;
        if (opaque != nullptr)
            answer = DrvBitBlt(deviceSurface, nullptr, nullptr, clip, &twoEntries, opaque, nullptr, nullptr,
                opaqueBrush, origin, kOpaqueBoxRop4);
        if (glyphs.surface != nullptr) {
            // The bitmap has the band's format: only 1-bit indices are
            // translated (onto themselves).
            POINTL zero {0, 0};
            answer = DrvBitBlt(deviceSurface, glyphs.surface, nullptr, clip,
                band->iBitmapFormat == BMF_1BPP ? &twoEntries : nullptr, &target, &from, nullptr, foreground, &zero,
                kGlyphsThroughRop4);
        }
        restore();
        return answer;
    } catch (...) {
        restore();
        throw;
    }
}
