#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// The render option (key 585) of the printing options.
class GRenderOptionFeature : public GValueFeature {
public:
    explicit GRenderOptionFeature(GSheetModel* model);
};
