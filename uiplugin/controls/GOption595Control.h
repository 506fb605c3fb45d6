#pragma once
#include "uiplugin/controls/GCheckBoxControl.h"

#include <memory>

// The box of key 595.
class GOption595Control : public GCheckBoxControl {
public:
    using GCheckBoxControl::GCheckBoxControl;
};
