/*
 * Hands a halftone choice to a visitor and translates its stored value for a device.
 */
#include "engine/graphics/GHalftone.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/graphics/ColorSmartLookups.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GHalftone);

uint16_t GHalftone::sendTo(GVisitor* visitor) { return visitor->visitHalftone(this); }

// Through the device's halftone table (key 533).
uint16_t GHalftone::applyTo(const GCountedPtr& configuration) const
{
    // The configuration supplies the table, so one halftone can map differently per device; its
    // stored value is not changed.
    return LookupHalftoneValue(configuration, value());
}

template class MPersistentClass<GHalftone, GShortGraphicAttribute, ClassID::GHalftone>;
