/*
 * Clips to one rectangle held by value, so the bounding box is a plain copy of it. Saving writes a
 * version word and then the rectangle, and restoring reads them back in that same order.
 */
#include "engine/graphics/GClipToSingleRectangle.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/graphics/ClipRectangles.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GClipToSingleRectangle);

uint16_t GClipToSingleRectangle::sendTo(GVisitor* visitor) { return visitor->visitClipToSingleRectangle(this); }

bool GClipToSingleRectangle::isEquivalent(const MPersistentObject* other) const
{
    // The class test has to come before the cast below, which is valid only for an object of this
    // same class.
    if (other == nullptr || other->isA() != isA() || !GClip::isEquivalent(other)) return false;
    return static_cast<const GClipToSingleRectangle*>(other)->m_rectangle == m_rectangle;
}

int32_t GClipToSingleRectangle::boundingBox(GRect& box) const
{
    box = m_rectangle;
    return 1;
}

template <class Sink>
void GClipToSingleRectangle::saveFields(Sink& sink) const
{
    sink << version();
    writeClipRectangle(sink, m_rectangle);
}

template <class Source>
void GClipToSingleRectangle::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    GRect rectangle;
    // Reads into a local first, so a rectangle that fails to read leaves the one the clip has
    // unchanged.
    if (readClipRectangle(source, rectangle)) m_rectangle = rectangle;
}

template class MPersistentClass<GClipToSingleRectangle, GClip, ClassID::GClipToSingleRectangle>;
