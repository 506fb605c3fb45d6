#pragma once
#include "uiplugin/controls/GCheckBoxControl.h"

#include <memory>

// A check box that follows its feature's state.
class GOptionCheckBox : public GCheckBoxControl {
public:
    using GCheckBoxControl::GCheckBoxControl;
};
