#pragma once
#include "engine/raster/GRowEncoderStage.h"

#include <cstdint>

// Sends rows unencoded: inverted when flagged, then zero-padded to the pad
// multiple.
class GInvertPadStage : public GRowEncoderStage {
public:
    GInvertPadStage(uint16_t padMultiple, int32_t invert) : GRowEncoderStage(padMultiple, invert) { }

    int32_t getRow(
        uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered) override;
    // Fails without a source.
    int32_t prepare() override;
    // The source's plus the pad multiple.
    uint32_t bytesPerRow() override;
};
