#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/graphics/GShortGraphicAttribute.h"

#include <cstdint>

// The colour-map choice (15 by default); a device maps it through its
// colour-map table.
class GColorMap : public GShortGraphicValue<GColorMap, ClassID::GColorMap, 15> {
public:
    using GShortGraphicValue::GShortGraphicValue;

    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;
    uint16_t applyTo(const GCountedPtr& configuration) const override;
};

extern template class MPersistentClass<GColorMap, GShortGraphicAttribute, ClassID::GColorMap>;
