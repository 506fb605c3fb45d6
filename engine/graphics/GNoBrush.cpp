/*
 * Dispatches, compares and streams the brush that fills nothing; it has no fields of its own.
 */
#include "engine/graphics/GNoBrush.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GNoBrush);

uint16_t GNoBrush::sendTo(GVisitor* visitor) { return visitor->visitNoBrush(this); }

bool GNoBrush::isEquivalent(const MPersistentObject* other) const
{
    // GGraphicAttribute is called directly, passing over GBrush, so class and key decide and no
    // paint is compared.
    return other != nullptr && other->isA() == isA() && GGraphicAttribute::isEquivalent(other);
}

template <class Sink>
void GNoBrush::saveFields(Sink& sink) const
{
    sink << version();
}

// The version word is read and not tested: the class has no fields.
template <class Source>
void GNoBrush::restoreFields(Source& source)
{
    uint32_t stored = 0;
    // The word must be consumed, or the next read would start on it.
    source >> stored;
}

template class MPersistentClass<GNoBrush, GBrush, ClassID::GNoBrush>;
