/*
 * Dispatches, compares and streams a pen: its width, then a reference to a paint that other
 * holders may share.
 */
#include "engine/graphics/GPen.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GPen);

uint16_t GPen::sendTo(GVisitor* visitor) { return visitor->visitPen(this); }

bool GPen::isEquivalent(const MPersistentObject* other) const
{
    if (other == nullptr || other->isA() != isA() || !GGraphicAttribute::isEquivalent(other)) return false;
    const auto* that = static_cast<const GPen*>(other);
    // Two pens can match without sharing a paint object, since equivalentPaints falls back on the
    // paints' own comparison.
    return that->m_width == m_width && equivalentPaints(m_paint.get(), that->m_paint.get());
}

void GPen::setPaint(GPaint* paint)
{
    // Setting the paint already held leaves the handle alone.
    if (paint != m_paint.get()) m_paint = MHandle<GPaint>(paint);
}

template <class Sink>
void GPen::saveFields(Sink& sink) const
{
    // The cast selects the stream's operator for collectable pointers, which also takes a null
    // paint.
    sink << version() << m_width << static_cast<const RWCollectable*>(m_paint.get());
}

template <class Source>
void GPen::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    int16_t width = 0;
    source >> width;
    // A failed width read leaves both width and paint unchanged.
    if (!source.good()) return;
    m_width = width;
    GPaint* paint = nullptr;
    readPaint(source, paint);
    m_paint = MHandle<GPaint>(paint);
}

template class MPersistentClass<GPen, GGraphicAttribute, ClassID::GPen>;
