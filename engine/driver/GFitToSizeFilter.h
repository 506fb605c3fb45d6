#pragma once
#include "engine/device/GMedia.h"
#include "engine/device/GPeripheral.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GPoint.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/graphics/GTransformAttribute.h"

#include <cstdint>

class GJobContext;

// The geometry the fit rule works on, in dots: paper size, printable origin
// (left, top) and printable size.
struct FitArea {
    GPoint paper;
    GPoint origin;
    GPoint printable;

    static FitArea of(const GMedia& media)
    {
        return {media.paperSize(), media.printableOrigin(), media.printableSize()};
    }
};

// The transform that puts a page laid out for `page` onto `target`. Centring
// (scaleToFit false) moves the page so that the two papers share their
// centre, scale 1. Scaling uses the single-precision quotient s of the
// limiting printable extents and maps each length v to v x s, computed in
// double precision and truncated toward zero: the page is aligned with the
// target's printable origin along the limiting axis and centred along the
// other without leaving the target's printable area. A page or target whose
// printable width or height is not positive is not fitted (identity).
GTransformAttribute FitRule(const FitArea& target, const FitArea& page, bool scaleToFit);

// Prints pages laid out for one paper on the target medium under key 273 of
// the document state (with key 270 = 1): the document and every page that
// is not already on the target get the target medium, and the page's
// transform gets the fit transform outside it, centring (key 271 = 0) or
// scaling to fit. Drawing commands get the last fit transform outside
// their own.
class GFitToSizeFilter : public MPersistentClass<GFitToSizeFilter, GPeripheral, ClassID::GFitToSizeFilter> {
public:
    GFitToSizeFilter();
    GFitToSizeFilter(const RWCString& name, GState* defaultState, GConfiguration* configuration, const int32_t& key);
    GFitToSizeFilter(const GFitToSizeFilter& other) = default;
    GFitToSizeFilter& operator=(const GFitToSizeFilter& other) = delete;

    [[nodiscard]] MHandle<GCommand> processCommand(const MHandle<GCommand>& command) override;
    void updateState(MPersistentObject*) override { }
    void sendState(const int32_t&) override { }
    int32_t isReady() const override { return 1; }
    // (0, 0) for mode word 3; the fit scale of a page in `state` when the
    // job settings ask for fitting and its medium is not the target; else
    // (1, 1).
    GScaleFactors scaleFactors(MPersistentObject* jobSettings, GState* state, int32_t page, int32_t* mode) override;
    // 10 when the document scales to fit, else 0.
    int32_t capabilities() const override { return m_fitMode != 0 ? 10 : 0; }

    // The fit rule in this filter's mode; the caller owns the result.
    [[nodiscard]] GTransformAttribute* fitTransform(const GMedia& target, const GMedia& page) const;
    static GPoint swapped(const GPoint& pair) { return GPoint(pair.y(), pair.x()); }

    const GTransformAttribute& transform() const { return m_transform; }
    const GMedia& targetMedia() const { return m_targetMedia; }
    int32_t fitMode() const { return m_fitMode; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    void startDocument(GCommand& start);
    void startPage(GCommand& pageStart);
    // A copy of the target turned for `orientation` by the job context.
    GMedia selectedTarget(const MPersistentObject* state) const;

    GTransformAttribute m_transform;
    GMedia m_pageMedia;
    GMedia m_targetMedia;
    int32_t m_fitMode = 0;
    GJobContext* m_jobContext = nullptr;  // borrowed for the document
};

extern template class MPersistentClass<GFitToSizeFilter, GPeripheral, ClassID::GFitToSizeFilter>;
