/*
 * Holds the state that several paints share, a bitmap handle and a pattern identifier, and copies,
 * compares and streams it. The use count stays out of all three, because it describes the paints
 * pointing at this object and not its value.
 */
#include "engine/raster/GRasterPaintImp.h"

#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

KV_REGISTER_CLASS(GRasterPaintImp);

bool isBitmap(const RWCollectable& object)
{
    const auto* persistent = dynamic_cast<const MPersistentObject*>(&object);
    return persistent != nullptr && persistent->isKindOf(ClassID::GBitmap);
}

}  // namespace

GRasterPaintImp& GRasterPaintImp::operator=(const GRasterPaintImp& other)
{
    if (this == &other) return *this;
    MPersistentClass::operator=(other);
    // m_useCount is deliberately not assigned: the paints holding this body are the same before
    // and after.
    m_bitmap = other.m_bitmap;
    m_patternId = other.m_patternId;
    return *this;
}

bool GRasterPaintImp::isEquivalent(const MPersistentObject* other) const
{
    if (other == nullptr || other->isA() != isA()) return false;
    const auto* that = static_cast<const GRasterPaintImp*>(other);
    return that->m_patternId == m_patternId && m_bitmap.isEquivalent(&that->m_bitmap);
}

template <class Sink>
void GRasterPaintImp::saveFields(Sink& sink) const
{
    sink << version() << static_cast<const RWCollectable&>(m_bitmap) << m_patternId;
}

// The embedded bitmap is read as its own object and its body shared by the
// handle held here.
template <class Source>
void GRasterPaintImp::restoreFields(Source& source)
{
    // The paints that read this body count themselves in.
    m_useCount = 0;
    if (!readVersion(source)) return;
    RWCollectable* object = tryRecursiveRestore(source, isBitmap, eRestoreUse_Owned);
    // Only a bitmap that was really read replaces the handle; a null result leaves the present one
    // in place.
    if (auto* bitmap = dynamic_cast<GBitmap*>(object)) m_bitmap = *bitmap;
    // The restored object served only to hand its content over, and deleting null does nothing.
    delete object;
    int16_t patternId = 0;
    source >> patternId;
    // A failed read leaves the old identifier, though the bitmap may already have changed.
    if (!source.good()) return;
    m_patternId = patternId;
}

template class MPersistentClass<GRasterPaintImp, MPersistentObject, ClassID::GRasterPaintImp>;
