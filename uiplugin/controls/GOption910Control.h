#pragma once
#include "uiplugin/controls/GCheckBoxControl.h"

#include <memory>

// The dither mode box: checked writes 18, cleared 22; only 18 shows
// checked.
class GOption910Control : public GCheckBoxControl {
public:
    using GCheckBoxControl::GCheckBoxControl;

    void display(int all) override;
    void onCommand() override;
};
