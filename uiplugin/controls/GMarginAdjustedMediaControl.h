#pragma once
#include "uiplugin/controls/GCheckBoxControl.h"

#include <memory>

// The margin-adjusted media box: the stored value is the check state itself (2
// indeterminate), and the other media pool option may disable it at every
// showing.
class GMarginAdjustedMediaControl : public GCheckBoxControl {
public:
    using GCheckBoxControl::GCheckBoxControl;

    void display(int all) override;
};
