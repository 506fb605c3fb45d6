#include "engine/raster/GDeltaRowStage.h"

#include "platform/bytes/ByteRuns.h"

#include <algorithm>
#include <cstring>

using kv::platform::byteBitWords;

namespace {

// Bytes left in the row from which a command's data goes as one 8-byte
// store whatever its length: the output then has room for the store (the
// bound on the output leaves at least count - i - 1 bytes of room at input
// byte i), and the row the bytes for its read.
constexpr uint32_t kDeltaWideRoom = 16;

// Bytes left in the row from which a run of up to 16 bytes goes as two
// commands of 8-byte stores whatever its length: 18 bytes of output, and the
// row's 16 bytes from the run's start.
constexpr uint32_t kDeltaPairRoom = 32;

}  // namespace

int32_t GDeltaRowStage::prepare()
{
    if (!prepareInput(false)) return 0;
    m_seed.reset(new uint8_t[m_rawBytes == 0 ? 1 : m_rawBytes]());
    m_changes.assign(byteBitWords(m_rawBytes) + 1, 0);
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
    markChanges(row);
    return encodeMarkedRow(row, out);
}

void GDeltaRowStage::markChanges(const uint8_t* row)
{
    const size_t words = byteBitWords(m_rawBytes);
    if (m_changes.size() < words + 1) m_changes.assign(words + 1, 0);
    kv::platform::differingByteBits(row, m_seed.get(), m_rawBytes, m_changes.data());
    m_changes[words] = 0;
}

uint32_t GDeltaRowStage::encodeMarkedRow(const uint8_t* row, uint8_t* out)
{
    uint8_t* o = out;
    const uint64_t* const changes = m_changes.data();
    const uint32_t count = m_rawBytes;
    const size_t words = byteBitWords(count);
    // The first and the last byte of each run of changed bytes, a word of
    // each at a time, taken in step: the n-th first and the n-th last are
    // one run's.
    const auto firstsOf = [changes](size_t w) {
        return changes[w] & ~((changes[w] << 1) | (w == 0 ? 0 : changes[w - 1] >> 63));
    };
    const auto lastsOf = [changes](size_t w) { return changes[w] & ~((changes[w] >> 1) | (changes[w + 1] << 63)); };
    size_t firstWord = 0;
    size_t lastWord = 0;
    uint64_t firsts = words == 0 ? 0 : firstsOf(0);
    uint64_t lasts = words == 0 ? 0 : lastsOf(0);
    uint32_t done = 0;  // the end of the last command
    for (;;) {
        while (firsts == 0 && ++firstWord < words)
            firsts = firstsOf(firstWord);
        if (firsts == 0) break;
        while (lasts == 0)
            lasts = lastsOf(++lastWord);
        uint32_t start = static_cast<uint32_t>(firstWord * 64) + static_cast<uint32_t>(__builtin_ctzll(firsts));
        const uint32_t end = static_cast<uint32_t>(lastWord * 64) + static_cast<uint32_t>(__builtin_ctzll(lasts)) + 1;
        firsts &= firsts - 1;
        lasts &= lasts - 1;
        // The run goes in commands of up to 8 bytes, the first with the
        // count of unchanged bytes before it.
        uint32_t offset = start - done;
        done = end;
        if (end - start <= 16 && offset < 31 && count - start >= kDeltaPairRoom) {
            // Photographs change in short runs: one or two commands are
            // written whole, the second's bytes left behind for the next
            // command to write over when the run needs one only.
            const uint32_t first = std::min(end - start, 8u);
            const uint32_t second = end - start - first;
            o[0] = static_cast<uint8_t>(((first - 1) << 5) + offset);
            std::memcpy(o + 1, row + start, 8);
            o[first + 1] = static_cast<uint8_t>((second - 1) << 5);
            std::memcpy(o + first + 2, row + start + 8, 8);
            o += end - start + 1 + (second != 0 ? 1 : 0);
            continue;
        }
        for (;;) {
            const uint32_t k = std::min(end - start, 8u);
            // Command byte: run length - 1 in the top 3 bits, the offset (or
            // 31 and extension bytes for 31 and more) in the low 5.
            if (offset < 31) {
                *o++ = static_cast<uint8_t>(((k - 1) << 5) + offset);
            } else {
                *o++ = static_cast<uint8_t>(((k - 1) << 5) | 31);
                uint32_t rest = offset - 31;
                for (; rest >= 255; rest -= 255)
                    *o++ = 0xFF;
                *o++ = static_cast<uint8_t>(rest);
            }
            if (count - start >= kDeltaWideRoom)
                std::memcpy(o, row + start, 8);
            else
                std::memcpy(o, row + start, k);
            o += k;
            start += k;
            if (start == end) break;
            offset = 0;
        }
    }
    // A row without a command is its seed already.
    if (o != out) kv::platform::copyBytes(m_seed.get(), row, count);
    return static_cast<uint32_t>(o - out);
}
