#pragma once
#include "uiplugin/features/GMultiKeyFeature.h"

#include <cstddef>
#include <cstdint>

// Five switches, keys 577 to 581, guarded by the rules.
class GOption577Feature : public GMultiKeyFeature {
public:
    static constexpr size_t kSwitches = 5;

    explicit GOption577Feature(GSheetModel* model);

    int16_t state() override;
    // Switch 0 is key 577, switch 4 key 581; a switch past the last reads 0
    // and is never written.
    int16_t switchValue(size_t index);
    void setSwitch(size_t index, int16_t value);
};
