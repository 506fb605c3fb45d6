/*
 * Gathers bits in m_byte and moves whole bytes to or from a stream, with m_mask marking the next
 * bit. When writing, a mask that reaches 0 sends the byte out through writeByte, which starts a
 * fresh one; when reading, a mask of 0x80 makes getBit fetch a byte first. m_good drops to 0 at
 * the first failure and nothing here raises it again.
 */
#include "engine/raster/GBitWriter.h"

GBitWriter::~GBitWriter() { static_cast<void>(flush()); }

void GBitWriter::writeByte()
{
    m_output->put(static_cast<char>(m_byte));
    if (!*m_output) m_good = 0;
    m_byte = 0;
    m_mask = 0x80;
}

int32_t GBitWriter::putBit(int32_t flag)
{
    if (m_output == nullptr) return 0;
    if (m_good == 0) return m_good;
    if (flag != 0) m_byte = static_cast<uint8_t>(m_byte | m_mask);
    m_mask = static_cast<uint8_t>(m_mask >> 1);
    if (m_mask == 0) writeByte();
    return m_good;
}

int32_t GBitWriter::putBits(uint32_t value, uint32_t count)
{
    if (m_output == nullptr) return 0;
    // Fills the current byte with as many bits at a time as it has room for.
    while (count > 0 && m_good != 0) {
        uint32_t room = 0;
        for (uint8_t m = m_mask; m != 0; m = static_cast<uint8_t>(m >> 1))
            ++room;
        // With mask 0x10 there is room for 5 bits. Putting the 6 bits 101011 takes 10101 to
        // complete the byte, then places the last 1 at bit 0x80 of the next.
        const uint32_t take = count < room ? count : room;
        const uint32_t bits = (value >> (count - take)) & ((1u << take) - 1u);
        m_byte = static_cast<uint8_t>(m_byte | (bits << (room - take)));
        count -= take;
        if (take == room) {
            writeByte();
        } else {
            m_mask = static_cast<uint8_t>(m_mask >> take);
        }
    }
    return m_good;
}

int32_t GBitWriter::getBit(uint32_t& out)
{
    if (m_input == nullptr) return 0;
    if (m_good == 0) return m_good;
    if (m_mask == 0x80) {
        const auto c = m_input->get();
        if (c == std::istream::traits_type::eof()) {
            m_good = 0;
            return m_good;
        }
        m_byte = static_cast<uint8_t>(c);
    }
    out = (m_byte & m_mask) != 0 ? 1 : 0;
    m_mask = static_cast<uint8_t>(m_mask >> 1);
    if (m_mask == 0) m_mask = 0x80;
    return m_good;
}

int32_t GBitWriter::getBits(uint32_t& out, uint32_t count)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t bit = 0;
        if (getBit(bit) == 0) return 0;
        value = (value << 1) | bit;
    }
    // Reached after the last bit, so a stream that ends midway leaves out untouched.
    out = value;
    return m_input != nullptr ? m_good : 0;
}

int32_t GBitWriter::flush()
{
    if (m_output == nullptr) return 1;
    if (m_mask != 0x80 && m_good != 0) writeByte();
    m_output->flush();
    return *m_output ? 1 : 0;
}
