#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// Key 310, which also sets collation (key 292) to the same on or off.
class GKey310Feature : public GValueFeature {
public:
    explicit GKey310Feature(GSheetModel* model);
    int setValue(int16_t value) override;
};
