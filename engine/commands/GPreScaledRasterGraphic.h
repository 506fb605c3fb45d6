#pragma once
#include "engine/commands/CommandExtraction.h"
#include "engine/commands/GRasterGraphic.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

// A raster block whose destination is already in device pixels: a generator
// that tells the kinds apart applies only the page origin to it, neither the
// page scale nor the scaling of its printable area. Stored as a raster block.
class GPreScaledRasterGraphic
    : public MPersistentClass<GPreScaledRasterGraphic, GRasterGraphic, ClassID::GPreScaledRasterGraphic> {
public:
    GPreScaledRasterGraphic() = default;
    GPreScaledRasterGraphic(const GBitmap& bitmap, MPersistentObject* state, const GRect& sourceRect,
        const GRect& destinationRect, const GBitmap& secondBitmap)
        : MPersistentClass(bitmap, state, sourceRect, destinationRect, secondBitmap)
    { }
    GPreScaledRasterGraphic(const GBitmap& bitmap, const GRect& sourceRect, const GRect& destinationRect,
        const GBitmap& secondBitmap, MPersistentObject* state, const int32_t& key)
        : MPersistentClass(bitmap, sourceRect, destinationRect, secondBitmap, state, key)
    { }
    GPreScaledRasterGraphic(const GPreScaledRasterGraphic& other) = default;
    GPreScaledRasterGraphic& operator=(const GPreScaledRasterGraphic& other) = default;

    int32_t isPreScaled() const override { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink&) const
    { }
    template <class Source>
    void restoreFields(Source&)
    { }
};

extern template class MPersistentClass<GPreScaledRasterGraphic, GRasterGraphic, ClassID::GPreScaledRasterGraphic>;

// Read back with `source >> pointer` (CommandExtraction.h).
