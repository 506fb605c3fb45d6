#pragma once
#include "engine/raster/GRowSourceStage.h"

#include <cstdint>
#include <vector>

class GDitherMatrix;

// Ordered dither to one bit per pixel (1 = white): a pixel's gray level is
// compared with the matrix cell under it, the matrix tiled from the
// rectangle's origin.
class GDitherStage : public GRowSourceStage {
public:
    // The matrix is borrowed and must outlive the stage.
    GDitherStage(const GRect& rect, GDitherMatrix* matrix);

    int32_t getRow(
        uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered) override;
    // Fails unless the source gives 1, 4 or 8 bits per pixel, and without a
    // matrix of at least one cell.
    int32_t prepare() override;
    uint32_t bytesPerRow() override { return m_bytesPerRow; }
    uint8_t bitsPerPixel() override { return 1; }

private:
    uint8_t m_gray[256] = {};
    GDitherMatrix* m_matrix;
    uint32_t m_matrixWidth = 0;
    uint32_t m_matrixHeight = 0;
    uint8_t m_horizontalPhase = 0;
    int16_t m_verticalPhase = 0;
    // The current matrix row tiled across the row; never narrower than the
    // matrix.
    std::vector<uint8_t> m_thresholds;
};
