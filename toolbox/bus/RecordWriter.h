#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Appends little-endian fields of a bus record to a byte vector.
class CRecordWriter {
public:
    explicit CRecordWriter(std::vector<uint8_t>& out) : m_out(out) { }

    void PutByte(uint8_t value) { m_out.push_back(value); }
    void PutWord(uint16_t value)
    {
        PutByte(static_cast<uint8_t>(value));
        PutByte(static_cast<uint8_t>(value >> 8));
    }
    void PutDWord(uint32_t value)
    {
        PutWord(static_cast<uint16_t>(value));
        PutWord(static_cast<uint16_t>(value >> 16));
    }
    // A fixed-size field copied as it is (text fields keep their terminator).
    void PutBytes(const void* bytes, size_t count)
    {
        auto* p = static_cast<const uint8_t*>(bytes);
        m_out.insert(m_out.end(), p, p + count);
    }

private:
    std::vector<uint8_t>& m_out;
};
