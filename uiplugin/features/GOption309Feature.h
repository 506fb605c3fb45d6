#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// Key 309 of the orientation control.
class GOption309Feature : public GValueFeature {
public:
    explicit GOption309Feature(GSheetModel* model);
};
