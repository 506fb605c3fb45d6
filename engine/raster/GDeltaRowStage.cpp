#include "engine/raster/GDeltaRowStage.h"

#include <algorithm>
#include <cstring>

namespace {

uint64_t deltaLoad(const uint8_t* p)
{
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// The first j from `from` below `count` where row and seed differ; `count`
// when none does.
uint32_t deltaNextChange(const uint8_t* row, const uint8_t* seed, uint32_t from, uint32_t count)
{
    uint32_t j = from;
    for (; j + 8 <= count; j += 8) {
        const uint64_t differ = deltaLoad(row + j) ^ deltaLoad(seed + j);
        if (differ != 0) return j + static_cast<uint32_t>(__builtin_ctzll(differ)) / 8;
    }
    while (j < count && row[j] == seed[j])
        ++j;
    return j;
}

// How many bytes from `from` (a changed one), at most 8, differ from the
// seed in a row.
uint32_t deltaChangedRun(const uint8_t* row, const uint8_t* seed, uint32_t from, uint32_t count)
{
    if (from + 8 <= count) {
        const uint64_t differ = deltaLoad(row + from) ^ deltaLoad(seed + from);
        constexpr uint64_t kLows = 0x7F7F7F7F7F7F7F7Full;
        const uint64_t same = ~(((differ & kLows) + kLows) | differ | kLows);
        return same == 0 ? 8 : static_cast<uint32_t>(__builtin_ctzll(same)) / 8;
    }
    uint32_t j = from;
    while (j < count && j - from < 8 && row[j] != seed[j])
        ++j;
    return j - from;
}

}  // namespace

int32_t GDeltaRowStage::prepare()
{
    if (!prepareInput(false)) return 0;
    m_seed.reset(new uint8_t[m_rawBytes == 0 ? 1 : m_rawBytes]());
    return GScanLineStage::prepare();
}

uint32_t GDeltaRowStage::bytesPerRow() { return m_rawBytes + (m_rawBytes + 7) / 8; }

int32_t GDeltaRowStage::getRow(
    uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered)
{
    int32_t status = 0;
    length = 0;
    if (readRow(rowNumber, repeatCount, rowsCovered, status)) length = encodeRow(m_input.get(), buffer);
    return status;
}

uint32_t GDeltaRowStage::encodeRow(const uint8_t* row, uint8_t* out)
{
    uint8_t* o = out;
    uint8_t* const seed = m_seed.get();
    const uint32_t count = m_rawBytes;
    uint32_t offset = 0;
    uint32_t j = 0;
    for (;;) {
        const uint32_t changed = deltaNextChange(row, seed, j, count);
        offset += changed - j;
        j = changed;
        if (j == count) break;
        const uint32_t start = j;
        const uint32_t k = deltaChangedRun(row, seed, start, count);
        j = start + k;
        // Command byte: run length - 1 in the top 3 bits, the offset (or 31
        // and extension bytes for 31 and more) in the low 5.
        if (offset < 31) {
            *o++ = static_cast<uint8_t>(((k - 1) << 5) + offset);
        } else {
            *o++ = static_cast<uint8_t>(((k - 1) << 5) | 31);
            uint32_t rest = offset - 31;
            for (; rest >= 255; rest -= 255)
                *o++ = 0xFF;
            *o++ = static_cast<uint8_t>(rest);
        }
        if (k == 8) {
            std::memcpy(o, row + start, 8);
        } else {
            for (uint32_t n = 0; n < k; ++n)
                o[n] = row[start + n];
        }
        o += k;
        offset = 0;
    }
    std::memcpy(seed, row, count);
    return static_cast<uint32_t>(o - out);
}
