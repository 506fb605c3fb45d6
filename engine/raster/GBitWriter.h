#pragma once
#include <cstdint>
#include <istream>
#include <ostream>

// Packs bit fields onto a byte stream, or unpacks them from one, most
// significant bit first; the first bit of a byte is its most significant bit.
// A writer completes its last byte with zero bits when flushed or destroyed.
// The streams are borrowed and must outlive the writer.
class GBitWriter {
public:
    GBitWriter() = default;
    explicit GBitWriter(std::istream& input) : m_input(&input) { }
    explicit GBitWriter(std::ostream& output) : m_output(&output) { }
    GBitWriter(const GBitWriter&) = delete;
    GBitWriter& operator=(const GBitWriter&) = delete;
    // Flushes when writing.
    virtual ~GBitWriter();

    // Sets (flag non-zero) or leaves clear the next bit. Answers the good flag:
    // 0 without an output stream or once a write has failed.
    int32_t putBit(int32_t flag);
    // The `count` low bits of value, highest first.
    int32_t putBits(uint32_t value, uint32_t count);
    // The next bit into `out` (0 or 1). Answers the good flag: 0 without an
    // input stream or once the stream has ended.
    int32_t getBit(uint32_t& out);
    // `count` bits (at most 32) into `out`, the first being the most
    // significant.
    int32_t getBits(uint32_t& out, uint32_t count);
    // Writes a partly filled byte and flushes the output stream; answers 0
    // when that left the stream failed.
    int32_t flush();
    int32_t good() const { return m_good; }

private:
    void writeByte();

    std::istream* m_input = nullptr;
    std::ostream* m_output = nullptr;
    uint8_t m_mask = 0x80;
    uint8_t m_byte = 0;
    int32_t m_good = 1;
};
