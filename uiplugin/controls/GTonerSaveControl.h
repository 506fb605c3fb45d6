#pragma once
#include "uiplugin/controls/GCheckBoxControl.h"

#include <memory>

// The toner saving box.
class GTonerSaveControl : public GCheckBoxControl {
public:
    using GCheckBoxControl::GCheckBoxControl;
};
