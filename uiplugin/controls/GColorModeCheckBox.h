#pragma once
#include "uiplugin/controls/GCheckBoxControl.h"

// The colour page's colour mode box (key 296), a plain check box.
class GColorModeCheckBox : public GCheckBoxControl {
public:
    using GCheckBoxControl::GCheckBoxControl;
};
