#pragma once
#include "uiplugin/controls/GCheckBoxControl.h"

#include <memory>

// The staple box: only a checked box (not an indeterminate one) writes 1.
class GStapleControl : public GCheckBoxControl {
public:
    using GCheckBoxControl::GCheckBoxControl;

    void onCommand() override;
};
