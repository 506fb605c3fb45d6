#pragma once
#include "uiplugin/features/GFeature.h"

#include <cstdint>

// Where a sub-dialog's movable item sits, in dialog units, by which of the
// finishing options are on and whether back-side printing is installed.
class GLayoutOffsetFeature : public GFeature {
public:
    using GFeature::GFeature;

    int16_t verticalOffset();
};
