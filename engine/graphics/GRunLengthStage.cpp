#include "engine/graphics/GRunLengthStage.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t kRleOnes = 0x0101010101010101ull;
constexpr uint64_t kRleHighs = 0x8080808080808080ull;

uint64_t rleLoad(const uint8_t* p)
{
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// True when one of the word's bytes is 0.
bool rleHasZeroByte(uint64_t word) { return ((word - kRleOnes) & ~word & kRleHighs) != 0; }

// The first j from `from` up to `limit` where in[j] == in[j - 1]; `limit`
// when there is none. `from` is at least 1.
uint32_t rleNextPair(const uint8_t* in, uint32_t from, uint32_t limit)
{
    uint32_t j = from;
    while (j + 8 <= limit && !rleHasZeroByte(rleLoad(in + j) ^ rleLoad(in + j - 1)))
        j += 8;
    while (j < limit && in[j] != in[j - 1])
        ++j;
    return j;
}

// The first j from `from` up to `limit` where in[j] != x; `limit` when none.
uint32_t rleRunEnd(const uint8_t* in, uint32_t from, uint32_t limit, uint8_t x)
{
    const uint64_t pattern = kRleOnes * x;
    uint32_t j = from;
    while (j + 8 <= limit && rleLoad(in + j) == pattern)
        j += 8;
    while (j < limit && in[j] == x)
        ++j;
    return j;
}

}  // namespace

int32_t GRunLengthStage::prepare()
{
    if (m_source == nullptr) return 0;
    m_rawBytes = rawRowBytes();
    m_padCount = padBytes(m_rawBytes);
    const uint32_t size = std::max(m_source->bytesPerRow(), m_rawBytes) + m_padCount;
    m_input.reset(new uint8_t[size == 0 ? 1 : size]());
    return GScanLineStage::prepare();
}

uint32_t GRunLengthStage::bytesPerRow()
{
    return m_rawBytes + (m_rawBytes + 126) / 127 + (m_padCount > 0 ? 2 : 0);
}

int32_t GRunLengthStage::getRow(
    uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered)
{
    uint32_t got = 0;
    const int32_t status = m_source->getRow(m_input.get(), rowNumber, got, repeatCount, rowsCovered);
    if (got == 0) {
        length = 0;
        return status;
    }
    invertBytes(m_input.get(), m_rawBytes);
    std::memset(m_input.get() + m_rawBytes, 0, m_padCount);
    length = encodeRow(m_input.get(), buffer);
    return status;
}

uint32_t GRunLengthStage::packBits(const uint8_t* in, uint32_t count, uint8_t* out)
{
    // The states of the encoder: no packet open; one literal byte pending;
    // a literal run whose last two bytes differ; a literal run ending in two
    // equal bytes; a repeat run. In every state but the first, x is the last
    // data byte written and equals in[i - 1].
    enum { eClosed, eOne, eLiteral, eLiteralPair, eRepeat } state = eClosed;
    uint8_t* o = out;
    uint8_t* packet = out;  // the open packet's count byte
    uint8_t x = 0;
    uint32_t i = 0;
    while (i < count) {
        switch (state) {
        case eClosed:
            packet = o;
            *o++ = 0;
            *o++ = x = in[i++];
            state = eOne;
            break;
        case eOne: {
            const uint8_t b = in[i++];
            if (b == x) {
                *packet = 0xFF;
                state = eRepeat;
            } else {
                *packet = 1;
                *o++ = x = b;
                state = eLiteral;
            }
            break;
        }
        case eLiteral: {
            // Bytes that differ from their predecessor join the run until it
            // holds 128 bytes.
            uint32_t n = *packet;
            const uint32_t j = rleNextPair(in, i, std::min(count, i + (127 - n)));
            std::memcpy(o, in + i, j - i);
            o += j - i;
            n += j - i;
            i = j;
            if (n == 127) {
                *packet = 127;
                state = eClosed;
                break;
            }
            if (i < count) {
                // in[i] repeats the last byte: it is held as a literal for now.
                *o++ = x = in[i++];
                ++n;
                state = eLiteralPair;
            } else {
                x = in[i - 1];
            }
            *packet = static_cast<uint8_t>(n);
            break;
        }
        case eLiteralPair: {
            const uint8_t b = in[i++];
            const uint32_t n = *packet;
            if (b == x) {
                // The pair leaves the literal run and becomes a repeat of 3.
                *packet = static_cast<uint8_t>(n - 2);
                packet = o - 2;
                *packet = 0xFE;
                state = eRepeat;
            } else if (n == 127) {
                packet = o;
                *o++ = 0;
                *o++ = x = b;
                state = eOne;
            } else if (n == 126) {
                *packet = 127;
                *o++ = b;
                state = eClosed;
            } else {
                *packet = static_cast<uint8_t>(n + 1);
                *o++ = x = b;
                state = eLiteral;
            }
            break;
        }
        case eRepeat: {
            const uint32_t room = *packet - 0x81u;
            const uint32_t j = rleRunEnd(in, i, std::min(count, i + room), x);
            *packet = static_cast<uint8_t>(*packet - (j - i));
            i = j;
            if (*packet == 0x81) {
                state = eClosed;
            } else if (i < count) {
                packet = o;
                *o++ = 0;
                *o++ = x = in[i++];
                state = eOne;
            }
            break;
        }
        }
    }
    return static_cast<uint32_t>(o - out);
}
