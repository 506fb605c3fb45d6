#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/graphics/GPaint.h"

#include <cstdint>

class GBitmap;
class GRasterPaintImp;

// A pattern paint on a body that several raster paints share. `hatched` is 1
// for hatch brushes, `builtIn` 1 for hatch and solid brushes and 0 for an
// application's pattern; the generators scale patterns by them.
class GRasterPaint : public MPersistentClass<GRasterPaint, GPaint, ClassID::GRasterPaint> {
public:
    GRasterPaint() = default;
    // hatched = first, builtIn = first OR second; a new body holds the bitmap.
    GRasterPaint(const GBitmap& bitmap, int32_t first, int32_t second);
    GRasterPaint(const GRasterPaint& other);
    GRasterPaint& operator=(const GRasterPaint& other);
    ~GRasterPaint() override;

    // Hand this paint to the device as its pen or brush pattern
    // (setPenPattern, setBrushPattern) and answer the device's status.
    [[nodiscard]] uint16_t sendAsPen(GVisitor* visitor) override;
    [[nodiscard]] uint16_t sendAsBrush(GVisitor* visitor) override;
    // The bodies only: both null, or equivalent.
    bool isEquivalent(const MPersistentObject* other) const override;

    // 0 without a body.
    virtual int16_t patternId() const;
    // The body's bitmap; a paint without a body makes an empty one first.
    virtual GBitmap* bitmap();
    virtual int32_t hatched() const { return m_hatched; }
    virtual int32_t builtIn() const { return m_builtIn; }
    // Does nothing without a body.
    virtual void setPatternId(int16_t id);

    GRasterPaintImp* body() const { return m_body; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    void hold(GRasterPaintImp* body);
    void release();

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    GRasterPaintImp* m_body = nullptr;
    int32_t m_hatched = 0;
    int32_t m_builtIn = 0;
};

extern template class MPersistentClass<GRasterPaint, GPaint, ClassID::GRasterPaint>;
