#pragma once
#include "uiplugin/controls/GCheckBoxControl.h"

#include <memory>

// The print-on-back-side box: 3 when checked, 0 when cleared; any stored
// value but 0 shows checked. It shows its value as soon as it has a window.
class GPrintOnBackSideCheckBox : public GCheckBoxControl {
public:
    using GCheckBoxControl::GCheckBoxControl;

    void display(int all) override;
    void onCommand() override;
    void onAttach() override;
};
