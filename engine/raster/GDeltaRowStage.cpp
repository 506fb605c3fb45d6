#include "engine/raster/GDeltaRowStage.h"

#include "platform/bytes/ByteRuns.h"

#include <array>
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

// Writes the command byte of a command of `k` bytes after `offset`
// unchanged ones, and its extension bytes; answers where its bytes go.
uint8_t* deltaHeader(uint8_t* o, uint32_t k, uint32_t offset)
{
    if (offset < 31) {
        *o++ = static_cast<uint8_t>(((k - 1) << 5) + offset);
        return o;
    }
    *o++ = static_cast<uint8_t>(((k - 1) << 5) | 31);
    uint32_t rest = offset - 31;
    for (; rest >= 255; rest -= 255)
        *o++ = 0xFF;
    *o++ = static_cast<uint8_t>(rest);
    return o;
}

// The length of the piece from bit `at` of the bitmap: its bits set from
// there, up to 8.
uint32_t pieceLength(const uint64_t* bits, uint32_t at)
{
    const uint64_t ahead = kv::platform::bitsFrom(bits, at);
    return std::min(8u, static_cast<uint32_t>(__builtin_ctzll(~ahead | (uint64_t {1} << 8))));
}

// Tables of 128 entries, one for each 7 bits of the bitmap: for the bits
// after a piece's first byte, the command byte's count of bytes (the
// bits set from the lowest up, less one, in the top 3 bits); for the bits
// before a byte, nearest highest, how many are clear from the top (7 and
// the top bit set when all are).
struct DeltaTables {
    std::array<uint8_t, 128> counts;
    std::array<uint8_t, 128> clear;
};

constexpr DeltaTables makeDeltaTables()
{
    DeltaTables t {};
    for (unsigned v = 0; v < 128; ++v) {
        unsigned ones = 0;
        while (ones < 7 && ((v >> ones) & 1) != 0)
            ++ones;
        t.counts[v] = static_cast<uint8_t>(ones << 5);
        unsigned zeros = 0;
        while (zeros < 7 && ((v >> (6 - zeros)) & 1) == 0)
            ++zeros;
        t.clear[v] = static_cast<uint8_t>(zeros == 7 ? 0x87 : zeros);
    }
    return t;
}

constexpr DeltaTables kDeltaTables = makeDeltaTables();

// Byte k of each 64 from 0 to 63 as a table of indexes.
constexpr std::array<uint8_t, 64> bytePlaces(unsigned (*place)(unsigned))
{
    std::array<uint8_t, 64> places {};
    for (unsigned k = 0; k < 64; ++k)
        places[k] = static_cast<uint8_t>(place(k));
    return places;
}

// For each 8 places of a word, q-th, 8 bytes of the bitmap from the
// word's byte q - 2: bits 8q - 16 to 8q + 47 of the word, counting the
// words before and after.
constexpr auto kDeltaWindowBytes = bytePlaces([](unsigned k) { return k / 8 + k % 8; });
// The bit of that window where 7 bits start: after place k, before it,
// and 7 bits before those.
constexpr auto kDeltaAfterBits = bytePlaces([](unsigned k) { return k % 8 + 17; });
constexpr auto kDeltaBeforeBits = bytePlaces([](unsigned k) { return k % 8 + 9; });
constexpr auto kDeltaFarBeforeBits = bytePlaces([](unsigned k) { return k % 8 + 2; });
// Places 0 to 31 and 32 to 63 of two registers, each from the first and
// then from the second.
constexpr auto kDeltaLowPairs = bytePlaces([](unsigned k) { return k / 2 + (k % 2) * 64; });
constexpr auto kDeltaHighPairs = bytePlaces([](unsigned k) { return 32 + k / 2 + (k % 2) * 64; });

KV_COMPRESS_BYTES_FUNCTION inline __m512i loadBytes64(const std::array<uint8_t, 64>& bytes)
{
    return _mm512_loadu_si512(bytes.data());
}

// The commands of a row where the processor can compress bytes, 64 bytes
// of the row at a time. The commands are the row's changed bytes in order,
// each piece's first after the piece's command byte: both are laid out by
// place, the command bytes taken from tables by the bits around each
// place, then interleaved and compressed to the bytes that go out. A
// command byte takes its count from the 7 bits after its place and its
// offset from the 14 before it (a run's first piece) or is 0 (a piece
// after the run's first). `bits` has a word of all ones before its first,
// so that offsets count from the row's first byte. A word with an offset of
// 14 or more after its first piece is written by pieces as deltaCommandsWide
// would; a first piece's is written on its own. The row's last 128 bytes or
// fewer are loaded and stored under masks.
KV_COMPRESS_BYTES_FUNCTION uint8_t* deltaCommandsCompress(
    const uint64_t* bits, const uint8_t* row, uint32_t count, uint8_t* o)
{
    const __m512i windowBytes = loadBytes64(kDeltaWindowBytes);
    const __m512i afterBits = loadBytes64(kDeltaAfterBits);
    const __m512i beforeBits = loadBytes64(kDeltaBeforeBits);
    const __m512i farBeforeBits = loadBytes64(kDeltaFarBeforeBits);
    const __m512i lowPairs = loadBytes64(kDeltaLowPairs);
    const __m512i highPairs = loadBytes64(kDeltaHighPairs);
    const __m512i countsLow = _mm512_loadu_si512(kDeltaTables.counts.data());
    const __m512i countsHigh = _mm512_loadu_si512(kDeltaTables.counts.data() + 64);
    const __m512i clearLow = _mm512_loadu_si512(kDeltaTables.clear.data());
    const __m512i clearHigh = _mm512_loadu_si512(kDeltaTables.clear.data() + 64);
    // The forms under a mask of all places, whose other places are zeros
    // rather than left undefined.
    const __mmask64 all = ~__mmask64 {0};
    const uint64_t evenBits = 0x5555555555555555ull;
    const uint64_t oddBits = ~evenBits;

    kv::platform::RunPieces pieces;
    uint32_t lastEnd = 0;  // the byte after the last changed one
    const uint32_t words = static_cast<uint32_t>(byteBitWords(count));
    for (uint32_t w = 0; w < words; ++w) {
        const uint64_t changed = bits[w];
        if (changed == 0) {
            pieces.skip();
            continue;
        }
        pieces.next(changed);
        uint64_t starts = pieces.starts();
        const uint32_t base = w * 64;
        const bool whole = base + 128 <= count;
        const __mmask64 inRow = whole ? ~uint64_t {0} : _bzhi_u64(~uint64_t {0}, count - base);

        const __m512i window = _mm512_maskz_permutexvar_epi8(all, windowBytes,
            _mm512_castsi128_si512(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(reinterpret_cast<const uint8_t*>(bits + w) - 2))));
        const __m512i counts =
            _mm512_permutex2var_epi8(countsLow, _mm512_maskz_multishift_epi64_epi8(all, afterBits, window), countsHigh);
        const __m512i near =
            _mm512_permutex2var_epi8(clearLow, _mm512_maskz_multishift_epi64_epi8(all, beforeBits, window), clearHigh);
        const __m512i far = _mm512_permutex2var_epi8(
            clearLow, _mm512_maskz_multishift_epi64_epi8(all, farBeforeBits, window), clearHigh);
        const __mmask64 nearClear = _mm512_movepi8_mask(near);
        const __mmask64 farClear = _mm512_movepi8_mask(far);
        const __m512i offsets = _mm512_mask_add_epi8(near, nearClear, near, far);
        // counts | (offsets & 0x7F)
        const __m512i heads = _mm512_ternarylogic_epi32(counts, offsets, _mm512_set1_epi8(0x7F), 0xF8);
        const uint64_t far14 = _cvtmask64_u64(nearClear & farClear) & starts;

        const uint32_t end = base + 64 - static_cast<uint32_t>(__builtin_clzll(changed));
        if (far14 != 0) {
            const uint64_t first = _blsi_u64(starts);
            // The bytes of a piece begun in an earlier word, before the
            // word's first piece.
            const uint64_t lead = changed & (first - 1);
            if (far14 != first || lead != 0) {
                // Pieces one by one: those bytes, then each piece's command
                // and its bytes up to the word's end.
                const auto leadBytes = static_cast<uint32_t>(_mm_popcnt_u64(lead));
                if (whole) {
                    std::memcpy(o, row + base, 8);
                } else {
                    std::memcpy(o, row + base, leadBytes);
                }
                o += leadBytes;
                uint32_t done = lead != 0 ? base + leadBytes : lastEnd;
                const uint64_t runStarts = changed & ~((changed << 1) | ((bits + w)[-1] >> 63));
                for (; starts != 0; starts = _blsr_u64(starts)) {
                    const uint32_t at = base + static_cast<uint32_t>(_tzcnt_u64(starts));
                    const uint32_t k = pieceLength(bits, at);
                    const uint32_t offset = (runStarts & _blsi_u64(starts)) != 0 ? at - done : 0;
                    o = deltaHeader(o, k, offset);
                    const uint32_t here = std::min(k, base + 64 - at);
                    if (whole) {
                        std::memcpy(o, row + at, 8);
                    } else {
                        std::memcpy(o, row + at, here);
                    }
                    o += here;
                    done = at + k;
                }
                lastEnd = end;
                continue;
            }
            // A first piece after 14 unchanged bytes or more: its command
            // byte and extension bytes on their own.
            const uint32_t at = base + static_cast<uint32_t>(_tzcnt_u64(first));
            o = deltaHeader(o, pieceLength(bits, at), at - lastEnd);
            starts ^= first;
        }
        lastEnd = end;

        const __m512i data = whole ? _mm512_loadu_si512(row + base) : _mm512_maskz_loadu_epi8(inRow, row + base);
        const __m512i low = _mm512_permutex2var_epi8(heads, lowPairs, data);
        const __m512i high = _mm512_permutex2var_epi8(heads, highPairs, data);
        const uint64_t lowTake = _pdep_u64(starts, evenBits) | _pdep_u64(changed, oddBits);
        const uint64_t highTake = _pdep_u64(starts >> 32, evenBits) | _pdep_u64(changed >> 32, oddBits);
        const __m512i lowOut = _mm512_maskz_compress_epi8(_cvtu64_mask64(lowTake), low);
        const __m512i highOut = _mm512_maskz_compress_epi8(_cvtu64_mask64(highTake), high);
        const auto lowBytes = static_cast<uint32_t>(_mm_popcnt_u64(lowTake));
        const auto highBytes = static_cast<uint32_t>(_mm_popcnt_u64(highTake));
        if (whole) {
            _mm512_storeu_si512(o, lowOut);
            _mm512_storeu_si512(o + lowBytes, highOut);
        } else {
            _mm512_mask_storeu_epi8(o, _bzhi_u64(~uint64_t {0}, lowBytes), lowOut);
            _mm512_mask_storeu_epi8(o + lowBytes, _bzhi_u64(~uint64_t {0}, highBytes), highOut);
        }
        o += lowBytes + highBytes;
    }
    return o;
}
#endif

}  // namespace

int32_t GDeltaRowStage::prepare()
{
    if (!prepareInput(false)) return 0;
    m_seed.reset(new uint8_t[m_rawBytes == 0 ? 1 : m_rawBytes]());
    m_changes.assign(byteBitWords(m_rawBytes) + 2, 0);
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
    if (m_changes.size() < words + 2) m_changes.assign(words + 2, 0);
    m_changes[0] = ~uint64_t {0};
    uint64_t* const changes = m_changes.data() + 1;
    // The seed becomes the row as it is compared: the commands are taken
    // from the row and the bitmap.
    kv::platform::differingByteBitsCopying(row, m_seed.get(), count, changes);
    changes[words] = 0;

    // Each run of changed bytes goes in commands of up to 8 bytes, the first
    // with the count of unchanged bytes before it: the commands are the
    // runs' pieces of 8.
#if defined(KV_BYTE_RUNS_AVX2)
    if (kv::platform::byte_runs::hasCompressBytes())
        return static_cast<uint32_t>(deltaCommandsCompress(changes, row, count, out) - out);
    if (kv::platform::byte_runs::hasWideBytes())
        return static_cast<uint32_t>(deltaCommandsWide(changes, row, count, out) - out);
#endif
    uint8_t* const o = kv::platform::forEachRunPiece(changes, count, DeltaCommands {row, count, out}).o;
    return static_cast<uint32_t>(o - out);
}
