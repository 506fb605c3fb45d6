/*
 * Implements a paint that owns one colour or none and copies that colour whenever the paint is
 * copied or assigned. The same paint serves as pen or brush: the two send methods differ only in
 * the visitor call they make, and both answer 0 without a visitor.
 */
#include "engine/graphics/GColorPaint.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

KV_REGISTER_CLASS(GColorPaint);

bool isPaintColor(const RWCollectable& object)
{
    // An object outside the MPersistentObject family fails the cast and is refused before its kind
    // is asked.
    const auto* persistent = dynamic_cast<const MPersistentObject*>(&object);
    return persistent != nullptr && persistent->isKindOf(ClassID::GColor);
}

GColor* copyOfColor(const GColor* color) { return color == nullptr ? nullptr : static_cast<GColor*>(color->copy()); }

}  // namespace

GColorPaint::GColorPaint(const GColorPaint& other) : MPersistentClass(other), m_color(copyOfColor(other.m_color.get()))
{ }

GColorPaint& GColorPaint::operator=(const GColorPaint& other)
{
    if (this == &other) return *this;
    MPersistentClass::operator=(other);
    // The copy is made before reset deletes the old colour, and no pointer is shared with `other`.
    m_color.reset(copyOfColor(other.m_color.get()));
    return *this;
}

uint16_t GColorPaint::sendAsPen(GVisitor* visitor) { return visitor == nullptr ? 0 : visitor->setPenColor(this); }

uint16_t GColorPaint::sendAsBrush(GVisitor* visitor) { return visitor == nullptr ? 0 : visitor->setBrushColor(this); }

bool GColorPaint::isEquivalent(const MPersistentObject* other) const
{
    if (other == nullptr || other->isA() != isA() || !MPersistentObject::isEquivalent(other)) return false;
    const auto* that = static_cast<const GColorPaint*>(other);
    // A missing colour matches any colour, so equivalence does not chain: a red and a blue paint
    // with equal keys both match a paint without a colour, but need not match each other.
    if (m_color == nullptr || that->m_color == nullptr) return true;
    return m_color->isEquivalent(that->m_color.get());
}

template <class Sink>
void GColorPaint::saveFields(Sink& sink) const
{
    sink << version() << static_cast<const RWCollectable*>(m_color.get());
}

template <class Source>
void GColorPaint::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    RWCollectable* color = tryRecursiveRestore(source, isPaintColor, eRestoreUse_Owned);
    // Neither cast checks the type at run time: they rely on the isPaintColor test passed to the
    // restore. A null result leaves the paint without a colour.
    m_color.reset(static_cast<GColor*>(static_cast<MPersistentObject*>(color)));
}

template class MPersistentClass<GColorPaint, GPaint, ClassID::GColorPaint>;
