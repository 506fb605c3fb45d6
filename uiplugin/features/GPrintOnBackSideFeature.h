#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// Printing on the back side (key 245): 3 or 0, guarded by the rules.
class GPrintOnBackSideFeature : public GValueFeature {
public:
    explicit GPrintOnBackSideFeature(GSheetModel* model);
    int16_t state() override;
    // Writes the key, then lets the driver reconcile the settings.
    int setValue(int16_t value) override;
};
