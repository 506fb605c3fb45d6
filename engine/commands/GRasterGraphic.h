#pragma once
#include "engine/commands/CommandExtraction.h"
#include "engine/commands/GGraphic.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GRect.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/raster/GBitmap.h"

#include <cstdint>

class GClip;

// One block of pixels: the part of a bitmap to draw (the source rectangle, in
// the bitmap's pixels, right and bottom exclusive) and where it lands on the
// page (the destination rectangle), the source stretched to fill it. Both
// rectangles are normalised by whoever makes the block.
//
// The command holds its bitmaps by handle and never copies pixels: copies and
// assignment share the bodies. A block made over a bitmap that borrows the
// caller's pixels needs ownData before that memory goes. The second bitmap is
// carried, compared and stored with the block, and read by no generator.
//
// Stored form after the graphic part: version word 1, the bitmap as an object
// (class 551), the source then the destination rectangle as four signed
// 16-bit values each (left, top, right, bottom), then the second bitmap.
class GRasterGraphic : public MPersistentClass<GRasterGraphic, GGraphic, ClassID::GRasterGraphic> {
public:
    GRasterGraphic() = default;
    // Key 0; `state` is a graphics bundle or null.
    GRasterGraphic(const GBitmap& bitmap, MPersistentObject* state, const GRect& sourceRect,
        const GRect& destinationRect, const GBitmap& secondBitmap);
    GRasterGraphic(const GBitmap& bitmap, const GRect& sourceRect, const GRect& destinationRect,
        const GBitmap& secondBitmap, MPersistentObject* state, const int32_t& key);
    GRasterGraphic(const GRasterGraphic& other) = default;
    GRasterGraphic& operator=(const GRasterGraphic& other) = default;

    // Itself; or the same class, equivalent graphic parts and bitmaps (same
    // or equivalent bodies), and equal rectangles.
    bool isEquivalent(const MPersistentObject* other) const override;
    // The bitmap's body takes its own copy of borrowed pixels; the second
    // bitmap is left as it is.
    void ownData() override;
    // visitRasterGraphic.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;
    // 1 when the destination is already in device pixels.
    virtual int32_t isPreScaled() const { return 0; }

    // Handles sharing the bodies.
    GBitmap bitmap() const { return m_bitmap; }
    GBitmap secondBitmap() const { return m_secondBitmap; }
    void sourceRect(GRect& out) const { out = m_sourceRect; }
    void destinationRect(GRect& out) const { out = m_destinationRect; }

    // The part of the block that `clip` leaves visible: the source part,
    // rounded outwards so that no partly visible pixel is lost, and the
    // destination mapped back from it. Both are (0, 0, 0, 0) when nothing is
    // visible; a block that is not clipped (no clip, a clip box holding the
    // whole destination, a clip that keeps marks outside) is answered whole.
    // Answers 0 when rounding made the destination differ from the visible
    // box, else 1.
    int32_t clipRects(const GClip* clip, GRect& source, GRect& destination) const;

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    GBitmap m_bitmap;
    GRect m_sourceRect;
    GRect m_destinationRect;
    GBitmap m_secondBitmap;
};

extern template class MPersistentClass<GRasterGraphic, GGraphic, ClassID::GRasterGraphic>;

// Read back with `source >> pointer` (CommandExtraction.h).
