#pragma once
#include "uiplugin/controls/GCheckBoxControl.h"

#include <memory>

// A box that never writes 0: 1 when checked, 2 when cleared.
class GTwoStateCheckBox : public GCheckBoxControl {
public:
    using GCheckBoxControl::GCheckBoxControl;

    void onCommand() override;
};
