#include "engine/raster/GRunLengthStage.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t kRleOnes = 0x0101010101010101ull;
constexpr uint64_t kRleLows = 0x7F7F7F7F7F7F7F7Full;

uint64_t rleLoad(const uint8_t* p)
{
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// The high bit of each byte of the word that is 0, exactly.
uint64_t rleZeroBytes(uint64_t word) { return ~(((word & kRleLows) + kRleLows) | word | kRleLows); }

// The first j from `from` up to `limit` where in[j] != x; `limit` when none.
uint32_t rleRunEnd(const uint8_t* in, uint32_t from, uint32_t limit, uint8_t x)
{
    const uint64_t pattern = kRleOnes * x;
    uint32_t j = from;
    for (; j + 8 <= limit; j += 8) {
        const uint64_t differ = rleLoad(in + j) ^ pattern;
        if (differ != 0) return j + static_cast<uint32_t>(__builtin_ctzll(differ)) / 8;
    }
    while (j < limit && in[j] == x)
        ++j;
    return j;
}

// The first j from `from` up to `last` (inclusive, below `count`) that ends
// three equal bytes in[j - 2] == in[j - 1] == in[j]; `last` + 1 when none.
// `from` is at least 2.
uint32_t rleNextTriple(const uint8_t* in, uint32_t from, uint32_t last, uint32_t count)
{
    uint32_t j = from;
    for (; j + 8 <= count && j <= last; j += 8) {
        const uint64_t b = rleLoad(in + j - 1);
        const uint64_t triples = rleZeroBytes(rleLoad(in + j) ^ b) & rleZeroBytes(b ^ rleLoad(in + j - 2));
        if (triples != 0) return std::min(j + static_cast<uint32_t>(__builtin_ctzll(triples)) / 8, last + 1);
    }
    for (; j <= last && j < count; ++j)
        if (in[j] == in[j - 1] && in[j - 1] == in[j - 2]) return j;
    return last + 1;
}

}  // namespace

int32_t GRunLengthStage::prepare()
{
    if (!prepareInput(true)) return 0;
    return GScanLineStage::prepare();
}

uint32_t GRunLengthStage::bytesPerRow() { return m_rawBytes + (m_rawBytes + 126) / 127 + (m_padCount > 0 ? 2 : 0); }

int32_t GRunLengthStage::getRow(
    uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered)
{
    int32_t status = 0;
    length = 0;
    if (readRow(rowNumber, repeatCount, rowsCovered, status)) length = encodeRow(m_input.get(), buffer);
    return status;
}

uint32_t GRunLengthStage::packBits(const uint8_t* in, uint32_t count, uint8_t* out)
{
    // The packets are those of a byte-at-a-time state machine: a packet that
    // starts with two equal bytes is a repeat packet; any other packet is a
    // literal that takes bytes, equal pairs included, until it holds 128 or
    // three equal bytes follow one another. Those three start a repeat packet,
    // even when the first two were the literal's last two bytes. Repeat
    // packets end after 128 bytes or at the first different byte.
    uint8_t* o = out;
    uint32_t i = 0;
    auto repeat = [&](uint32_t from) {
        const uint32_t end = rleRunEnd(in, from, std::min(count, from + 128), in[from]);
        *o++ = static_cast<uint8_t>(1u - (end - from));
        *o++ = in[from];
        return end;
    };
    while (i < count) {
        if (i + 1 == count) {
            *o++ = 0;
            *o++ = in[i++];
            break;
        }
        if (in[i + 1] == in[i]) {
            i = repeat(i);
            continue;
        }
        // A literal from i: in[i] != in[i + 1].
        const uint32_t last = i + 128;
        const uint32_t triple = rleNextTriple(in, i + 2, last, count);
        const bool found = triple <= last;
        const uint32_t end = found ? triple - 2 : std::min(count, last);
        *o++ = static_cast<uint8_t>(end - i - 1);
        std::memcpy(o, in + i, end - i);
        o += end - i;
        i = found ? repeat(end) : end;
    }
    return static_cast<uint32_t>(o - out);
}
