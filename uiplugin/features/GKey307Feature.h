#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// The installed memory (key 307), stored as 414, 3200, 4800 or 8000.
class GKey307Feature : public GValueFeature {
public:
    explicit GKey307Feature(GSheetModel* model);
};
