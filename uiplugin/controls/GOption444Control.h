#pragma once
#include "uiplugin/controls/GCheckBoxControl.h"

#include <memory>

// The box of key 444: checked writes 2, cleared -1; any value but -1
// shows checked.
class GOption444Control : public GCheckBoxControl {
public:
    using GCheckBoxControl::GCheckBoxControl;

    void display(int all) override;
    void onCommand() override;
};
