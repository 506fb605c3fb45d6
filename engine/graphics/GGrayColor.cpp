/*
 * Converts, compares and streams a colour made of one gray byte and one alpha byte. The stream
 * holds a version, then gray, then alpha, and restoring must read them in that order.
 */
#include "engine/graphics/GGrayColor.h"

#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/StreamBytes.h"
#include "engine/graphics/GRGBColor.h"

KV_REGISTER_CLASS(GGrayColor);

GRGBColor& GGrayColor::toRGB(GRGBColor& out) const
{
    // The colour's own alpha is not carried over: gray 100 with alpha 40 becomes 100, 100, 100,
    // 255.
    out.setRGBA(m_gray, m_gray, m_gray, 255);
    return out;
}

bool GGrayColor::isEquivalent(const MPersistentObject* other) const
{
    // The class test must pass before the cast below is valid.
    if (other == nullptr || other->isA() != isA() || !MPersistentObject::isEquivalent(other)) return false;
    const auto* that = static_cast<const GGrayColor*>(other);
    return m_gray == that->m_gray && m_alpha == that->m_alpha;
}

void GGrayColor::getGrayAlpha(uint8_t& gray, uint8_t& alpha) const
{
    gray = m_gray;
    alpha = m_alpha;
}

void GGrayColor::setGrayAlpha(uint8_t gray, uint8_t alpha)
{
    m_gray = gray;
    setAlpha(alpha);
}

template <class Sink>
void GGrayColor::saveFields(Sink& sink) const
{
    sink << version();
    putByte(sink, m_gray);
    putByte(sink, m_alpha);
}

template <class Source>
void GGrayColor::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    const uint8_t gray = getByte(source);
    const uint8_t alpha = getByte(source);
    // Both bytes are read into locals first, so a failed read leaves the colour unchanged.
    if (!source.good()) return;
    setGrayAlpha(gray, alpha);
}

template class MPersistentClass<GGrayColor, GColor, ClassID::GGrayColor>;
