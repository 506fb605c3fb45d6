#pragma once
#include "uiplugin/controls/GCheckBoxControl.h"

#include <memory>

// The grayscale output box.
class GKey277CheckBox : public GCheckBoxControl {
public:
    using GCheckBoxControl::GCheckBoxControl;
};
