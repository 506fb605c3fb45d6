// Block transfers of the DDI device: raster graphics over bitmaps made from
// the graphics engine's source surfaces.
#include "engine/attributes/SettingReader.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/SettingsTree.h"
#include "engine/commands/GPreScaledRasterGraphic.h"
#include "engine/commands/GRasterGraphic.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/graphics/GColorVector.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/graphics/GRasterOperation.h"
#include "engine/raster/GBitmap.h"
#include "engine/raster/GLZWCodec.h"
#include "engine/raster/GPaletteTable.h"
#include "render/DeviceCoordinates.h"
#include "render/GDeviceNT.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <vector>

namespace {

// Turns the engine's block transfer calls into graphics sent down the device's own drawing path.
// The three entry points check the call state, put the target rectangle in order, have the source
// surface converted to a GBitmap, and pass a raster graphic with its draw bundle and raster
// operation to sendTransfer. The conversion expands run-length data, mirrors rows, builds a
// palette or reduces colours to grey as the source and the job settings require. Its last result
// is kept in a one-entry cache on the device, which every miss empties. A source that cannot be
// converted is skipped and still reported to the engine as TRUE.
constexpr LONG kLargestSource = 32767;
// A four-way operation holds two ternary codes, one in each byte. Both are CC here, so the source
// is copied whatever a mask says.
constexpr uint16_t kSourceCopyRop = 0xCCCC;
// The low byte CC copies the source where a mask bit is set, and the high byte AA keeps the
// destination elsewhere.
constexpr uint16_t kMaskedStretchRop = 0xAACC;
// The depth mode of 24-bit colour jobs.
constexpr int32_t kColourDepth24 = 1;
// An LZW block holds the uncompressed size first, and is never smaller.
constexpr size_t kLeastLzwBlock = 104;

bool isRunLength(ULONG format) { return format == BMF_4RLE || format == BMF_8RLE; }

// 32-bit colours: high red has red in bits 16-23, low red in bits 0-7.
GRGBColor* colourOf(ULONG value, bool highRed)
{
    // The casts keep the lowest byte of each shifted value. For 0x00FF8040 the low byte is 40 and
    // the high one FF, so high red gives red FF, green 80, blue 40, and low red gives red 40,
    // green 80, blue FF. The caller owns the colour returned.
    const auto low = static_cast<uint8_t>(value);
    const auto high = static_cast<uint8_t>(value >> 16);
    return new GRGBColor(highRed ? high : low, static_cast<uint8_t>(value >> 8), highRed ? low : high, 255);
}

// A setting that is absent or has no number reads as 0, so callers can treat it as switched off.
int16_t settingValue(const GAttributeComposite* tree, int32_t key)
{
    return AttributeNumber(SettingEntry(tree, key)).value_or(0);
}

// A temporary surface the engine made, unlocked and deleted with the holder.
struct TemporarySurface {
    HBITMAP bitmap = nullptr;
    SURFOBJ* surface = nullptr;
    // The lock is given up before the bitmap is deleted. Either member may still be null, so an
    // early return at any step of the expansion cleans up just what was made.
    ~TemporarySurface()
    {
        if (surface != nullptr) EngUnlockSurface(surface);
        if (bitmap != nullptr) EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
    }
};

// The surface's rows as they lie in memory with each row's pixels in
// reverse order; rows of `stride` bytes.
std::unique_ptr<uint8_t[]> mirroredRows(const uint8_t* bits, uint64_t stride, LONG width, LONG height, uint8_t depth)
{
    // The buffer starts zeroed because the sub-byte branch below only ORs pixels in, and so that
    // the padding at the end of a row is defined. At least one byte is allocated.
    std::unique_ptr<uint8_t[]> rows(new uint8_t[std::max<uint64_t>(stride * uint64_t(height), 1)]());
    for (LONG y = 0; y < height; ++y) {
        const uint8_t* from = bits + stride * uint64_t(y);
        uint8_t* to = rows.get() + stride * uint64_t(y);
        if (depth >= 8) {
            // Whole-byte pixels move as units, so the bytes within a pixel keep their order. At 24
            // bits and a width of 5, pixel 0 goes to byte 12 and pixel 4 to byte 0.
            const size_t size = depth / 8;
            for (LONG x = 0; x < width; ++x)
                std::memcpy(to + size * size_t(width - 1 - x), from + size * size_t(x), size);
            continue;
        }
        // Pixels of 1 or 4 bits, the first in the high bits of a byte.
        const unsigned mask = (1u << depth) - 1;
        for (LONG x = 0; x < width; ++x) {
            // Positions are counted in bits from the start of the row. At 4 bits and a width of 3,
            // pixel 0 is read from the high half of byte 0 and lands at bit 8, the high half of
            // byte 1. Mirroring runs over the width, not the stride, so padding stays at the end
            // of the row.
            const uint64_t at = uint64_t(x) * depth;
            const unsigned pixel = (from[at / 8] >> (8 - depth - at % 8)) & mask;
            const uint64_t target = uint64_t(width - 1 - x) * depth;
            to[target / 8] = static_cast<uint8_t>(to[target / 8] | pixel << (8 - depth - target % 8));
        }
    }
    return rows;
}

}  // namespace

// The answer for run-length formats must match the BMF_8BPP surface that bitmapFromSurface expands
// them into, since its stride and palette choice rest on this value. A 4-bit run-length source
// therefore counts as 8 bits too.
uint8_t bitsOfFormat(ULONG format)
{
    // A run-length bitmap is taken as its 8-bit expansion.
    if (format == BMF_4RLE || format == BMF_8RLE) return 8;
    return static_cast<uint8_t>(BitsOfBitmapFormat(format));
}

BOOL GDeviceNT::bitBlt(SURFOBJ*, SURFOBJ* source, SURFOBJ*, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* targetRect,
    POINTL* sourcePoint, POINTL*, BRUSHOBJ* brush, POINTL* brushOrigin, ULONG rop4)
{
    // A call that comes in the wrong state, while drawing is suppressed or without a target draws
    // nothing, yet reports success to the engine.
    if (checkCallState(eCall_Drawing) != 0 || m_drawingSuppressed != 0 || targetRect == nullptr) return TRUE;
    const RECTL& t = *targetRect;
    const GRect destination = normalisedRect(t.left, t.top, t.right, t.bottom);
    // Without a source the transfer is a plain rectangle painted with the brush, and the low 16
    // bits of the engine's operation code decide how it combines with the page.
    if (source == nullptr) {
        std::unique_ptr<GGraphicBundle> bundle(
            newDrawBundle(clip, brush, brushOrigin, nullptr, nullptr, nullptr, nullptr, 0xFFFF));
        return sendTransfer(std::make_unique<GRectangleGraphic>(destination, nullptr, 0), std::move(bundle),
            static_cast<uint16_t>(rop4));
    }
    if (source->sizlBitmap.cx > kLargestSource || source->sizlBitmap.cy > kLargestSource) return TRUE;
    const POINTL from = sourcePoint != nullptr ? *sourcePoint : POINTL {0, 0};
    // The subtraction is done in 64 bits so that extreme coordinates cannot overflow it. The
    // source area takes the target's size, which makes this a one-to-one copy: a target of
    // (10,20)-(110,70) with source point (5,5) reads (5,5)-(105,55).
    const int64_t width = int64_t {destination.right()} - destination.left();
    const int64_t height = int64_t {destination.bottom()} - destination.top();
    const GRect sourceRect = normalisedRect(from.x, from.y, from.x + width, from.y + height);
    // The whole surface is converted, not just the part drawn. The source rectangle given to the
    // graphic selects the part, and the cached bitmap can serve later calls that draw other parts
    // of the same surface.
    const RECTL bounds {0, 0, source->sizlBitmap.cx, source->sizlBitmap.cy};
    const std::unique_ptr<GBitmap> bitmap(bitmapFromSurface(source, translation, bounds, 0, 0));
    if (!bitmap) return TRUE;
    std::unique_ptr<GGraphicBundle> bundle(
        newDrawBundle(clip, brush, brushOrigin, nullptr, nullptr, nullptr, nullptr, 0xFFFF));
    std::unique_ptr<GGraphic> graphic;
    if (pageScaling() != 0 || usesRenderMode(0) != 0)
        graphic = std::make_unique<GPreScaledRasterGraphic>(*bitmap, nullptr, sourceRect, destination, GBitmap());
    else
        graphic = std::make_unique<GRasterGraphic>(*bitmap, nullptr, sourceRect, destination, GBitmap());
    return sendTransfer(std::move(graphic), std::move(bundle), static_cast<uint16_t>(rop4));
}

BOOL GDeviceNT::stretchBlt(SURFOBJ*, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
    COLORADJUSTMENT*, POINTL*, RECTL* targetRect, RECTL* sourceRect, POINTL*, ULONG)
{
    if (checkCallState(eCall_Drawing) != 0 || m_drawingSuppressed != 0 || source == nullptr || targetRect == nullptr ||
        sourceRect == nullptr)
        return TRUE;
    const RECTL& t = *targetRect;
    const RECTL& s = *sourceRect;
    // A target whose right edge lies left of its left edge, such as 200 to 100, asks for a
    // mirrored image. This has to be read from the raw rectangle, because the normalised one no
    // longer shows the direction.
    const int32_t flipHorizontal = t.right < t.left ? 1 : 0;
    const int32_t flipVertical = t.bottom < t.top ? 1 : 0;
    const GRect destination = normalisedRect(t.left, t.top, t.right, t.bottom);
    const GRect from = normalisedRect(s.left, s.top, s.right, s.bottom);
    const RECTL bounds {0, 0, source->sizlBitmap.cx, source->sizlBitmap.cy};
    const std::unique_ptr<GBitmap> bitmap(bitmapFromSurface(source, translation, bounds, flipVertical, flipHorizontal));
    if (!bitmap) return TRUE;
    std::unique_ptr<GGraphicBundle> bundle(
        newDrawBundle(clip, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0xFFFF));
    std::unique_ptr<GGraphic> graphic;
    if (pageScaling() != 0)
        graphic = std::make_unique<GPreScaledRasterGraphic>(*bitmap, nullptr, from, destination, GBitmap());
    else
        graphic = std::make_unique<GRasterGraphic>(*bitmap, nullptr, from, destination, GBitmap());
    // The engine's own operation code is not used here: the presence of a mask alone chooses
    // between the two fixed codes.
    return sendTransfer(std::move(graphic), std::move(bundle), mask != nullptr ? kMaskedStretchRop : kSourceCopyRop);
}

// A straight copy with no brush and a fixed source-copy operation. Unlike the other two transfers
// it sends a plain raster graphic whatever the page scaling.
BOOL GDeviceNT::copyBits(
    SURFOBJ*, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* targetRect, POINTL* sourcePoint)
{
    if (checkCallState(eCall_Drawing) != 0 || m_drawingSuppressed != 0 || source == nullptr || targetRect == nullptr)
        return TRUE;
    const RECTL& t = *targetRect;
    const GRect destination = normalisedRect(t.left, t.top, t.right, t.bottom);
    const POINTL from = sourcePoint != nullptr ? *sourcePoint : POINTL {0, 0};
    const int64_t width = int64_t {destination.right()} - destination.left();
    const int64_t height = int64_t {destination.bottom()} - destination.top();
    const GRect sourceRect = normalisedRect(from.x, from.y, from.x + width, from.y + height);
    const RECTL bounds {0, 0, source->sizlBitmap.cx, source->sizlBitmap.cy};
    const std::unique_ptr<GBitmap> bitmap(bitmapFromSurface(source, translation, bounds, 0, 0));
    if (!bitmap) return TRUE;
    std::unique_ptr<GGraphicBundle> bundle(
        newDrawBundle(clip, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0xFFFF));
    return sendTransfer(std::make_unique<GRasterGraphic>(*bitmap, nullptr, sourceRect, destination, GBitmap()),
        std::move(bundle), kSourceCopyRop);
}

// Takes over both objects. The operation has to be set on the bundle before the bundle is released
// to the graphic, and the graphic is released to sendGraphic last. If the code yields no
// operation, the bundle goes without one being set here; a null bundle leaves the graphic's state
// untouched.
BOOL GDeviceNT::sendTransfer(std::unique_ptr<GGraphic> graphic, std::unique_ptr<GGraphicBundle> bundle, uint16_t rop)
{
    if (bundle) {
        if (GRasterOperation* operation = newRasterOperationForCode(rop)) bundle->setRasterOperation(operation);
        graphic->setState(bundle.release());
    }
    return sendGraphic(graphic.release()) ? TRUE : FALSE;
}

// Clearing the pointer and the identifier makes the next lookup miss, since a hit needs both to be
// non-zero. Calling it with an empty cache does no harm.
void GDeviceNT::dropBitmapCache()
{
    delete m_cachedBitmap;
    m_cachedBitmap = nullptr;
    m_cachedUniq = 0;
}

// Returns a new bitmap that the caller owns, or null when the surface cannot be used. A cache hit
// returns at once; otherwise the surface is checked, expanded if run-length, and then either
// reduced to grey or wrapped with its palette.
GBitmap* GDeviceNT::bitmapFromSurface(
    SURFOBJ* source, XLATEOBJ* translation, const RECTL& bounds, int32_t flipVertical, int32_t flipHorizontal)
{
    if (source == nullptr) return nullptr;
    // Both directions are packed into one number for the cache: 1 is vertical, 2 horizontal and 3
    // both. The same surface drawn with another flip must not reuse the stored bitmap.
    const int32_t flips = (flipVertical != 0 ? 1 : 0) | (flipHorizontal != 0 ? 2 : 0);
    // The engine uses an identifier of 0 for surfaces that must not be cached, so those never
    // match. Size, byte count and address are compared as well as the identifier.
    if (m_cachedBitmap != nullptr && source->iUniq != 0 && source->iUniq == m_cachedUniq &&
        source->sizlBitmap.cx == m_cachedWidth && source->sizlBitmap.cy == m_cachedHeight &&
        source->cjBits == m_cachedBytes && source->pvBits == m_cachedBits && flips == m_cachedFlips)
        return new GBitmap(*m_cachedBitmap);
    // The old entry goes before any of the checks below can fail, so a failed conversion leaves
    // the cache empty.
    dropBitmapCache();
    const uint8_t bits = bitsOfFormat(source->iBitmapFormat);
    if (bits == 0 || source->pvBits == nullptr || source->sizlBitmap.cx <= 0 || source->sizlBitmap.cy <= 0)
        return nullptr;
    const GRect box = normalisedRect(bounds.left, bounds.top, bounds.right, bounds.bottom);
    // Rows are padded to 32 bits. A 1-bit row of 33 pixels takes (33 + 31) / 32 * 4 = 8 bytes, and
    // a 24-bit row of 5 pixels takes 16. The sum is done in 64 bits to keep wide rows from
    // overflowing.
    const uint64_t stride = (uint64_t(source->sizlBitmap.cx) * bits + 31) / 32 * 4;

    // Run-length sources: the engine expands them into an 8-bit top-down
    // surface with rows of the width rounded up to 4 bytes. The expansion
    // keeps the source's indices: the palette made from the translation
    // below turns them into colours, and translating them here as well
    // would look colours up as indices.
    TemporarySurface expanded;
    SURFOBJ* surface = source;
    if (isRunLength(source->iBitmapFormat)) {
        // The null bits pointer has the engine allocate the pixels. The stride was computed from 8
        // bits per pixel, so it fits this format.
        expanded.bitmap =
            EngCreateBitmap(source->sizlBitmap, static_cast<LONG>(stride), BMF_8BPP, BMF_TOPDOWN, nullptr);
        if (expanded.bitmap == nullptr) return nullptr;
        expanded.surface = EngLockSurface(reinterpret_cast<HSURF>(expanded.bitmap));
        if (expanded.surface == nullptr) return nullptr;
        RECTL whole {0, 0, source->sizlBitmap.cx, source->sizlBitmap.cy};
        POINTL origin {0, 0};
        if (!EngCopyBits(expanded.surface, source, nullptr, nullptr, &whole, &origin)) return nullptr;
        surface = expanded.surface;
    }
    // The rows are read by stride and height from here on, so a surface whose buffer is shorter
    // than that is refused before anything touches it.
    if (stride * uint64_t(surface->sizlBitmap.cy) > surface->cjBits) return nullptr;

    std::unique_ptr<GBitmap> bitmap;
    const GAttributeComposite* tree = settings();
    const bool stored = settingValue(tree, eAttr_Booklet) != 0 || SettingsTree::printsBacksByHand(tree) ||
        settingValue(tree, eAttr_ReversePageOrder) != 0;
    // Only sources that carry colours directly, at 16 bits and more, are turned to grey, and only
    // when the job is not in 24-bit colour and one of the three settings is on. Paletted sources
    // keep their indices and take the other branch.
    if (bits >= 16 && colorKind() != kColourDepth24 && stored) {
        bitmap.reset(greyBitmap(surface, bits, bounds, flipVertical != 0, flipHorizontal != 0));
    } else {
        GBitmapDescription d;
        d.data = static_cast<uint8_t*>(surface->pvBits);
        d.dataSize = surface->cjBits;
        d.rowAlignment = 4;
        d.bounds = box;
        d.bitsPerPixel = bits;
        const bool topDown = (surface->fjBitmap & BMF_TOPDOWN) != 0;
        // A vertical flip moves no pixels; it only reverses the declared row order. A top-down
        // surface becomes bottom-up when flipped, and a bottom-up one becomes top-down.
        d.bottomUp = topDown == (flipVertical != 0) ? 1 : 0;
        // Only pixels below 16 bits are indices that need a palette.
        std::unique_ptr<GPaletteTable> palette(bits < 16 ? paletteFor(translation, source->iBitmapFormat) : nullptr);
        // Mirroring leaves the rows in their memory order, so the row direction set above still
        // holds for the new buffer.
        if (flipHorizontal != 0) {
            // The mirrored rows belong to the bitmap.
            std::unique_ptr<uint8_t[]> rows = mirroredRows(static_cast<const uint8_t*>(surface->pvBits), stride,
                surface->sizlBitmap.cx, surface->sizlBitmap.cy, bits);
            d.data = rows.get();
            d.dataSize = static_cast<uint32_t>(stride * uint64_t(surface->sizlBitmap.cy));
            bitmap.reset(newOwnedBitmap(d, std::move(rows), std::move(palette)));
        } else {
            bitmap.reset(newOwnedBitmap(d, nullptr, std::move(palette)));
            // An expanded source goes with this call: the bitmap keeps a copy.
            if (surface != source) bitmap->ownData();
        }
    }
    if (!bitmap) return nullptr;
    // Expanded run-length sources are not cached, so each call expands them again.
    if (source->iUniq != 0 && surface == source) {
        m_cachedBitmap = new GBitmap(*bitmap);
        m_cachedUniq = source->iUniq;
        m_cachedWidth = source->sizlBitmap.cx;
        m_cachedHeight = source->sizlBitmap.cy;
        m_cachedBytes = source->cjBits;
        m_cachedBits = source->pvBits;
        m_cachedFlips = flips;
    }
    return bitmap.release();
}

// Reads the surface line by line as grey, applies both flips while doing so, and returns an 8-bit
// bitmap with a 256-step grey palette. The pixels are LZW-compressed when that fits, and kept
// plain otherwise.
GBitmap* GDeviceNT::greyBitmap(
    SURFOBJ* surface, uint8_t bits, const RECTL& bounds, bool flipVertical, bool flipHorizontal)
{
    const LONG width = surface->sizlBitmap.cx;
    const LONG height = surface->sizlBitmap.cy;
    GBitmapDescription wrap;
    wrap.data = static_cast<uint8_t*>(surface->pvBits);
    wrap.dataSize = surface->cjBits;
    wrap.rowAlignment = 4;
    wrap.bounds = GRect(0, 0, clampToShort(width), clampToShort(height));
    wrap.bitsPerPixel = bits;
    wrap.bottomUp = (surface->fjBitmap & BMF_TOPDOWN) != 0 ? 0 : 1;
    const GBitmap colour(wrap);
    // Grey rows padded to 4 bytes, top row first.
    const size_t greyStride = (static_cast<size_t>(width) + 3) / 4 * 4;
    std::string rows(greyStride * static_cast<size_t>(height), '\0');
    for (LONG y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint8_t*>(rows.data()) + greyStride * static_cast<size_t>(y);
        (void)colour.getScanLine(row, 0, width, static_cast<int>(flipVertical ? height - 1 - y : y), eRowFormat_Gray);
        // Only the pixels are reversed. Including the padding would shift the image to the right.
        if (flipHorizontal) std::reverse(row, row + width);
    }

    GBitmapDescription d;
    d.rowAlignment = 4;
    d.bounds = normalisedRect(bounds.left, bounds.top, bounds.right, bounds.bottom);
    d.bitsPerPixel = 8;
    // The vector borrows its colours; the table copies them.
    std::vector<GRGBColor> levels;
    // The reserve is essential: greys keeps pointers into this vector, and a reallocation while it
    // grows would leave them dangling.
    levels.reserve(256);
    GColorVector greys;
    for (int i = 0; i < 256; ++i) {
        const auto level = static_cast<uint8_t>(i);
        greys.append(&levels.emplace_back(level, level, level, 255));
    }
    auto palette = std::make_unique<GPaletteTable>(greys);
    if (!rows.empty()) {
        std::istringstream input(rows);
        std::ostringstream output;
        GLZWCodec codec;
        const auto size = static_cast<uint32_t>(rows.size());
        // The uncompressed size goes first, lowest byte first: 300 is written as 2C 01 00 00. The
        // encoder's output follows it in the same stream.
        for (int shift = 0; shift < 32; shift += 8)
            output.put(static_cast<char>(size >> shift));
        // The code fits in the block of the rows and their size, or the rows
        // go as they are.
        std::string block;
        if (codec.encode(input, output) != 0) block = output.str();
        // For 40 bytes of rows the limit is max(44, 104) = 104, and a shorter block is padded with
        // zeros to 104. For 10000 bytes the limit is 10004, and a longer block is dropped in
        // favour of the plain rows.
        if (!block.empty() && block.size() <= std::max(rows.size() + 4, kLeastLzwBlock)) {
            if (block.size() < kLeastLzwBlock) block.resize(kLeastLzwBlock, '\0');
            std::unique_ptr<uint8_t[]> data(new uint8_t[block.size()]);
            std::memcpy(data.get(), block.data(), block.size());
            d.dataSize = static_cast<uint32_t>(block.size());
            d.compression = eCompression_LZW;
            return newOwnedBitmap(d, std::move(data), std::move(palette));
        }
    }
    std::unique_ptr<uint8_t[]> data(new uint8_t[std::max<size_t>(rows.size(), 1)]);
    std::memcpy(data.get(), rows.data(), rows.size());
    d.dataSize = static_cast<uint32_t>(rows.size());
    return newOwnedBitmap(d, std::move(data), std::move(palette));
}

// Builds the bitmap from a description and hands over its buffers. With data, the bitmap is marked
// as owner and the description's pointer is replaced; without data, the pointer already in the
// description is merely borrowed, so that memory has to outlive its use. The palette is handed
// over in both cases and may be null.
GBitmap* GDeviceNT::newOwnedBitmap(
    GBitmapDescription description, std::unique_ptr<uint8_t[]> data, std::unique_ptr<GPaletteTable> palette)
{
    description.owned = data ? 1 : 0;
    if (data) description.data = data.get();
    description.palette = palette.get();
    // Both smart pointers keep hold of their buffers until this constructor has finished, and are
    // released only afterwards.
    const GBitmap body(description);
    // The body holds both from here on.
    (void)data.release();
    (void)palette.release();
    return new GBitmap(body);
}

// Makes the colour table for an indexed source from the engine's translation. It returns null when
// there is no translation or no vector to read; the caller owns the table.
GPaletteTable* GDeviceNT::paletteFor(XLATEOBJ* translation, ULONG sourceFormat)
{
    if (translation == nullptr || translation->cEntries == 0) return nullptr;
    const ULONG* vector = translation->pulXlate;
    // The vector may not be filled in yet, in which case the engine is asked for it.
    if (vector == nullptr && sourceFormat != BMF_16BPP) vector = XLATEOBJ_piVector(translation);
    if (vector == nullptr) return nullptr;
    const auto isRgb = [](USHORT type) { return type == 0 || type == PAL_RGB; };
    const auto isIndexed = [](USHORT type) { return type == PAL_INDEXED || type == PAL_BITFIELDS; };
    const USHORT to = translation->iDstType;
    const USHORT from = translation->iSrcType;
    // Sources below 16 bits index at most 256 colours.
    const ULONG entries = std::min<ULONG>(translation->cEntries, 256);
    // The vector borrows its colours; the table copies them.
    std::vector<std::unique_ptr<GRGBColor>> owned;
    // Each colour is a separate heap object, so the pointers given to the vector below stay valid
    // until the table has copied them.
    owned.reserve(entries);
    GColorVector colours;
    for (ULONG i = 0; i < entries; ++i) {
        bool translated = false;
        bool highRed = true;
        // The pair of palette types decides two things: whether the index must go through the
        // engine's translation or the vector entry is already the colour, and which end of the
        // value holds red. The pair is the same for every entry, so an unsupported pair skips them
        // all and gives a table built from no colours, not null.
        if (isRgb(to) && isRgb(from)) {
        } else if (isRgb(to) && isIndexed(from)) {
            translated = true;
        } else if (isRgb(to) && from == PAL_BGR) {
            highRed = false;
        } else if (to == PAL_BGR && isRgb(from)) {
            highRed = false;
        } else if (to == PAL_BGR && isIndexed(from)) {
            translated = true;
            highRed = false;
        } else if (to == PAL_BGR && from == PAL_BGR) {
        } else {
            continue;
        }
        // For indexed sources the engine maps the index i itself to a target colour; otherwise
        // entry i of the vector is used as it stands.
        const ULONG value = translated ? XLATEOBJ_iXlate(translation, i) : vector[i];
        owned.emplace_back(colourOf(value, highRed));
        colours.append(owned.back().get());
    }
    return new GPaletteTable(colours);
}
