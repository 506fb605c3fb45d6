#pragma once
#include "uiplugin/controls/GRadioPairControl.h"

#include <memory>

class GValueFeature;

// Two-colour printing as two radios: item 0 for 1, item 1 for 0; with
// neither checked nothing is written.
class GOption518Control : public GRadioPairControl {
public:
    GOption518Control(std::unique_ptr<GValueFeature> feature, const Item* items);
};
