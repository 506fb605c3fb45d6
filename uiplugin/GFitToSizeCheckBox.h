#pragma once
#include "uiplugin/GCheckBoxControl.h"

#include <memory>

// A check box over a fit-to-size setting.
class GFitToSizeCheckBox : public GCheckBoxControl {
public:
    using GCheckBoxControl::GCheckBoxControl;
};
