#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// Collation (key 292), together with key 310, which says whether the
// collate box is offered.
class GCollateFeature : public GValueFeature {
public:
    explicit GCollateFeature(GSheetModel* model);

    // Key 310 first (1 for 1, else 0), then the collation itself.
    int setValue(int16_t value) override;
    // Key 310 is 1.
    bool collateShown();
};
