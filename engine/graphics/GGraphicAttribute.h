#pragma once
#include "engine/attributes/GAttribute.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

// Base of the graphic attributes (pens, brushes, caps, joins, clips, fill
// mode, raster operation, halftone, colour map). Interchangeable classes
// answer one family ID from classID, so a state keeps one of a family per
// key.
class GGraphicAttribute : public MPersistentClass<GGraphicAttribute, GAttribute, ClassID::GGraphicAttribute> {
public:
    GGraphicAttribute() = default;
    explicit GGraphicAttribute(const int32_t& key) : MPersistentClass(key) { }
    GGraphicAttribute(const GGraphicAttribute& other) = default;
    GGraphicAttribute& operator=(const GGraphicAttribute& other) = default;

    // Keys equal; subclasses compare isA before calling it.
    bool isEquivalent(const MPersistentObject* other) const override;

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
};

extern template class MPersistentClass<GGraphicAttribute, GAttribute, ClassID::GGraphicAttribute>;
