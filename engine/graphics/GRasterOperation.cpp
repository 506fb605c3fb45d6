/*
 * Supplies visitor dispatch, comparison and storage for a raster operation, writing the version
 * first and reading the fields back in the same order.
 */
#include "engine/graphics/GRasterOperation.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GRasterOperation);

uint16_t GRasterOperation::sendTo(GVisitor* visitor) { return visitor->visitRasterOperation(this); }

bool GRasterOperation::isEquivalent(const MPersistentObject* other) const
{
    // The class test must come before the cast, which does no checking itself.
    if (other == nullptr || other->isA() != isA()) return false;
    const auto* that = static_cast<const GRasterOperation*>(other);
    return that->m_code == m_code && that->m_codeKind == m_codeKind;
}

template <class Sink>
void GRasterOperation::saveFields(Sink& sink) const
{
    sink << version() << m_code << m_codeKind;
}

template <class Source>
void GRasterOperation::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    // Locals take the values first, so a failed read leaves the object's fields as they were.
    uint16_t code = 0;
    int32_t codeKind = 0;
    source >> code >> codeKind;
    if (!source.good()) return;
    m_code = code;
    m_codeKind = codeKind;
}

template class MPersistentClass<GRasterOperation, GGraphicAttribute, ClassID::GRasterOperation>;
