#pragma once
#include "engine/raster/GRowSourceStage.h"

#include <cstdint>

// Expands indexed rows of 1, 4 or 8 bits per pixel to 24-bit colour, three
// bytes blue, green, red a pixel, through the source palette.
class GPaletteExpandStage : public GRowSourceStage {
public:
    explicit GPaletteExpandStage(const GRect& rect) : GRowSourceStage(rect) { }

    int32_t getRow(
        uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered) override;
    // Fails unless the source gives 1, 4 or 8 bits per pixel.
    int32_t prepare() override;
    uint32_t bytesPerRow() override { return m_bytesPerRow; }
    uint8_t bitsPerPixel() override { return 24; }

private:
    uint8_t m_red[256] = {};
    uint8_t m_green[256] = {};
    uint8_t m_blue[256] = {};
};
