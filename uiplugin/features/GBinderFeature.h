#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// Thermal binding (key 612), guarded by the rules.
class GBinderFeature : public GValueFeature {
public:
    explicit GBinderFeature(GSheetModel* model);
    int16_t state() override;
};
