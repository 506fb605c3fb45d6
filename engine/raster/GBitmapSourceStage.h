#pragma once
#include "engine/raster/GBitmap.h"
#include "engine/raster/GScanLineStage.h"

#include <cstdint>
#include <memory>
#include <vector>

class GPaletteTable;

// The first stage of a chain: reads the rows of a rectangle of a bitmap in a
// row format. A 24-bit image read in a gray format gives one gray byte per
// pixel. Row format 1 inverts the bitmap's palette (or the gray bytes of a
// 24-bit image); row format 4 inverts every byte.
class GBitmapSourceStage : public GScanLineStage {
public:
    GBitmapSourceStage(int32_t rowFormat, const GRect& sourceRect, const GBitmap& bitmap);
    ~GBitmapSourceStage() override;

    int32_t getRow(
        uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered) override;
    // The bitmap's own row, where the format reads it as it is stored.
    const uint8_t* lendRow(uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount,
        uint8_t& rowsCovered, int32_t& status) override;
    void skipRows(int16_t count) override;
    uint32_t bytesPerRow() override { return m_bytesPerRow; }
    void bounds(GRect& out) override { out = m_sourceRect; }
    uint8_t bitsPerPixel() override { return m_bitsPerPixel; }
    GPaletteTable* palette() override;

private:
    // Gray bytes of a row of an 8-bit three-plane image, which the bitmap
    // converts to three bytes a pixel in every format.
    uint32_t grayOfPlanes(uint8_t* buffer);
    // Whether each byte read is inverted after.
    bool invertsBytes() const;

    int32_t m_rowFormat;
    GBitmap m_bitmap;
    GRect m_sourceRect;
    int16_t m_firstColumn;
    int16_t m_endColumn;
    int16_t m_row;
    int16_t m_outputRow = 0;
    uint8_t m_bitsPerPixel;
    int32_t m_grayConverted = 0;
    int16_t m_endRow;
    std::unique_ptr<GPaletteTable> m_invertedPalette;
    bool m_threePlanes = false;
    std::vector<uint8_t> m_planeRow;
    // The length of the row at m_nextLent, found as the row before it was
    // lent; getRow and skipRows drop that place as they move on.
    uint32_t m_nextLentLength = 0;
};
