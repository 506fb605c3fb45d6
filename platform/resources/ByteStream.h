#pragma once
// Little-endian primitives for the compiled resource formats: a reader that
// checks the remaining length before every field and a writer that mirrors it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv::platform {

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) { }

    // Each read answers false, and leaves the offset, when the field does not fit.
    [[nodiscard]] bool readU16(uint16_t& value);
    [[nodiscard]] bool readU32(uint32_t& value);
    [[nodiscard]] bool readI16(int16_t& value);
    // A 16-bit count of UTF-16 units, then the units.
    [[nodiscard]] bool readString(std::u16string& value);

    size_t offset() const { return m_offset; }
    size_t remaining() const { return m_size - m_offset; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_offset = 0;
};

class ByteWriter {
public:
    void writeU16(uint16_t value);
    void writeU32(uint32_t value);
    void writeI16(int16_t value) { writeU16(static_cast<uint16_t>(value)); }
    // Strings longer than 65535 units are cut; the resource compiler refuses them first.
    void writeString(const std::u16string& value);
    void writeBytes(const void* data, size_t size);
    void padTo4();

    std::vector<uint8_t>& bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

}  // namespace kv::platform
