#pragma once
#include "uiplugin/controls/GCheckBoxControl.h"

#include <memory>

// A check box over a fit-to-size setting.
class GFitToSizeCheckBox : public GCheckBoxControl {
public:
    using GCheckBoxControl::GCheckBoxControl;
};
