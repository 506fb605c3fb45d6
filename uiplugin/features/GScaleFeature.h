#pragma once
#include "uiplugin/features/GValueRangeFeature.h"

#include <cstdint>

// The scale in percent (key 269) within the device's range (key 200). Its
// controls follow the size layout rule (UI state 0x4000002B); it changes
// with fit to size and its target.
class GScaleFeature : public GValueRangeFeature {
public:
    explicit GScaleFeature(GSheetModel* model);

    int16_t state() override;
    // The scale, fit to size, its switch or its target paper changed.
    int changedInEdit() override;

    // Fit to size (key 270) is 1.
    int fitToSizeOn();
    // The scale that fits the paper (260) onto the target paper (272) in the
    // current orientation and resolution: the smaller of the two sides'
    // ratios in whole percent while the fit switch (271) is not 0, else
    // 100. Also 100 when either medium is missing or has a side of 0.
    int16_t fitPercentage();
};
