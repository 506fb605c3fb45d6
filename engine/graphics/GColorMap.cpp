/*
 * Connects the colour-map attribute to its two consumers: a visitor, which receives the object
 * itself, and a device configuration, through which applyTo looks up the stored value and answers
 * the result.
 */
#include "engine/graphics/GColorMap.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/graphics/ColorSmartLookups.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GColorMap);

uint16_t GColorMap::sendTo(GVisitor* visitor) { return visitor->visitColorMap(this); }

// Through the device's colour-map table (key 537).
uint16_t GColorMap::applyTo(const GCountedPtr& configuration) const
{
    return LookupColorMapValue(configuration, value());
}

template class MPersistentClass<GColorMap, GShortGraphicAttribute, ClassID::GColorMap>;
