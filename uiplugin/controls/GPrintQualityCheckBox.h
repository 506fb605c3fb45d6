#pragma once
#include "uiplugin/controls/GCheckBoxControl.h"

#include <memory>

// A check box over a print quality setting.
class GPrintQualityCheckBox : public GCheckBoxControl {
public:
    using GCheckBoxControl::GCheckBoxControl;
};
