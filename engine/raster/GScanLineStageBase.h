#pragma once
#include "engine/raster/GScanLineStage.h"

// An abstract stage with no behaviour of its own beyond the base's.
class GScanLineStageBase : public GScanLineStage {
public:
    int32_t getRow(
        uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered) override = 0;
};
