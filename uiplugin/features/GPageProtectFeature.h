#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// Page protection (key 251), hidden unless the device offers it (device
// setting 610).
class GPageProtectFeature : public GValueFeature {
public:
    explicit GPageProtectFeature(GSheetModel* model);
    int16_t state() override;
};
