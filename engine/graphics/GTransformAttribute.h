#pragma once
#include "engine/attributes/GAttribute.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GPoint.h"
#include "engine/foundation/GScaleFactors.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

// Rotation (degrees), origin (device units) and scale for a whole page. A
// plain attribute, not a graphic one; its key is 0 unless set.
class GTransformAttribute : public MPersistentClass<GTransformAttribute, GAttribute, ClassID::GTransformAttribute> {
public:
    GTransformAttribute() = default;
    GTransformAttribute(int16_t rotation, const GPoint& origin, const GScaleFactors& scale)
        : m_rotation(rotation), m_origin(origin), m_scale(scale)
    { }
    GTransformAttribute(const GTransformAttribute& other) = default;
    GTransformAttribute& operator=(const GTransformAttribute& other) = default;

    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;
    // Equal keys, rotations, scales and origins.
    bool isEquivalent(const MPersistentObject* other) const override;

    int16_t rotation() const { return m_rotation; }
    void setRotation(int16_t rotation) { m_rotation = rotation; }
    GPoint origin() const { return m_origin; }
    void setOrigin(const GPoint& origin) { m_origin = origin; }
    GScaleFactors scale() const { return m_scale; }
    void setScale(const GScaleFactors& scale) { m_scale = scale; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    int16_t m_rotation = 0;
    GPoint m_origin;
    GScaleFactors m_scale;
};

// The inner transform seen through the outer one, as a new transform with
// key 0 that the caller owns: the inner origin scaled by the outer scale
// (each product truncated toward zero) and moved by the outer origin, the
// scales multiplied and the rotations added, in 16-bit arithmetic.
[[nodiscard]] GTransformAttribute* ConcatenateTransforms(
    const GTransformAttribute& outer, const GTransformAttribute& inner);

extern template class MPersistentClass<GTransformAttribute, GAttribute, ClassID::GTransformAttribute>;
