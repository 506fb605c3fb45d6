#pragma once
#include "engine/raster/GScanLineStage.h"

#include <cstdint>
#include <memory>

// The last stage of a bitmap row pipeline: it turns each raw row into the
// bytes a printer language expects. Raw rows are padded with zero bytes to a
// multiple of the pad multiple before they are encoded (1: no padding); with
// the invert flag every data byte taken from a row is inverted first (the
// padding never is).
class GRowEncoderStage : public GScanLineStage {
public:
    GRowEncoderStage(uint16_t padMultiple, int32_t invert) : m_padMultiple(padMultiple), m_invert(invert) { }

    uint16_t padMultiple() const { return m_padMultiple; }
    int32_t invert() const { return m_invert; }

protected:
    // (bits per pixel x (right - left) + 7) / 8 from the source; 0 without
    // one or for an empty or reversed span.
    uint32_t rawRowBytes();
    // Zero bytes needed after `rawBytes` to reach the pad multiple.
    uint32_t padBytes(uint32_t rawBytes) const;
    // Inverts `count` bytes in place when the invert flag is set.
    void invertBytes(uint8_t* bytes, uint32_t count) const;
    // Works out the raw row bytes (and the padding when `padded`) and
    // allocates the input row. False without a source.
    bool prepareInput(bool padded);
    // Reads the source's next row into the input row, inverted when flagged
    // and followed by the zero padding; the bytes of a row shorter than the
    // raw row stay after it as they were. False (and nothing touched) when
    // the source reports length 0.
    bool readRow(int16_t& rowNumber, uint8_t& repeatCount, uint8_t& rowsCovered, int32_t& status);
    // The next row's place, as takeRow last learnt it, or `row` itself
    // when there is none: a place the encoders may always ask the cache for.
    const uint8_t* aheadOf(const uint8_t* row) const { return m_ahead != nullptr ? m_ahead : row; }
    // The next row as readRow reads it, for an encoder that only reads it:
    // where the source holds it, when the source lends it and it needs
    // neither inversion nor padding; else in the input row. Null (and
    // nothing touched) when the source reports length 0.
    const uint8_t* takeRow(int16_t& rowNumber, uint8_t& repeatCount, uint8_t& rowsCovered, int32_t& status)
    {
        if (m_invert != 0 || m_padCount != 0)
            return readRow(rowNumber, repeatCount, rowsCovered, status) ? m_row : nullptr;
        uint32_t got = 0;
        const uint8_t* const row = m_source->lendRow(m_row, rowNumber, got, repeatCount, rowsCovered, status);
        if (got < m_rawBytes || got == 0) return shortRow(row, got);
        m_rowBytesRead = m_rawBytes;
        m_current = row;
        m_ahead = row != m_row ? m_source->nextLentRow() : nullptr;
        return row;
    }
    // takeRow's row of `got` bytes at `row`, shorter than the raw row (0:
    // none), made whole in the input row.
    const uint8_t* shortRow(const uint8_t* row, uint32_t got);
    // A block of `bytes` bytes with room to start on a 64-byte boundary, and
    // that start.
    static uint8_t* allocateOnBoundary(std::unique_ptr<uint8_t[]>& block, uint32_t bytes);

    uint16_t m_padMultiple;
    int32_t m_invert;
    // The input row starts on a 64-byte boundary of its allocation: the
    // stage before most likely stores a row in 32- or 64-byte pieces on
    // those boundaries, and the encoders load the row's halves or words on
    // the same ones.
    std::unique_ptr<uint8_t[]> m_inputBlock;
    uint8_t* m_row = nullptr;
    uint32_t m_inputBytes = 0;  // the bytes of the input row
    uint32_t m_rawBytes = 0;    // c
    uint32_t m_padCount = 0;    // p
    // The raw row's bytes the source handed out for the row read last.
    uint32_t m_rowBytesRead = 0;
    // Where the row read last is: the input row, or the source's own.
    const uint8_t* m_current = nullptr;
    // Where the source will lend the next row, when it knows: the encoders
    // ask the cache for it as they work on this one. Null when unknown.
    const uint8_t* m_ahead = nullptr;
};
