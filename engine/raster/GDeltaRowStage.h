#pragma once
#include "engine/raster/GRowEncoderStage.h"

#include <cstdint>
#include <memory>
#include <vector>

// Encodes each row against the previous one (the seed row, which starts
// zeroed): only changed bytes are sent, in commands of 1 to 8 bytes, each
// with the count of unchanged bytes before it. Rows are not padded. The seed
// holds rows as the printer holds them, that is inverted when the invert flag
// is set, so a zero seed means zero bytes at the printer.
class GDeltaRowStage : public GRowEncoderStage {
public:
    GDeltaRowStage(uint16_t padMultiple, int32_t invert) : GRowEncoderStage(padMultiple, invert) { }

    // Reports length 0 for a row equal to the seed.
    int32_t getRow(
        uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered) override;
    // Fails without a source; zeroes the seed.
    int32_t prepare() override;
    // c + (c + 7) / 8.
    uint32_t bytesPerRow() override;

    // Encodes a row (already inverted when flagged) against the seed into
    // `out`, and makes it the seed; answers the bytes written.
    uint32_t encodeRow(const uint8_t* row, uint8_t* out);
    // As encodeRow against another seed of rawBytes bytes, which becomes
    // the row; the stage's own seed is left as it is.
    uint32_t encodeRowOn(const uint8_t* row, uint8_t* seed, uint8_t* out);
    // The seed row of rawBytes bytes, owned by the stage.
    uint8_t* seedRow() const { return m_seedRow; }
    uint32_t rawBytes() const { return m_rawBytes; }

private:
    // encodeRowOn, taken into the stage's own callers: a row's work is
    // small enough that a call more shows. `justWritten`: the row was
    // written just before, into the input row, rather than lent from where
    // it has lain.
    uint32_t encodeAgainst(const uint8_t* row, uint8_t* seed, uint8_t* out, bool justWritten);
    // Sizes the bitmap and the piece starts for rows of rawBytes bytes.
    void sizeWords();

    // The seed row starts on a 64-byte boundary of its allocation, so that
    // the row's words compare with and go over it in one line each.
    std::unique_ptr<uint8_t[]> m_seed;
    uint8_t* m_seedRow = nullptr;
    // The bytes of the row that differ from the seed, a bit a byte (see
    // platform/bytes/ByteRuns.h), after a word that the loops for
    // processors that compress bytes keep all ones, and words of zeros
    // after, to a multiple of 8 words and one more.
    std::vector<uint64_t> m_changes;
    // Where the processor compresses bytes, the bits of the changed bytes
    // where commands start, a word for each word of m_changes.
    std::vector<uint64_t> m_starts;
    bool m_compressBytes = false;
};
