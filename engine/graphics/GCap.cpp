/*
 * Compares and streams a cap's style, a single integer written after the version number.
 */
#include "engine/graphics/GCap.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GCap);

uint16_t GCap::sendTo(GVisitor* visitor) { return visitor->visitCap(this); }

bool GCap::isEquivalent(const MPersistentObject* other) const
{
    // The class test must precede the downcast, and short-circuiting keeps a null argument from
    // being dereferenced.
    return other != nullptr && other->isA() == isA() && GGraphicAttribute::isEquivalent(other) &&
        static_cast<const GCap*>(other)->m_style == m_style;
}

template <class Sink>
void GCap::saveFields(Sink& sink) const
{
    sink << version() << m_style;
}

template <class Source>
void GCap::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    int32_t style = 0;
    source >> style;
    // Assigned only after a good read, so a short source leaves the earlier style.
    if (source.good()) m_style = style;
}

template class MPersistentClass<GCap, GGraphicAttribute, ClassID::GCap>;
