#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// The dither mode (key 910): 18 when on, 22 when off.
class GOption910Feature : public GValueFeature {
public:
    explicit GOption910Feature(GSheetModel* model);
};
