#pragma once
#include "engine/raster/GRowEncoderStage.h"

#include <cstdint>
#include <vector>

// Encodes each row as PackBits packets (the TIFF run-length compression): a
// count byte n then n + 1 literal bytes for n 0 to 127, or one byte repeated
// 1 - n times for n 0x81 to 0xFF.
class GRunLengthStage : public GRowEncoderStage {
public:
    GRunLengthStage(uint16_t padMultiple, int32_t invert) : GRowEncoderStage(padMultiple, invert) { }

    int32_t getRow(
        uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered) override;
    // Fails without a source.
    int32_t prepare() override;
    // The larger of n + (n + 127) / 128 for the padded row's n = c + p
    // bytes, and c + (c + 126) / 127 plus 2 when the row is padded.
    uint32_t bytesPerRow() override;

    // PackBits of `count` bytes into `out`; answers the bytes written. The
    // output never exceeds count + (count + 126) / 127 + 2.
    static uint32_t packBits(const uint8_t* input, uint32_t count, uint8_t* out);
    // PackBits of a row already inverted and followed by its padding;
    // `justWritten` unless the row has lain in memory a while (as a row lent
    // by the stage before), which only changes how it is loaded.
    uint32_t encodeRow(const uint8_t* paddedRow, uint8_t* out, bool justWritten = true);
    uint32_t rawBytes() const { return m_rawBytes; }
    uint32_t padCount() const { return m_padCount; }

private:
    // The two halves of encodeRow: marks the bytes of the padded row equal
    // to the byte before them (a bit a byte, see platform/bytes/ByteRuns.h),
    // then encodes the row marked last.
    void markEqualNeighbours(const uint8_t* paddedRow);
    uint32_t encodeMarkedRow(const uint8_t* paddedRow, uint8_t* out);
    // Marks the equal neighbours in the first words of `scratch`, which
    // holds 2 x ((count + 63) / 64 + 1) words.
    static void markEqualNeighbours(const uint8_t* input, uint32_t count, uint64_t* scratch);
    // PackBits of `count` bytes marked in `scratch`, the way `shortPackets`
    // says the last row went, which it is set to for this row; `positions`
    // holds count + 8 places for the list of the repeat packets' starts.
    static uint32_t packMarked(
        const uint8_t* input, uint32_t count, uint8_t* out, uint64_t* scratch, uint32_t* positions, bool& shortPackets);

    std::vector<uint64_t> m_scratch;    // the bitmaps of a row, sized by prepare
    std::vector<uint32_t> m_positions;  // its repeat packets' starts, sized by prepare
    bool m_shortPackets = true;
    // Whether prepare found that the processor can compress bytes, and the
    // room of a row's output, for encodeRow to take without a look each row.
    bool m_compressBytes = false;
    uint32_t m_outBytes = 0;
};
