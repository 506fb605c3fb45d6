/*
 * Compares, stores and concatenates page transforms. Concatenation scales the inner origin through
 * a guarded float-to-integer helper, then adds the outer origin. Storage keeps the scales as raw
 * 32-bit patterns, and restoring replaces the fields together once the whole read has succeeded.
 */
#include "engine/graphics/GTransformAttribute.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {

KV_REGISTER_CLASS(GTransformAttribute);

// A coordinate times a scale, truncated toward zero, in 16 bits. Products
// beyond 32 bits saturate there first and a NaN counts as 0, so a wild
// scale gives a wrong origin, never undefined behaviour.
int16_t scaledCoordinate(int16_t coordinate, float scale)
{
    const float product = std::trunc(static_cast<float>(coordinate) * scale);
    int32_t whole = 0;
    // NaN needs its own test: it fails both range comparisons and would reach the final cast,
    // which is undefined for it.
    if (std::isnan(product))
        whole = 0;
    else if (product >= 2147483648.0f)
        whole = std::numeric_limits<int32_t>::max();
    else if (product < -2147483648.0f)
        whole = std::numeric_limits<int32_t>::min();
    else
        whole = static_cast<int32_t>(product);
    // Keeps the low 16 bits: 300 times 200 is 60000, which becomes -5536. A product saturated at
    // the 32-bit maximum becomes -1.
    return static_cast<int16_t>(whole);
}

}  // namespace

uint16_t GTransformAttribute::sendTo(GVisitor* visitor) { return visitor->visitTransformAttribute(this); }

bool GTransformAttribute::isEquivalent(const MPersistentObject* other) const
{
    // Itself even with a scale that is not a number.
    if (other == this) return true;
    // The base comparison covers the key; the class test guards the cast that follows.
    if (other == nullptr || other->isA() != isA() || !GAttribute::isEquivalent(other)) return false;
    const auto* that = static_cast<const GTransformAttribute*>(other);
    return that->m_rotation == m_rotation && that->m_scale == m_scale && that->m_origin == m_origin;
}

template <class Sink>
void GTransformAttribute::saveFields(Sink& sink) const
{
    // The bit patterns bring each scale back exactly, without rounding. The order here must match
    // the extraction in restoreFields.
    sink << version() << m_rotation << m_origin.x() << m_origin.y() << std::bit_cast<uint32_t>(m_scale.x())
         << std::bit_cast<uint32_t>(m_scale.y());
}

template <class Source>
void GTransformAttribute::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    int16_t rotation = 0;
    int16_t x = 0;
    int16_t y = 0;
    uint32_t scaleX = 0;
    uint32_t scaleY = 0;
    source >> rotation >> x >> y >> scaleX >> scaleY;
    if (!source.good()) return;
    m_rotation = rotation;
    m_origin = GPoint(x, y);
    m_scale = GScaleFactors(std::bit_cast<float>(scaleX), std::bit_cast<float>(scaleY));
}

GTransformAttribute* ConcatenateTransforms(const GTransformAttribute& outer, const GTransformAttribute& inner)
{
    const GPoint o = outer.origin();
    const GPoint i = inner.origin();
    const GScaleFactors os = outer.scale();
    const GScaleFactors is = inner.scale();
    // With an outer origin of 100 and scale of 0.5, an inner coordinate of 25 gives 12.5,
    // truncated to 12, and so 112; -25 gives 88.
    const GPoint origin(static_cast<int16_t>(o.x() + scaledCoordinate(i.x(), os.x())),
        static_cast<int16_t>(o.y() + scaledCoordinate(i.y(), os.y())));
    const GScaleFactors scale(is.x() * os.x(), is.y() * os.y());
    // Angles are added without reduction to a full turn: 270 and 180 give 450.
    return new GTransformAttribute(static_cast<int16_t>(outer.rotation() + inner.rotation()), origin, scale);
}

template class MPersistentClass<GTransformAttribute, GAttribute, ClassID::GTransformAttribute>;
