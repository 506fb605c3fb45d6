/*
 * Packs bits eight to a byte, and each indexed access passes one range check before it touches
 * storage. Construction and shrinking clear the unused bits of the last byte; sum, growth and the
 * defaulted equality rely on that, because they work on whole bytes.
 */
#include "platform/rw/RWBitVec.h"

#include "platform/rw/RWThrow.h"

#include <bit>

namespace {

std::size_t bytesFor(std::size_t bits) { return (bits + 7) / 8; }

// Clears the bits of the last byte that lie past `length`.
void trim(std::vector<uint8_t>& bytes, std::size_t length)
{
    if (length % 8 != 0) {
        // A length of 11 leaves 3 bits in the second byte, so the mask is 0x07. A multiple of 8
        // needs no mask, and since 0 is one, back() is not called on an empty vector.
        bytes.back() &= static_cast<uint8_t>((1u << (length % 8)) - 1);
    }
}

}  // namespace

RWBitVec::RWBitVec(std::size_t length, bool initial)
    : m_length(length), m_bytes(bytesFor(length), initial ? 0xFF : 0x00)
{
    trim(m_bytes, m_length);
}

RWBitVec::RWBitVec(const uint8_t* bytes, std::size_t length)
    : m_length(length), m_bytes(bytes, bytes + bytesFor(length))
{
    trim(m_bytes, m_length);
}

void RWBitVec::resize(std::size_t length)
{
    if (length < m_length) {
        m_bytes.resize(bytesFor(length));
        m_length = length;
        trim(m_bytes, m_length);
        return;
    }
    // Growing from 3 to 6 bits adds no byte; the new bits are clear only because trim left them
    // so.
    m_bytes.resize(bytesFor(length), 0);
    m_length = length;
}

std::size_t RWBitVec::sum() const
{
    std::size_t count = 0;
    for (uint8_t byte : m_bytes) {
        count += static_cast<std::size_t>(std::popcount(byte));
    }
    return count;
}

bool RWBitVec::testBit(std::size_t i) const
{
    check(i);
    return (m_bytes[i / 8] >> (i % 8)) & 1u;
}

void RWBitVec::setBit(std::size_t i)
{
    check(i);
    m_bytes[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
}

void RWBitVec::clearBit(std::size_t i)
{
    check(i);
    m_bytes[i / 8] &= static_cast<uint8_t>(~(1u << (i % 8)));
}

void RWBitVec::check(std::size_t i) const
{
    if (i >= m_length) {
        RWThrowIndexErr(i, m_length);
    }
}
