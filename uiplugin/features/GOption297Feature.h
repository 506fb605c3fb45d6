#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// The raster encoding (key 297): 0 or 3 (run-length rows).
class GOption297Feature : public GValueFeature {
public:
    explicit GOption297Feature(GSheetModel* model);
};
