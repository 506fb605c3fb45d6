#pragma once
#include "engine/raster/GBoundsStage.h"

#include <cstdint>
#include <memory>

// Scales its source's rows to the destination rectangle: vertically by
// repeating rows (a repeat count) or skipping source rows, horizontally by
// resampling each row. Rows of 1, 4, 8 and 24 bits per pixel.
//
// It never reports the end of the rows: the caller stops after the
// destination height.
class GScaleStage : public GBoundsStage {
public:
    explicit GScaleStage(const GRect& destination) : GBoundsStage(destination) { }

    int32_t getRow(
        uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered) override;
    void skipRows(int16_t count) override;
    // Fails without a source, for an empty or reversed source or destination,
    // and when resampling a depth other than 1, 4, 8 or 24 bits.
    int32_t prepare() override;
    uint32_t bytesPerRow() override { return m_bytesPerRow; }
    uint8_t bitsPerPixel() override { return m_bitsPerPixel; }

private:
    uint32_t resampleRow(const uint8_t* in, uint8_t* out) const;
    uint32_t resamplePacked(const uint8_t* in, uint8_t* out) const;
    uint32_t resampleColor(const uint8_t* in, uint8_t* out) const;

    int16_t m_sourceLeft = 0;
    int16_t m_sourceTop = 0;
    int16_t m_sourceRight = 0;
    int16_t m_sourceBottom = 0;
    int32_t m_sw = 0;
    int32_t m_dw = 0;
    int32_t m_sh = 0;
    int32_t m_dh = 0;
    int32_t m_verticalError = 0;
    uint8_t m_bitsPerPixel = 0;
    uint32_t m_sourceBytesPerRow = 0;
    int16_t m_outputRow = 0;
    std::unique_ptr<uint8_t[]> m_row;
    int32_t m_horizontalShrink = 0;
    int32_t m_verticalShrink = 0;
    int32_t m_horizontalScale = 0;
    int32_t m_verticalScale = 0;
};
