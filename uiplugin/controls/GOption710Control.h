#pragma once
#include "uiplugin/controls/GCheckBoxControl.h"

#include <memory>

// The reverse order box: always enabled and shown at every refresh,
// whatever the feature's state.
class GOption710Control : public GCheckBoxControl {
public:
    using GCheckBoxControl::GCheckBoxControl;

    void refreshState() override;
};
