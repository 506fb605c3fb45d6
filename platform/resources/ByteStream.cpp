/*
 * Reads and writes little-endian integers and counted UTF-16 strings. The reader checks the space
 * left before it moves its offset, while the writer appends to a vector it owns and builds its
 * wider fields from 16-bit writes.
 */
#include "platform/resources/ByteStream.h"

namespace kv::platform {

bool ByteReader::readU16(uint16_t& value)
{
    if (remaining() < 2) return false;
    value = static_cast<uint16_t>(m_data[m_offset] | m_data[m_offset + 1] << 8);
    m_offset += 2;
    return true;
}

bool ByteReader::readU32(uint32_t& value)
{
    if (remaining() < 4) return false;
    // Each byte is widened to unsigned before its shift; as an int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    value = static_cast<uint32_t>(m_data[m_offset]) | static_cast<uint32_t>(m_data[m_offset + 1]) << 8 |
        static_cast<uint32_t>(m_data[m_offset + 2]) << 16 | static_cast<uint32_t>(m_data[m_offset + 3]) << 24;
    m_offset += 4;
    return true;
}

bool ByteReader::readI16(int16_t& value)
{
    uint16_t raw;
    if (!readU16(raw)) return false;
    value = static_cast<int16_t>(raw);
    return true;
}

bool ByteReader::readString(std::u16string& value)
{
    // Kept because the count is consumed before the units are known to fit; a failure puts the
    // offset back here.
    const size_t start = m_offset;
    uint16_t length;
    if (!readU16(length)) return false;
    // With 5 bytes left only 2 units fit, so a count of 3 is refused before value is resized.
    if (remaining() / 2 < length) {
        m_offset = start;
        return false;
    }
    value.resize(length);
    for (uint16_t i = 0; i < length; ++i) {
        uint16_t unit = 0;
        (void)readU16(unit);  // fits: checked above
        value[i] = static_cast<char16_t>(unit);
    }
    return true;
}

void ByteWriter::writeU16(uint16_t value)
{
    m_bytes.push_back(static_cast<uint8_t>(value));
    m_bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void ByteWriter::writeU32(uint32_t value)
{
    writeU16(static_cast<uint16_t>(value));
    writeU16(static_cast<uint16_t>(value >> 16));
}

void ByteWriter::writeString(const std::u16string& value)
{
    // The count must match the units that follow: uncut, 0x10000 units would be written with a
    // count of 0.
    const size_t length = value.size() > 0xFFFF ? 0xFFFF : value.size();
    writeU16(static_cast<uint16_t>(length));
    for (size_t i = 0; i < length; ++i)
        writeU16(value[i]);
}

void ByteWriter::writeBytes(const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), bytes, bytes + size);
}

void ByteWriter::padTo4()
{
    // Alignment is measured from the start of the buffer: 5 bytes grow to 8, and 8 stay 8.
    while (m_bytes.size() % 4)
        m_bytes.push_back(0);
}

}  // namespace kv::platform
