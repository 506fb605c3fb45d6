#pragma once
#include "uiplugin/controls/GCheckBoxControl.h"

#include <memory>

// The thermal binding box: only a checked box (not an indeterminate one)
// writes 1.
class GBinderControl : public GCheckBoxControl {
public:
    using GCheckBoxControl::GCheckBoxControl;

    void onCommand() override;
};
