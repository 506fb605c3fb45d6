#pragma once
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>

// Where the watermark prints (key 382); it means something only while a
// watermark is named.
class GWatermarkOptionFeature : public GValueFeature {
public:
    explicit GWatermarkOptionFeature(GSheetModel* model);
    // Whether the watermark name (key 383) is not empty.
    bool hasWatermarkName();
};
