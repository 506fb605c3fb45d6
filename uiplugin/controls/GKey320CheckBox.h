#pragma once
#include "uiplugin/controls/GCheckBoxControl.h"

#include <memory>

// The box of key 320, which writes the fixed device entry with it.
class GKey320CheckBox : public GCheckBoxControl {
public:
    using GCheckBoxControl::GCheckBoxControl;
};
