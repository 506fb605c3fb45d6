#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// The media pool selection (key 711); it excludes the other media pool option:
// disabled while that key is non-zero.
class GMediaPoolSelectFeature : public GValueFeature {
public:
    explicit GMediaPoolSelectFeature(GSheetModel* model);
    int16_t state() override;
    // Writes the key, then lets the driver reconcile the settings.
    int setValue(int16_t value) override;
};
