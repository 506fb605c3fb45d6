/*
 * Turns source rows into one bit per pixel by comparing gray levels with matrix thresholds.
 * prepare builds the gray table, the row size and the two phases that place the matrix, and getRow
 * gives no data until it has succeeded. For each row getRow fetches the input, lays the matching
 * matrix row across the full width, then packs the comparisons with the leftmost pixel in the
 * highest bit.
 */
#include "engine/raster/GDitherStage.h"

#include "engine/graphics/GColor.h"
#include "engine/raster/GDitherMatrix.h"

#include <algorithm>
#include <cstring>

// The matrix size is read once, here, and the later steps count on it staying the same.
GDitherStage::GDitherStage(const GRect& rect, GDitherMatrix* matrix)
    : GRowSourceStage(rect),
      m_matrix(matrix),
      m_matrixWidth(matrix != nullptr ? matrix->width() : 0),
      m_matrixHeight(matrix != nullptr ? matrix->height() : 0)
{ }

int32_t GDitherStage::prepare()
{
    if (m_matrixWidth == 0 || m_matrixHeight == 0 || !takeSource()) return 0;
    fillTable(m_gray, LuminanceOf);
    m_bytesPerRow = (static_cast<uint32_t>(m_sourceRight - m_sourceLeft) + 7) / 8;
    const auto width = static_cast<int32_t>(m_matrixWidth);
    // The second remainder turns a negative left edge into a column: -3 with width 8 gives 5.
    m_horizontalPhase = static_cast<uint8_t>(((m_sourceLeft % width) + width) % width);
    int32_t vertical = m_sourceTop;
    while (vertical < 0)
        vertical += static_cast<int32_t>(m_matrixHeight);
    m_verticalPhase = static_cast<int16_t>(vertical);
    // At least one whole matrix row, however wide the matrix, and as wide
    // as the rows.
    m_thresholds.assign(std::max<uint32_t>(m_matrixWidth, static_cast<uint32_t>(m_sourceRight - m_sourceLeft)), 0);
    return GScanLineStage::prepare();
}

int32_t GDitherStage::getRow(
    uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered)
{
    int32_t status = 0;
    length = 0;
    if (m_prepared == 0 || !nextInputRow(rowNumber, repeatCount, rowsCovered, status)) return status;
    const auto height = static_cast<int32_t>(m_matrixHeight);
    // With phase 5 and height 8, row number 4 uses matrix row 1.
    const int32_t matrixRow = ((m_verticalPhase + rowNumber) % height + height) % height;
    const auto pixels = static_cast<uint32_t>(m_sourceRight - m_sourceLeft);
    // The matrix row, from the horizontal phase on, repeated across the
    // whole row: pixel i meets threshold i.
    uint8_t* const thresholds = m_thresholds.data();
    m_matrix->copyRow(thresholds, m_matrixWidth, m_horizontalPhase, static_cast<uint8_t>(matrixRow));
    // The filled part doubles: width 8 and 20 pixels go 8, 16, 20. Each copy starts at a multiple
    // of the matrix width, so the pattern runs on unbroken.
    for (uint32_t filled = m_matrixWidth; filled < pixels;) {
        const uint32_t n = std::min(filled, pixels - filled);
        std::memcpy(thresholds + filled, thresholds, n);
        filled += n;
    }

    const uint8_t* in = m_input.get();
    uint32_t i = 0;
    if (m_sourceBits == 8) {
        // The common case: whole bytes of gray, eight pixels to an output byte.
        for (; i + 8 <= pixels; i += 8) {
            uint32_t byte = 0;
            for (uint32_t k = 0; k < 8; ++k)
                byte = (byte << 1) | (m_gray[in[i + k]] >= thresholds[i + k] ? 1u : 0u);
            buffer[i >> 3] = static_cast<uint8_t>(byte);
        }
    }
    uint32_t byte = 0;
    for (; i < pixels; ++i) {
        byte = (byte << 1) | (m_gray[pixelKey(i)] >= thresholds[i] ? 1u : 0u);
        if ((i & 7) == 7) {
            buffer[i >> 3] = static_cast<uint8_t>(byte);
            byte = 0;
        }
    }
    // For 10 pixels the last 2 bits move up by 6, and the low bits stay 0.
    if ((pixels & 7) != 0) buffer[pixels >> 3] = static_cast<uint8_t>(byte << (8 - (pixels & 7)));
    length = m_bytesPerRow;
    return status;
}
