#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// Key 444: 2 when on, -1 when off.
class GOption444Feature : public GValueFeature {
public:
    explicit GOption444Feature(GSheetModel* model);
};
