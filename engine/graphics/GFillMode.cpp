/*
 * A graphic attribute that holds one integer mode, hands itself to a visitor, and is stored as a
 * version word followed by the mode.
 */
#include "engine/graphics/GFillMode.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GFillMode);

uint16_t GFillMode::sendTo(GVisitor* visitor) { return visitor->visitFillMode(this); }

bool GFillMode::isEquivalent(const MPersistentObject* other) const
{
    // The base comparison is not called, so two fill modes that differ only in their base part
    // still match.
    return other != nullptr && other->isA() == isA() && static_cast<const GFillMode*>(other)->m_mode == m_mode;
}

template <class Sink>
void GFillMode::saveFields(Sink& sink) const
{
    sink << version() << m_mode;
}

template <class Source>
void GFillMode::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    int32_t mode = 0;
    source >> mode;
    // A failed read keeps the mode the object had.
    if (source.good()) m_mode = mode;
}

template class MPersistentClass<GFillMode, GGraphicAttribute, ClassID::GFillMode>;
