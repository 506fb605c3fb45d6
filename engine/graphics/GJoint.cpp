/*
 * Dispatches, compares and streams a line join, whose one field of its own is the style.
 */
#include "engine/graphics/GJoint.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GJoint);

uint16_t GJoint::sendTo(GVisitor* visitor) { return visitor->visitJoint(this); }

bool GJoint::isEquivalent(const MPersistentObject* other) const
{
    // The class test comes before the cast, which is valid only for another GJoint.
    return other != nullptr && other->isA() == isA() && GGraphicAttribute::isEquivalent(other) &&
        static_cast<const GJoint*>(other)->m_style == m_style;
}

template <class Sink>
void GJoint::saveFields(Sink& sink) const
{
    sink << version() << m_style;
}

template <class Source>
void GJoint::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    int32_t style = 0;
    source >> style;
    // The style is stored as read, without the constructor's change of 0 to 3; a failed read keeps
    // the old one.
    if (source.good()) m_style = style;
}

template class MPersistentClass<GJoint, GGraphicAttribute, ClassID::GJoint>;
