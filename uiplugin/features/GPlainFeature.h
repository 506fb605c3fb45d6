#pragma once
#include "uiplugin/features/GFeature.h"

// A feature over no setting, always shown and enabled: the model of buttons.
class GPlainFeature : public GFeature {
public:
    using GFeature::GFeature;
};
