#pragma once
#include "uiplugin/features/GFeature.h"

#include <cstdint>

// An optional device: whether it is installed (key 520) and whether its
// settings may be edited (key 579, 1 when present), guarded by the rules.
class GDeviceOptionFeature : public GFeature {
public:
    using GFeature::GFeature;

    int16_t state() override;
    // 0 when absent.
    int16_t installed();
    // Whether key 579 is present with a value other than 1.
    bool editingLocked();
};
