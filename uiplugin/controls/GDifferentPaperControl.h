#pragma once
#include "uiplugin/controls/GCheckBoxControl.h"

#include <memory>

class GDifferentPaperFeature;

// The check box that gives the pages after the first their own paper: any
// checked state writes 1; checked exactly when the value is 1.
class GDifferentPaperControl : public GCheckBoxControl {
public:
    GDifferentPaperControl(std::unique_ptr<GDifferentPaperFeature> feature, const Item* items);
};
