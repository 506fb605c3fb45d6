#include "engine/graphics/GColorMap.h"

#include "engine/commands/ColorSmartLookups.h"
#include "engine/device/GPeripheral.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

const MClassRegistrationOf<GColorMap> kRegistration("GColorMap");

}  // namespace

uint16_t GColorMap::sendTo(GPeripheral* peripheral) { return peripheral->visitColorMap(this); }

bool GColorMap::isEquivalent(const MPersistentObject* other) const
{
    return other != nullptr && other->isA() == isA() && static_cast<const GColorMap*>(other)->m_value == m_value;
}

// Through the device's colour-map table (key 537).
uint16_t GColorMap::applyTo(const GCountedPtr& configuration) const
{
    return LookupColorMapValue(configuration, value());
}

template <class Sink>
void GColorMap::saveFields(Sink& sink) const
{
    sink << version() << m_value;
}

template <class Source>
void GColorMap::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    int32_t value = 0;
    source >> value;
    if (source.good()) m_value = value;
}

template class MPersistentClass<GColorMap, GShortGraphicAttribute, ClassID::GColorMap>;
