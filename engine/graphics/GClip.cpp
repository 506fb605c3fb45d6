/*
 * Compares and streams the two modes that the kinds of clip have in common.
 */
#include "engine/graphics/GClip.h"

#include "engine/foundation/ClassIDs.h"

#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

bool GClip::isEquivalent(const MPersistentObject* other) const
{
    if (!GGraphicAttribute::isEquivalent(other)) return false;
    if (other == nullptr || !other->isKindOf(ClassID::GClip)) return false;
    const auto* that = static_cast<const GClip*>(other);
    return that->m_clipRule == m_clipRule && that->m_clipRegion == m_clipRegion;
}

template <class Sink>
void GClip::saveFields(Sink& sink) const
{
    // The rule goes before the region, the reverse of the constructor's argument order;
    // restoreFields must read them in this same sequence.
    sink << version() << m_clipRule << m_clipRegion;
}

template <class Source>
void GClip::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    int32_t rule = 0;
    int32_t region = 0;
    source >> rule >> region;
    // Both values are read into locals first, so a short source changes neither mode.
    if (!source.good()) return;
    m_clipRule = rule;
    m_clipRegion = region;
}

template class MPersistentClass<GClip, GGraphicAttribute, ClassID::GClip>;
