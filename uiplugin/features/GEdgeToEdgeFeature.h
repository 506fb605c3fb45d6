#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// Edge-to-edge printing (key 442); its box is hidden while key 444 holds
// -1.
class GEdgeToEdgeFeature : public GValueFeature {
public:
    explicit GEdgeToEdgeFeature(GSheetModel* model);
    // Key 444: 0 when absent.
    int16_t option444();
    // Either key changed.
    int changedInEdit() override;
};
