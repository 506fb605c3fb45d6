#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// The fixed device entry (key 274): 7 or 8.
class GKey274Feature : public GValueFeature {
public:
    explicit GKey274Feature(GSheetModel* model);
    // Writes the key, then lets the driver reconcile the settings.
    int setValue(int16_t value) override;
};
