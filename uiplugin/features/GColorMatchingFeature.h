#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// Image colour matching over the ICM keys: the method (350, 0 off, 1 on)
// is the value and the intent (351, 0 to 3) rides beside it. Both count only
// while the settings enable colour matching (298 is 1), so the feature is
// hidden otherwise.
class GColorMatchingFeature : public GValueFeature {
public:
    explicit GColorMatchingFeature(GSheetModel* model);

    int16_t state() override;
    // Whether the current change recorded the method or the intent.
    int changedInEdit() override;
    // 0 when absent.
    int16_t intent();
    // The result of the settings write; an intent outside 0 to 3 writes
    // nothing and answers 0.
    int setIntent(int16_t intent);
};
