#pragma once
#include "uiplugin/controls/GRadioPairControl.h"

#include <memory>

class GValueFeature;

// The raster encoding as two radios: item 0 for 0, item 1 for 3 (and any
// other value).
class GOption297Control : public GRadioPairControl {
public:
    GOption297Control(std::unique_ptr<GValueFeature> feature, const Item* items);
};
