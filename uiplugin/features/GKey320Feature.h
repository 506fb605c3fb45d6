#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// The paper source's default count (key 320) as a switch; writing it also
// sets the fixed device entry (key 274): 8 for 1, 7 otherwise.
class GKey320Feature : public GValueFeature {
public:
    explicit GKey320Feature(GSheetModel* model);
    // Writes both keys, then lets the driver reconcile the settings.
    int setValue(int16_t value) override;
};
