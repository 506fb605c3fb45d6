#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// The alternate text table (key 293), guarded by the rules.
class GKey293Feature : public GValueFeature {
public:
    explicit GKey293Feature(GSheetModel* model);
    int16_t state() override;
};
