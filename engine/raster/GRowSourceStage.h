#pragma once
#include "engine/raster/GScanLineStage.h"

#include <cstdint>
#include <memory>

class GPaletteTable;

// Base of the stages that turn each pixel of an indexed or gray row of 1, 4
// or 8 bits into something else through 256-entry tables. Their output
// depends on the row number, so rows the source repeats are expanded into
// single rows here. The rows handed on carry a black-then-white palette.
class GRowSourceStage : public GScanLineStage {
public:
    explicit GRowSourceStage(const GRect& rect);
    ~GRowSourceStage() override;

    GPaletteTable* palette() override { return m_palette.get(); }

protected:
    // Checks the source's depth and takes its geometry; allocates the input
    // row. False when the stage cannot work.
    bool takeSource();
    // The next row to work on in the input row: the held row again while
    // repeats are pending, else the source's next row. False at the end.
    bool nextInputRow(int16_t& rowNumber, uint8_t& repeatCount, uint8_t& rowsCovered, int32_t& status);
    // A table indexed by pixel values as they sit in their byte (value i at
    // i << (bits x j)), filled with pick(colour of entry i) from the source
    // palette, or the identity without one. Values the palette has no entry
    // for give 0.
    void fillTable(uint8_t* table, uint8_t (*pick)(uint8_t red, uint8_t green, uint8_t blue));
    // Pixel `index` of the input row still in its place in its byte (the
    // other bits cleared): the index into a table from fillTable.
    uint8_t pixelKey(uint32_t index) const;

    int16_t m_originX;
    int16_t m_originY;
    std::unique_ptr<GPaletteTable> m_palette;
    std::unique_ptr<uint8_t[]> m_input;
    uint8_t m_sourceBits = 0;
    int16_t m_sourceLeft = 0;
    int16_t m_sourceTop = 0;
    int16_t m_sourceRight = 0;
    int16_t m_nextRepeatedRow = 0;
    int32_t m_pendingRepeats = 0;
};
