#pragma once
#include "uiplugin/controls/GCheckBoxControl.h"

#include <memory>

// The box of key 594.
class GOption594Control : public GCheckBoxControl {
public:
    using GCheckBoxControl::GCheckBoxControl;
};
