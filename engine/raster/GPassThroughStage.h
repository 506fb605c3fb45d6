#pragma once
#include "engine/raster/GBoundsStage.h"

// Hands its source's rows on unchanged under a rectangle of its own: the
// geometry stage of a chain whose destination has the source's size.
class GPassThroughStage : public GBoundsStage {
public:
    explicit GPassThroughStage(const GRect& rect) : GBoundsStage(rect) { }

    int32_t getRow(
        uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered) override;
    // The source's row where the source lends it, and where it will lend
    // the next.
    const uint8_t* lendRow(uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount,
        uint8_t& rowsCovered, int32_t& status) override;
};
