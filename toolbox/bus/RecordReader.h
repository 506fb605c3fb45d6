#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

// Reads little-endian fields of a bus record from a byte span. Every read
// checks the remaining length first; a failed read leaves the offset alone.
class CRecordReader {
public:
    explicit CRecordReader(std::span<const uint8_t> bytes) : m_bytes(bytes) { }

    [[nodiscard]] bool GetByte(uint8_t& value)
    {
        if (Remaining() < 1) return false;
        value = m_bytes[m_offset++];
        return true;
    }
    [[nodiscard]] bool GetWord(uint16_t& value)
    {
        if (Remaining() < 2) return false;
        value = static_cast<uint16_t>(m_bytes[m_offset] | m_bytes[m_offset + 1] << 8);
        m_offset += 2;
        return true;
    }
    [[nodiscard]] bool GetDWord(uint32_t& value)
    {
        if (Remaining() < 4) return false;
        value = static_cast<uint32_t>(m_bytes[m_offset]) | static_cast<uint32_t>(m_bytes[m_offset + 1]) << 8 |
            static_cast<uint32_t>(m_bytes[m_offset + 2]) << 16 | static_cast<uint32_t>(m_bytes[m_offset + 3]) << 24;
        m_offset += 4;
        return true;
    }
    [[nodiscard]] bool GetBytes(void* out, size_t count)
    {
        if (Remaining() < count) return false;
        std::memcpy(out, m_bytes.data() + m_offset, count);
        m_offset += count;
        return true;
    }
    // A fixed text field, which must hold its terminator.
    template <size_t N>
    [[nodiscard]] bool GetText(char (&field)[N])
    {
        if (Remaining() < N || std::memchr(m_bytes.data() + m_offset, 0, N) == nullptr) return false;
        return GetBytes(field, N);
    }

    size_t Remaining() const { return m_bytes.size() - m_offset; }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_offset = 0;
};
