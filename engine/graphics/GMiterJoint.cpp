/*
 * Adds a miter limit to the plain join and compares and streams that limit on top of what GJoint
 * does.
 */
#include "engine/graphics/GMiterJoint.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <bit>

KV_REGISTER_CLASS(GMiterJoint);

GMiterJoint::GMiterJoint(float miterLimit, const int32_t& key) : MPersistentClass(0, key), m_miterLimit(miterLimit)
{
    // The GJoint constructor turns the 0 passed above into 3, so the miter style has to be set
    // again here.
    setStyle(0);
}

uint16_t GMiterJoint::sendTo(GVisitor* visitor) { return visitor->visitMiterJoint(this); }

bool GMiterJoint::isEquivalent(const MPersistentObject* other) const
{
    // GJoint has already ruled out null and other classes, so the cast is valid. The limits must
    // match exactly, with no tolerance.
    return GJoint::isEquivalent(other) && static_cast<const GMiterJoint*>(other)->m_miterLimit == m_miterLimit;
}

template <class Sink>
void GMiterJoint::saveFields(Sink& sink) const
{
    sink << version() << std::bit_cast<uint32_t>(m_miterLimit);
}

template <class Source>
void GMiterJoint::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    uint32_t bits = 0;
    source >> bits;
    if (source.good()) m_miterLimit = std::bit_cast<float>(bits);
}

template class MPersistentClass<GMiterJoint, GJoint, ClassID::GMiterJoint>;
