#include "engine/graphics/GNoPen.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GNoPen);

uint16_t GNoPen::sendTo(GVisitor* visitor) { return visitor->visitNoPen(this); }

template <class Sink>
void GNoPen::saveFields(Sink& sink) const
{
    sink << version();
}

// The version word is read and not tested: the class has no fields.
template <class Source>
void GNoPen::restoreFields(Source& source)
{
    uint32_t stored = 0;
    source >> stored;
}

template class MPersistentClass<GNoPen, GPen, ClassID::GNoPen>;
