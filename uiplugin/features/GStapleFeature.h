#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// Stapling (key 278), guarded by the rules.
class GStapleFeature : public GValueFeature {
public:
    explicit GStapleFeature(GSheetModel* model);
    int16_t state() override;
};
