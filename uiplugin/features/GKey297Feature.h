#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// The raster encoding (key 297) as a two-state box: 1 or 2.
class GKey297Feature : public GValueFeature {
public:
    explicit GKey297Feature(GSheetModel* model);
};
