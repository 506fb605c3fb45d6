#include "engine/graphics/GHalftone.h"

#include "engine/commands/ColorSmartLookups.h"
#include "engine/device/GPeripheral.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

const MClassRegistrationOf<GHalftone> kRegistration("GHalftone");

}  // namespace

uint16_t GHalftone::sendTo(GPeripheral* peripheral) { return peripheral->visitHalftone(this); }

bool GHalftone::isEquivalent(const MPersistentObject* other) const
{
    return other != nullptr && other->isA() == isA() && static_cast<const GHalftone*>(other)->m_value == m_value;
}

// Through the device's halftone table (key 533).
uint16_t GHalftone::applyTo(const GCountedPtr& configuration) const
{
    return LookupHalftoneValue(configuration, value());
}

template <class Sink>
void GHalftone::saveFields(Sink& sink) const
{
    sink << version() << m_value;
}

template <class Source>
void GHalftone::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    int32_t value = 0;
    source >> value;
    if (source.good()) m_value = value;
}

template class MPersistentClass<GHalftone, GShortGraphicAttribute, ClassID::GHalftone>;
