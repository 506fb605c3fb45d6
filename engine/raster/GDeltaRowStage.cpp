#include "engine/raster/GDeltaRowStage.h"

#include "platform/bytes/ByteRuns.h"

#include <cstring>

using kv::platform::byteBitWords;

namespace {

// Bytes left in the row from which a command's data goes as one 8-byte
// store whatever its length: the output then has room for the store (the
// bound on the output leaves at least count - i - 1 bytes of room at input
// byte i), and the row the bytes for its read.
constexpr uint32_t kDeltaWideRoom = 16;

// Writes a command of `k` bytes from `bytes` after `offset` unchanged ones
// (31 and more take extension bytes), with an 8-byte store when `wide`;
// answers the end of the command.
uint8_t* deltaCommand(uint8_t* o, const uint8_t* bytes, uint32_t k, uint32_t offset, bool wide)
{
    // Command byte: the byte count - 1 in the top 3 bits, the offset (or 31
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
    std::memcpy(o, bytes, wide ? 8 : k);
    return o + k;
}

// Writes the command of each piece of a run of changed bytes, from `o` on.
struct DeltaCommands {
    const uint8_t* row;
    uint32_t count;
    uint8_t* o;
    uint32_t done = 0;  // the end of the last command

    void operator()(uint32_t start, uint32_t end)
    {
        const uint32_t k = end - start;
        const uint32_t offset = start - done;
        done = end;
        if (offset < 31 && count - start >= kDeltaWideRoom) {
            // Photographs and text change in short runs a byte or two apart:
            // the common command is written whole, its bytes as one 8-byte
            // store that the next command writes over.
            o[0] = static_cast<uint8_t>(((k - 1) << 5) + offset);
            std::memcpy(o + 1, row + start, 8);
            o += k + 1;
        } else {
            o = deltaCommand(o, row + start, k, offset, count - start >= kDeltaWideRoom);
        }
    }
};

#if defined(KV_BYTE_RUNS_AVX2)
// The commands of a row where the processor has the bit instructions. A
// photograph changes in runs of a few bytes a byte or two apart, some 190
// commands a kilobyte, and finding the pieces costs more than writing them:
// the pieces that end in each 64-byte word of the bitmap are written in one
// loop of bit instructions and whole stores (DeltaCommands' common case,
// positions counted from the word's first byte) with no branch but the
// loop's. The offsets are not checked one by one: their bits are gathered,
// and a word with one of 31 or more, which needs extension bytes, is written
// again by DeltaCommands (smaller ones whose bits gather to 31 or more only
// cost that time). So are the words whose pieces may start within
// kDeltaWideRoom bytes of the row's end. Building the commands in vector
// registers instead (lengths and offsets of 32 places by shifted minima and
// maxima, headers and bytes packed by byte shuffles) takes as many
// instructions for a photograph's 5 bytes a command as this loop takes for
// the command, and was no faster.
KV_WIDE_BYTES_FUNCTION uint8_t* deltaCommandsWide(const uint64_t* bits, const uint8_t* row, uint32_t count, uint8_t* o)
{
    kv::platform::RunPieces pieces;
    uint32_t start = 0;                  // the first byte of the next piece
    uint32_t done = 0;                   // the end of the last command
    const size_t lastWord = count / 64;  // the word holding bit `count`
    for (size_t next = 0; next <= lastWord;) {
        const size_t w = next++;
        const uint64_t word = bits[w];
        const bool across = pieces.runAcross();
        if (word == 0 && !across) {
            // Unchanged stretches, blank paper or the gaps of text, pass in
            // a loop of their own that keeps its place in a register, which
            // the word loop has too few of.
            while (next <= lastWord && bits[next] == 0)
                ++next;
            pieces.skip();
            continue;
        }
        pieces.next(word);
        const auto base = static_cast<uint32_t>(w * 64);
        uint64_t starts = pieces.starts();
        uint64_t ends = pieces.ends();
        if (!across) {
            start = base + static_cast<uint32_t>(_tzcnt_u64(starts));
            starts = _blsr_u64(starts);
        }
        // A first offset of 31 or more, the margin of a page of text, is
        // seen before the pass.
        if (base + 64 + kDeltaWideRoom <= count && start - done < 31) {
            uint8_t* const from = o;
            const uint64_t startsFrom = starts;
            const uint64_t endsFrom = ends;
            const uint8_t* const bytes = row + base;
            // Before the word's first byte for a piece or command end in an
            // earlier word.
            int64_t first = static_cast<int64_t>(start) - base;
            int64_t last = static_cast<int64_t>(done) - base;
            uint32_t offsets = 0;
            while (ends != 0) {
                const auto end = static_cast<int64_t>(_tzcnt_u64(ends));
                ends = _blsr_u64(ends);
                const auto k = static_cast<uint32_t>(end - first);
                const auto offset = static_cast<uint32_t>(first - last);
                offsets |= offset;
                last = end;
                o[0] = static_cast<uint8_t>((k << 5) + offset - 32);
                std::memcpy(o + 1, bytes + first, 8);
                o += k + 1;
                // Past the last start (64) when the word has no more.
                first = static_cast<int64_t>(_tzcnt_u64(starts));
                starts = _blsr_u64(starts);
            }
            if (offsets < 31) {
                start = static_cast<uint32_t>(base + first);
                done = static_cast<uint32_t>(base + last);
                continue;
            }
            o = from;
            starts = startsFrom;
            ends = endsFrom;
        }
        DeltaCommands general {row, count, o, done};
        while (ends != 0) {
            const uint32_t end = base + static_cast<uint32_t>(_tzcnt_u64(ends));
            ends = _blsr_u64(ends);
            general(start, end);
            start = base + static_cast<uint32_t>(_tzcnt_u64(starts));
            starts = _blsr_u64(starts);
        }
        o = general.o;
        done = general.done;
    }
    return o;
}
#endif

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
    const uint32_t count = m_rawBytes;
    const size_t words = byteBitWords(count);
    if (m_changes.size() < words + 1) m_changes.assign(words + 1, 0);
    uint64_t* const changes = m_changes.data();
    // The seed becomes the row as it is compared: the commands are taken
    // from the row and the bitmap.
    kv::platform::differingByteBitsCopying(row, m_seed.get(), count, changes);
    changes[words] = 0;

    // Each run of changed bytes goes in commands of up to 8 bytes, the first
    // with the count of unchanged bytes before it: the commands are the
    // runs' pieces of 8.
#if defined(KV_BYTE_RUNS_AVX2)
    if (kv::platform::byte_runs::hasWideBytes())
        return static_cast<uint32_t>(deltaCommandsWide(changes, row, count, out) - out);
#endif
    uint8_t* const o = kv::platform::forEachRunPiece(changes, count, DeltaCommands {row, count, out}).o;
    return static_cast<uint32_t>(o - out);
}
