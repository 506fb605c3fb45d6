/*
 * Compares, replaces and streams the single paint a brush holds. The field templates have their
 * bodies here, so the explicit instantiation that uses them stays at the end of this file.
 */
#include "engine/graphics/GBrush.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GBrush);

uint16_t GBrush::sendTo(GVisitor* visitor) { return visitor->visitBrush(this); }

bool GBrush::isEquivalent(const MPersistentObject* other) const
{
    // The exact class match is what makes the downcast below valid.
    if (other == nullptr || other->isA() != isA() || !GGraphicAttribute::isEquivalent(other)) return false;
    return equivalentPaints(m_paint.get(), static_cast<const GBrush*>(other)->m_paint.get());
}

void GBrush::setPaint(GPaint* paint)
{
    if (paint != m_paint.get()) m_paint = MHandle<GPaint>(paint);
}

template <class Sink>
void GBrush::saveFields(Sink& sink) const
{
    sink << version() << static_cast<const RWCollectable*>(m_paint.get());
}

template <class Source>
void GBrush::restoreFields(Source& source)
{
    // A refused version keeps the present paint; past this point the paint is replaced, even by
    // null.
    if (!readVersion(source)) return;
    GPaint* paint = nullptr;
    readPaint(source, paint);
    m_paint = MHandle<GPaint>(paint);
}

template class MPersistentClass<GBrush, GGraphicAttribute, ClassID::GBrush>;
