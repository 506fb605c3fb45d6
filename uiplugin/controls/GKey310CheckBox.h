#pragma once
#include "uiplugin/controls/GCheckBoxControl.h"

#include <memory>

// The box of key 310, which writes collation with it.
class GKey310CheckBox : public GCheckBoxControl {
public:
    using GCheckBoxControl::GCheckBoxControl;
};
