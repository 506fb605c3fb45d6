/*
 * Moves a cursor over borrowed bytes. Each public read passes through need, which refuses
 * everything once a failure is kept, then little or a block copy takes the bytes and advances the
 * offset. Texts add a second check, of their count against the bytes left.
 */
#include "platform/bytes/ByteReader.h"

#include <cstring>

namespace kv::platform {

bool ByteReader::need(size_t count)
{
    if (m_failed) return false;
    // Compared with what is left, not added to the offset, so a huge count cannot wrap round and
    // pass.
    return count <= remaining() || fail(m_offset);
}

bool ByteReader::fail(size_t at)
{
    m_offset = at;
    m_failed = true;
    m_failureOffset = at;
    return false;
}

// Callers have checked that `width` bytes are left.
uint32_t ByteReader::little(size_t width)
{
    uint32_t value = 0;
    // The first byte is the lowest: 34 12 gives 0x1234.
    for (size_t i = 0; i < width; ++i)
        value |= uint32_t {m_bytes[m_offset + i]} << (8 * i);
    m_offset += width;
    return value;
}

template <class T>
bool ByteReader::number(T& value)
{
    if (!need(sizeof(T))) return false;
    // The cast gives signed fields their sign: FF FF reads as -1 into an int16_t.
    value = static_cast<T>(little(sizeof(T)));
    return true;
}

bool ByteReader::readU8(uint8_t& value) { return number(value); }

bool ByteReader::readU16(uint16_t& value) { return number(value); }

bool ByteReader::readI16(int16_t& value) { return number(value); }

bool ByteReader::readU32(uint32_t& value) { return number(value); }

bool ByteReader::readI32(int32_t& value) { return number(value); }

bool ByteReader::readText16(std::u16string& value)
{
    // Taken before the count is read, so that a text that does not fit moves the offset back over
    // its count too.
    const size_t start = m_offset;
    uint16_t units = 0;
    return readU16(units) && readText(units, start, value);
}

bool ByteReader::readText32(std::u16string& value)
{
    const size_t start = m_offset;
    uint32_t units = 0;
    return readU32(units) && readText(units, start, value);
}

// The count is read; a text longer than the bytes left fails where its count
// began and leaves the offset there.
bool ByteReader::readText(size_t units, size_t start, std::u16string& value)
{
    // Checked before the string is allocated, so a damaged count costs no memory. With 5 bytes
    // left, 2 units fit and 3 fail.
    if (units > remaining() / 2) return fail(start);
    std::u16string text(units, u'\0');
    for (char16_t& unit : text)
        unit = static_cast<char16_t>(little(2));
    value = std::move(text);
    return true;
}

bool ByteReader::readBytes(void* out, size_t count)
{
    if (!need(count)) return false;
    // memcpy must not be given null pointers even for no bytes, and an empty span may hold one.
    if (count != 0) std::memcpy(out, m_bytes.data() + m_offset, count);
    m_offset += count;
    return true;
}

bool ByteReader::readBytes(size_t count, std::vector<uint8_t>& out)
{
    if (!need(count)) return false;
    out.assign(m_bytes.begin() + m_offset, m_bytes.begin() + m_offset + count);
    m_offset += count;
    return true;
}

bool ByteReader::skip(size_t count)
{
    if (!need(count)) return false;
    m_offset += count;
    return true;
}

}  // namespace kv::platform
