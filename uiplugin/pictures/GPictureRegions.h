#pragma once
#include "platform/ui/WinUser.h"
#include "uiplugin/features/GFeature.h"

#include <cstdint>

struct GPictureContext;

// The regions of a printer picture: which setting value each region
// stands for, where a click hits, where a selected region is marked, and
// the picture's origin inside its dialog item. The sheet's shared picture
// context is found through the number its UI state holds (keys 0x40000061
// and 0x40000062, the low and high halves).
class GPictureRegions : public GFeature {
public:
    using GFeature::GFeature;

    // Whether the current edit wrote a setting the picture shows.
    virtual int changed() { return 0; }
    // 8 while the overlay is shown (key 320 is 1), else 0.
    virtual int flags();
    // The mark of a region relative to the origin; (0, 0) for none.
    virtual POINT spot(int16_t region);
    // The region at a point of the item, 19 for none.
    virtual int16_t hitTest(int x, int y);
    POINT origin() const { return m_origin; }
    void setOrigin(int x, int y) { m_origin = {x, y}; }
    virtual int16_t value() { return kNoRegion; }
    virtual void setValue(int16_t) { }
    // Marks the selected region: floods the area around its spot with pure
    // green.
    virtual void highlight(const DRAWITEMSTRUCT& item, int16_t region);

    // The shared context, made on first ask; null without a UI state.
    GPictureContext* sharedContext();
    // Forgets the shared context (its handles must be freed already).
    void dropSharedContext();

    static constexpr int16_t kNoRegion = 19;

private:
    POINT m_origin {0, 0};
};
