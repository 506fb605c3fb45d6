#pragma once
#include "engine/raster/GDeltaRowStage.h"
#include "engine/raster/GRowEncoderStage.h"
#include "engine/raster/GRunLengthStage.h"

#include <cstdint>
#include <memory>

// Adaptive compression (PCL compression method 5): each row becomes one
// block, method byte, 16-bit big-endian data length and data, of whichever
// is likely smallest of the unencoded row (method 0), its PackBits encoding
// (2) and its delta-row encoding against the seed (3). A row the source
// repeats R times is followed by a duplicate-row block (5, 0, R - 1) and is
// reported once, covering R rows. A row whose block would pass 65 535 data
// bytes goes by another method that fits, and ends the rows when none does.
class GAdaptiveCompressionStage : public GRowEncoderStage {
public:
    // The most data one block carries.
    static constexpr uint32_t kMaxBlockBytes = 0xFFFF;
    // getRow's answer, with length 0, for a row that no method fits into one
    // block.
    static constexpr int32_t kRowTooLong = -2;

    GAdaptiveCompressionStage(uint16_t padMultiple, int32_t invert);
    ~GAdaptiveCompressionStage() override;

    int32_t getRow(
        uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered) override;
    // Fails without a source; prepares the inner encoders on the same source.
    int32_t prepare() override;
    // c + 6 + the largest of the padding and the run-length and delta-row
    // worst cases.
    uint32_t bytesPerRow() override;

    // Zeroes the seed; the next row counts no seed matches. Called at the
    // start of each raster block.
    void resetSeedRow();

private:
    int32_t m_seedValid = 0;
    // The input buffer that is not the input row, on its boundary: the row
    // before when it was read into it, and the delta encoder's seed.
    uint8_t* m_seed = nullptr;
    // Where the row before is, the printer's seed: m_seed, or where the
    // source lent it (the source keeps a row it lent while it lives).
    const uint8_t* m_seedRow = nullptr;
    std::unique_ptr<uint8_t[]> m_previous;
    uint32_t m_threshold = 0;
    std::unique_ptr<GRunLengthStage> m_runLength;
    std::unique_ptr<GDeltaRowStage> m_deltaRow;
};
