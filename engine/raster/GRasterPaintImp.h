#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/raster/GBitmap.h"

#include <cstdint>

// The body that raster paints share: a pattern bitmap and the identifier a
// generator gave its download. The use count (not stored, not part of the
// value) is the number of paints holding the body.
class GRasterPaintImp : public MPersistentClass<GRasterPaintImp, MPersistentObject, ClassID::GRasterPaintImp> {
public:
    GRasterPaintImp() = default;
    explicit GRasterPaintImp(const GBitmap& bitmap) : m_bitmap(bitmap) { }
    GRasterPaintImp(const GRasterPaintImp& other)
        : MPersistentClass(other), m_bitmap(other.m_bitmap), m_patternId(other.m_patternId)
    { }
    GRasterPaintImp& operator=(const GRasterPaintImp& other);

    // Equal pattern identifiers and equivalent bitmaps; keys are not compared.
    bool isEquivalent(const MPersistentObject* other) const override;
    // A new handle on the bitmap, owned by the caller.
    virtual GBitmap* bitmapCopy() const { return new GBitmap(m_bitmap); }

    GBitmap* bitmap() { return &m_bitmap; }
    int16_t patternId() const { return m_patternId; }
    void setPatternId(int16_t id) { m_patternId = id; }
    int16_t useCount() const { return m_useCount; }
    void addUse() { ++m_useCount; }
    // True when no paint holds the body any more and the caller deletes it.
    bool releaseUse() { return --m_useCount <= 0; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    GBitmap m_bitmap;
    int16_t m_patternId = 0;
    int16_t m_useCount = 1;
};

extern template class MPersistentClass<GRasterPaintImp, MPersistentObject, ClassID::GRasterPaintImp>;
