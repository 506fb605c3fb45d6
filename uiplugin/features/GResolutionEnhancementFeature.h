#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// Resolution enhancement (key 250: 4 on, 0 off), which the highest
// resolution leaves off; guarded by the rules.
class GResolutionEnhancementFeature : public GValueFeature {
public:
    explicit GResolutionEnhancementFeature(GSheetModel* model);

    int16_t state() override;
    // The value or the resolution (x, y or depth under key 249) changed.
    int changedInEdit() override;
    // The print quality's basic class of the current resolution, each of x,
    // y and depth 0 when absent: 1 is 1200 x 1200 dpi.
    int16_t qualityClass();
};
