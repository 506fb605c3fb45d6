#include "engine/graphics/GPaint.h"

#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

bool isPaint(const RWCollectable& object)
{
    const auto* persistent = dynamic_cast<const MPersistentObject*>(&object);
    return persistent != nullptr && persistent->isKindOf(ClassID::GPaint);
}

}  // namespace

bool equivalentPaints(const GPaint* a, const GPaint* b)
{
    // Every paint is equivalent to itself: a shared paint needs no compare.
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    return a->isEquivalent(b);
}

template <class Source>
bool readPaint(Source& source, GPaint*& out)
{
    RWCollectable* object = tryRecursiveRestore(source, isPaint);
    out = static_cast<GPaint*>(static_cast<MPersistentObject*>(object));
    return source.good();
}

template bool readPaint(RWvistream&, GPaint*&);
template bool readPaint(RWFile&, GPaint*&);

template <class Sink>
void GPaint::saveFields(Sink& sink) const
{
    sink << version();
}

// The version word is read and not tested: the class has no fields.
template <class Source>
void GPaint::restoreFields(Source& source)
{
    uint32_t stored = 0;
    source >> stored;
}

template class MPersistentClass<GPaint, MPersistentObject, ClassID::GPaint>;
