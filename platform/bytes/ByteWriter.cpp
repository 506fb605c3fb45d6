/*
 * Numbers, text counts and UTF-16 units go through one loop that appends the low byte first, so
 * the output does not depend on the host's byte order. A text too long for its count sets a
 * failure that stops every later write.
 */
#include "platform/bytes/ByteWriter.h"

namespace kv::platform {

void ByteWriter::little(uint32_t value, size_t width)
{
    if (m_failed) return;
    for (size_t i = 0; i < width; ++i)
        m_out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void ByteWriter::writeU8(uint8_t value) { little(value, 1); }

void ByteWriter::writeU16(uint16_t value) { little(value, 2); }

void ByteWriter::writeU32(uint32_t value) { little(value, 4); }

bool ByteWriter::writeText16(std::u16string_view value) { return writeText(2, value); }

bool ByteWriter::writeText32(std::u16string_view value) { return writeText(4, value); }

bool ByteWriter::writeText(uint32_t countWidth, std::u16string_view value)
{
    if (m_failed) return false;
    const uint64_t limit = countWidth == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    // Checked before the count is appended: 65,536 units with a 16-bit count fail here and leave
    // the vector as it was.
    if (value.size() > limit) {
        m_failed = true;
        m_failureOffset = offset();
        return false;
    }
    little(static_cast<uint32_t>(value.size()), countWidth);
    for (char16_t unit : value)
        little(unit, 2);
    return true;
}

void ByteWriter::writeBytes(const void* data, size_t count)
{
    if (m_failed || count == 0) return;
    const auto* bytes = static_cast<const uint8_t*>(data);
    m_out.insert(m_out.end(), bytes, bytes + count);
}

void ByteWriter::skip(size_t count)
{
    if (!m_failed) m_out.insert(m_out.end(), count, 0);
}

}  // namespace kv::platform
