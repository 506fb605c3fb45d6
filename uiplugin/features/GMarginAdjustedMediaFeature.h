#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// The margin-adjusted media (key 713); it excludes the other media pool option:
// disabled while that key is non-zero.
class GMarginAdjustedMediaFeature : public GValueFeature {
public:
    explicit GMarginAdjustedMediaFeature(GSheetModel* model);
    int16_t state() override;
    // Writes the key, then lets the driver reconcile the settings.
    int setValue(int16_t value) override;
};
