#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/graphics/GShortGraphicAttribute.h"

#include <cstdint>

// The halftone choice (40 by default); a device maps it through its
// halftone table.
class GHalftone : public GShortGraphicValue<GHalftone, ClassID::GHalftone, 40> {
public:
    using GShortGraphicValue::GShortGraphicValue;

    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;
    uint16_t applyTo(const GCountedPtr& configuration) const override;
};

extern template class MPersistentClass<GHalftone, GShortGraphicAttribute, ClassID::GHalftone>;
