#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// The render mode (key 255): 0 to 3.
class GRenderModeFeature : public GValueFeature {
public:
    explicit GRenderModeFeature(GSheetModel* model);
    // The device setting 566: 0 when absent, and then no render mode is offered.
    int16_t deviceRenderModes();
};
