#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// Reverse page order (key 710) on the general page.
class GOption710Feature : public GValueFeature {
public:
    explicit GOption710Feature(GSheetModel* model);
};
