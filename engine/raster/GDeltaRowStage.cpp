#include "engine/raster/GDeltaRowStage.h"

#include "platform/bytes/ByteRuns.h"

#include <algorithm>
#include <array>
#include <cstring>

using kv::platform::byteBitWords;

namespace {

// Bytes left in the row from which a command's data goes as one 8-byte
// store whatever its length: the output then has room for the store (the
// bound on the output leaves at least count - i - 1 bytes of room at input
// byte i), and the row the bytes for its read.
constexpr uint32_t kDeltaWideRoom = 16;

// Writes the command byte of a command of `k` bytes after `offset`
// unchanged ones (the count less one in the top 3 bits, the offset in the
// low 5, or 31 and extension bytes for 31 and more); answers where its
// bytes go.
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

// Writes a command of `k` bytes from `bytes` after `offset` unchanged ones
// (31 and more take extension bytes), with an 8-byte store when `wide`;
// answers the end of the command.
uint8_t* deltaCommand(uint8_t* o, const uint8_t* bytes, uint32_t k, uint32_t offset, bool wide)
{
    o = deltaHeader(o, k, offset);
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

// The length of the piece from bit `at` of the bitmap: its bits set from
// there, up to 8.
uint32_t pieceLength(const uint64_t* bits, uint32_t at)
{
    const uint64_t ahead = kv::platform::bitsFrom(bits, at);
    return std::min(8u, static_cast<uint32_t>(__builtin_ctzll(~ahead | (uint64_t {1} << 8))));
}

// The byte after the last changed byte of the bitmap's words before word
// `w`: 0 when there is none, as the word before the first, all ones, says.
uint32_t endBefore(const uint64_t* bits, uint32_t w)
{
    const uint64_t* word = bits + w - 1;
    while (*word == 0)
        --word;
    return static_cast<uint32_t>((word - bits) * 64 + 64 - __builtin_clzll(*word));
}

// For the 7 bits of the bitmap before a byte, nearest highest, how many are
// clear from the top (7 and the top bit set when all are), 128 entries;
// and for the 6 just before it, 64 entries (6 and the top bit set when all
// are clear), which one byte shuffle looks up.
struct DeltaTables {
    std::array<uint8_t, 128> clear;
    std::array<uint8_t, 64> nearClear;
};

constexpr DeltaTables makeDeltaTables()
{
    DeltaTables t {};
    for (unsigned v = 0; v < 128; ++v) {
        unsigned zeros = 0;
        while (zeros < 7 && ((v >> (6 - zeros)) & 1) == 0)
            ++zeros;
        t.clear[v] = static_cast<uint8_t>(zeros == 7 ? 0x87 : zeros);
        if (v < 64) {
            unsigned near = 0;
            while (near < 6 && ((v >> (5 - near)) & 1) == 0)
                ++near;
            t.nearClear[v] = static_cast<uint8_t>(near == 6 ? 0x86 : near);
        }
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

// The word loop lays the places of a word out in pairs of 8: byte k of the
// register is place kDeltaPlaceOrder[k], each 16 bytes holding 8 places of
// the first half and the 8 places 32 on, so that the low and high bytes of
// each 16 interleaved with those of another register so laid out are
// places 0 to 31 and 32 to 63 of both in order, in one instruction each.
constexpr unsigned deltaPlace(unsigned k) { return k / 16 * 8 + (k % 16 >= 8 ? 32 : 0) + k % 8; }
constexpr auto kDeltaPlaceOrder = bytePlaces(deltaPlace);
// Each 8 places of a word take their bits of the bitmap from one of two
// windows of 64 bits: places 0 to 39 from the one from 16 bits before the
// word, the others from the one from 16 bits into it. The 8 places of each
// 8 bytes of the loop's order are of one of them: those in the lanes of
// kDeltaSecondWindow, the second.
constexpr bool inSecondWindow(unsigned k) { return deltaPlace(k) >= 40; }
constexpr __mmask8 kDeltaSecondWindow = [] {
    unsigned lanes = 0;
    for (unsigned lane = 0; lane < 8; ++lane)
        lanes |= inSecondWindow(lane * 8) ? 1u << lane : 0u;
    return static_cast<__mmask8>(lanes);
}();
// The bit of place k's window where the bits looked up start: place k's
// own and the 7 after it, the 6 before it, and the 7 before those.
constexpr unsigned windowBit(unsigned k) { return deltaPlace(k) + 16 - (inSecondWindow(k) ? 32 : 0); }
constexpr auto kDeltaAfterBits = bytePlaces([](unsigned k) { return windowBit(k); });
constexpr auto kDeltaBeforeBits = bytePlaces([](unsigned k) { return windowBit(k) - 6; });
constexpr auto kDeltaFarBeforeBits = bytePlaces([](unsigned k) { return windowBit(k) - 13; });
// The bit matrix that maps a byte whose lowest n bits are set (n from 1 to
// 8) to n - 1 in its top 3 bits, the command byte's count: bit 5 is the
// parity of bits 1 to 7, bit 6 that of bits 2, 4 and 6, bit 7 bit 4 (row
// 7 - i of the matrix, byte 7 - i, makes bit i).
constexpr long long kDeltaCountMatrix = 0xFE5410;

// The bits of a mask of places in the word loop's order, byte by byte, in
// the order of the places.
KV_COMPRESS_BYTES_FUNCTION inline uint64_t inPlaceOrder(uint64_t laidOut)
{
    return _pext_u64(laidOut, 0x00FF00FF00FF00FFull) | (_pext_u64(laidOut, 0xFF00FF00FF00FF00ull) << 32);
}

KV_COMPRESS_BYTES_FUNCTION inline __m512i loadBytes64(const std::array<uint8_t, 64>& bytes)
{
    return _mm512_loadu_si512(bytes.data());
}

// A constant the compiler keeps in a register rather than making it again
// with a broadcast, an instruction on the port the word loop's shuffles
// keep busy, every time it is used.
KV_COMPRESS_BYTES_FUNCTION inline __m512i keptInRegister(__m512i constant)
{
    asm("" : "+v"(constant));
    return constant;
}

// The registers the word loop of deltaRowCompress keeps its tables and
// indexes in.
struct DeltaVectors {
    __mmask8 secondWindow;
    __m512i low7;
    __m512i afterBits;
    __m512i beforeBits;
    __m512i farBeforeBits;
    __m512i placeOrder;
    __m512i oneBytes;
    __m512i countMatrix;
    __m512i clearLow;
    __m512i clearHigh;
    __m512i nearClear;
};

// What the word loop reads and carries from one word of the row to the
// next.
struct DeltaWords {
    const uint8_t* row;
    const uint64_t* bits;
    const uint64_t* starts;  // the piece starts of each word
    uint8_t* o;
};

// The commands of the pieces of word `w` one by one, from the bits of their
// starts: the bytes of a piece begun in an earlier word (`lead`), then each
// piece's command and its bytes up to the word's end; `runStarts` tells a
// run's first piece from the pieces after it. Out of the word loop, which
// has few registers to spare and rarely comes here.
KV_COMPRESS_BYTES_FUNCTION __attribute__((noinline)) uint8_t* deltaPieces(const uint8_t* row, const uint64_t* bits,
    uint32_t w, uint64_t starts, uint64_t runStarts, uint64_t lead, bool whole, uint8_t* o)
{
    const uint32_t base = w * 64;
    const auto leadBytes = static_cast<uint32_t>(_mm_popcnt_u64(lead));
    std::memcpy(o, row + base, whole ? 8 : leadBytes);
    o += leadBytes;
    uint32_t done = lead != 0 ? base + leadBytes : endBefore(bits, w);
    for (; starts != 0; starts = _blsr_u64(starts)) {
        const uint32_t start = base + static_cast<uint32_t>(_tzcnt_u64(starts));
        const uint32_t k = pieceLength(bits, start);
        o = deltaHeader(o, k, (runStarts & _blsi_u64(starts)) != 0 ? start - done : 0);
        const uint32_t here = std::min(k, base + 64 - start);
        std::memcpy(o, row + start, whole ? 8 : here);
        o += here;
        done = start + k;
    }
    return o;
}

// The command byte and any extension bytes of the piece at `start`, the
// first of word `w`, after 6 unchanged bytes or more.
KV_COMPRESS_BYTES_FUNCTION __attribute__((noinline)) uint8_t* deltaFarHeader(
    const uint64_t* bits, uint32_t w, uint32_t start, uint8_t* o)
{
    return deltaHeader(o, pieceLength(bits, start), start - endBefore(bits, w));
}

// The 64 bits of `high` and `low` side by side from bit 64 - n of `low`,
// for n from 1 to 63.
inline uint64_t bitsAcross(uint64_t high, uint64_t low, unsigned n) { return (high << n) | (low >> (64 - n)); }

// The piece starts of each of the `words` words of the bitmap `bits` (word
// -1 to the next multiple of 8 at or after `words`, those after `words`
// zero) into `starts`, 8 words at a time in the lanes of a vector. The
// pieces of a run start 8 apart from its first byte, found as RunPieces
// finds them, 8, 16 and 32 bytes on from their first; a run begun in an
// earlier word has its first piece of a word at the word's carried start,
// when its bytes reach that far: the bit of the place of the run's first
// byte, modulo 8, that of the last run begun before the word.
KV_COMPRESS_BYTES_FUNCTION inline void deltaStarts(const uint64_t* bits, uint32_t words, uint64_t* starts)
{
    // All lanes, for the forms under a mask: one compiler's unmasked ones
    // pass an undefined vector through.
    const __mmask8 lanes = 0xFF;
    const __m512i one = _mm512_set1_epi64(1);
    const __m512i seven = _mm512_set1_epi64(7);
    // Lane 7 holds the carried start of the next 8 words' first: place 0
    // before the row's first word, whose word -1 is all ones.
    __m512i lastStarts = one;
    // Lane 7 holds the word before the next 8: word -1, all ones, first.
    __m512i previous = _mm512_set1_epi64(-1);
    for (uint32_t w = 0; w < words; w += 8) {
        // The word before each from the lanes: one load of the words.
        const __m512i changed = _mm512_loadu_si512(bits + w);
        const __m512i before = _mm512_maskz_alignr_epi64(lanes, changed, previous, 7);
        previous = changed;
        // changed & ~(changed << 1 | before >> 63), changed & ~(changed + 1).
        const __m512i runStarts = _mm512_ternarylogic_epi64(
            changed, _mm512_maskz_slli_epi64(lanes, changed, 1), _mm512_maskz_srli_epi64(lanes, before, 63), 0x10);
        const __m512i lowRun = _mm512_maskz_andnot_epi64(lanes, _mm512_add_epi64(changed, one), changed);
        const __m512i two = _mm512_and_si512(changed, _mm512_maskz_slli_epi64(lanes, changed, 1));
        const __m512i four = _mm512_and_si512(two, _mm512_maskz_slli_epi64(lanes, two, 2));
        const __m512i eight = _mm512_and_si512(four, _mm512_maskz_slli_epi64(lanes, four, 4));
        const __m512i sixteen = _mm512_and_si512(eight, _mm512_maskz_slli_epi64(lanes, eight, 8));
        const __m512i thirtyTwo = _mm512_and_si512(sixteen, _mm512_maskz_slli_epi64(lanes, sixteen, 16));
        // The bit of the last run start of each word, modulo 8, or that of
        // the word before for a word with none.
        __m512i last =
            _mm512_maskz_sllv_epi64(lanes, one, _mm512_maskz_andnot_epi64(lanes, _mm512_lzcnt_epi64(runStarts), seven));
        const auto inRow = static_cast<__mmask8>(words - w >= 8 ? 0xFF : (1u << (words - w)) - 1);
        auto known = static_cast<__mmask8>(_mm512_test_epi64_mask(runStarts, runStarts) | ~inRow);
        while (known != 0xFF) {
            last = _mm512_mask_mov_epi64(
                last, static_cast<__mmask8>(~known), _mm512_maskz_alignr_epi64(lanes, last, lastStarts, 7));
            known = static_cast<__mmask8>(known | (known << 1) | 1);
        }
        const __m512i carried = _mm512_maskz_alignr_epi64(lanes, last, lastStarts, 7);
        lastStarts = last;
        // runStarts | (carried & lowRun & before >> 63 arithmetically), and
        // each doubling s | (s << n) & runs.
        __m512i s = _mm512_ternarylogic_epi64(
            runStarts, _mm512_and_si512(carried, lowRun), _mm512_maskz_srai_epi64(lanes, before, 63), 0xF8);
        s = _mm512_ternarylogic_epi64(s, _mm512_maskz_slli_epi64(lanes, s, 8), eight, 0xF8);
        s = _mm512_ternarylogic_epi64(s, _mm512_maskz_slli_epi64(lanes, s, 16), sixteen, 0xF8);
        s = _mm512_ternarylogic_epi64(s, _mm512_maskz_slli_epi64(lanes, s, 32), thirtyTwo, 0xF8);
        _mm512_storeu_si512(starts + w, s);
    }
}

// The commands of word `w` of the row, whose bytes are `data` and whose
// changed ones are `changed` (not 0), after the bitmap word `before`. With
// `whole`, the output has room for two 64-byte stores and the row 8 bytes
// after the word; without, the stores and the loads of the pieces written
// one by one stop at their last byte.
KV_COMPRESS_BYTES_FUNCTION inline void deltaWord(
    DeltaWords& at, const DeltaVectors& v, uint32_t w, uint64_t changed, __m512i data, bool whole)
{
    const uint32_t base = w * 64;
    uint64_t starts = at.starts[w];

    // The bits of the bitmap around each place, from which the command
    // bytes are taken, in two windows of 64 bits that two loads spread over
    // the lanes of a register without a shuffle.
    const __mmask64 all = ~__mmask64 {0};
    uint64_t firstWindow = 0, secondWindow = 0;
    std::memcpy(&firstWindow, reinterpret_cast<const uint8_t*>(at.bits + w) - 2, 8);
    std::memcpy(&secondWindow, reinterpret_cast<const uint8_t*>(at.bits + w) + 2, 8);
    const __m512i window = _mm512_mask_set1_epi64(
        _mm512_set1_epi64(static_cast<long long>(firstWindow)), v.secondWindow, static_cast<long long>(secondWindow));
    // A piece's count: the bits set from its first byte's up, kept by
    // x & ~(x + 1), mapped by a bit matrix rather than looked up, which
    // leaves the shuffle port to the rest of the loop.
    const __m512i ahead = _mm512_maskz_multishift_epi64_epi8(all, v.afterBits, window);
    const __m512i counts = _mm512_gf2p8affine_epi64_epi8(
        _mm512_maskz_andnot_epi64(0xFF, _mm512_add_epi8(ahead, v.oneBytes), ahead), v.countMatrix, 0);
    const __m512i offsets =
        _mm512_maskz_permutexvar_epi8(all, _mm512_maskz_multishift_epi64_epi8(all, v.beforeBits, window), v.nearClear);
    // The offsets of the pieces still to be laid out are below 13, without
    // the top bit: the count's bits and theirs do not meet.
    __m512i heads = _mm512_or_si512(counts, offsets);
    // Pieces after 6 unchanged bytes or more, few but for a page's margins:
    // the 7 bytes before those are looked at only for them, and only for
    // one not the word's first. Places after 6 unchanged bytes are rare
    // too, so that the places of their mask are put in order only when
    // there is one.
    uint8_t* o = at.o;
    const __mmask64 nearClear = _mm512_movepi8_mask(offsets);
    const uint64_t nearLaidOut = _cvtmask64_u64(nearClear);
    if (const uint64_t suspects = nearLaidOut != 0 ? inPlaceOrder(nearLaidOut) & starts : 0; suspects != 0) {
        const uint64_t before = (at.bits + w)[-1];
        const uint64_t first = _blsi_u64(starts);
        const uint64_t lead = changed & (first - 1);
        uint64_t far = suspects & first;
        if ((suspects & ~first) != 0) {
            const __m512i farOffsets = _mm512_permutex2var_epi8(
                v.clearLow, _mm512_maskz_multishift_epi64_epi8(all, v.farBeforeBits, window), v.clearHigh);
            far = inPlaceOrder(_cvtmask64_u64(nearClear & _mm512_movepi8_mask(farOffsets))) & starts;
            heads = _mm512_or_si512(counts,
                _mm512_and_si512(_mm512_add_epi8(offsets, _mm512_maskz_mov_epi8(nearClear, farOffsets)), v.low7));
        }
        if (far != 0 && (far != first || lead != 0)) {
            const uint64_t runStarts = changed & ~bitsAcross(changed, before, 1);
            at.o = deltaPieces(at.row, at.bits, w, starts, runStarts, lead, whole, o);
            return;
        }
        if (far != 0) {
            // The word's first piece after 6 unchanged bytes or more: its
            // command byte and any extension bytes on their own. When the
            // word before has a changed byte (the margin of a line of text
            // ends in the row's first word, whose word -1 is all ones), the
            // offset runs from that word's last changed byte, here rather
            // than out of the loop.
            const uint32_t start = base + static_cast<uint32_t>(_tzcnt_u64(first));
            if (before != 0)
                o = deltaHeader(
                    o, pieceLength(at.bits, start), start - base + static_cast<uint32_t>(__builtin_clzll(before)));
            else
                o = deltaFarHeader(at.bits, w, start, o);
            starts ^= first;
        }
    }
    // Each place's command byte and byte, interleaved, compressed to those
    // of the piece starts and the changed places.
    const uint64_t evenBits = 0x5555555555555555ull;
    const uint64_t lowTake = _pdep_u64(starts, evenBits) + (_pdep_u64(changed, evenBits) << 1);
    const uint64_t highTake = _pdep_u64(starts >> 32, evenBits) + (_pdep_u64(changed >> 32, evenBits) << 1);
    const __m512i laidOut = _mm512_maskz_permutexvar_epi8(all, v.placeOrder, data);
    const __m512i lowOut = _mm512_maskz_compress_epi8(_cvtu64_mask64(lowTake), _mm512_unpacklo_epi8(heads, laidOut));
    const __m512i highOut = _mm512_maskz_compress_epi8(_cvtu64_mask64(highTake), _mm512_unpackhi_epi8(heads, laidOut));
    const auto lowBytes = static_cast<uint32_t>(_mm_popcnt_u64(lowTake));
    const auto highBytes = static_cast<uint32_t>(_mm_popcnt_u64(highTake));
    if (whole) {
        _mm512_storeu_si512(o, lowOut);
        _mm512_storeu_si512(o + lowBytes, highOut);
    } else {
        _mm512_mask_storeu_epi8(o, _bzhi_u64(~uint64_t {0}, lowBytes), lowOut);
        _mm512_mask_storeu_epi8(o + lowBytes, _bzhi_u64(~uint64_t {0}, highBytes), highOut);
    }
    at.o = o + lowBytes + highBytes;
}

// The commands of a row that differs from its seed, 64 bytes of the row at
// a time, once deltaRowCompress has compared the whole row with it, so that
// the commands of a word, which depend on the bitmap words on both sides,
// take those from the bitmap in memory, and the piece starts of the words
// are found 8 words at a time; the changed words then go over the seed's
// one by one as their commands are written. The commands are the row's
// changed bytes in order, each piece's first after the piece's command
// byte: both are laid out by place, the command bytes made from the bits
// around each place, then interleaved and compressed to the bytes that go
// out. A command byte takes its count from its place's bit and the 7 after
// it, and its offset from the 13 before it for a run's first piece (0
// for the pieces after); `bits` keeps a word of all ones before the row's
// first, so that no offset counts places before the row. A word with a
// piece after 13 unchanged bytes or more is written piece by piece, unless
// that piece is the word's first, whose command byte and extension bytes
// are then written on their own.
// The row's last 64 bytes or fewer are loaded under masks, and the commands
// of its last words, after which the output might not have room for whole
// stores, stored under masks. `bits` (word -1 to the next multiple of 8 at
// or after byteBitWords(count), zero from word byteBitWords(count) on)
// holds the bitmap, and `starts` (as many words from word 0) the piece
// starts.
KV_COMPRESS_BYTES_FUNCTION __attribute__((noinline)) uint8_t* deltaChangedRow(const uint8_t* row, uint8_t* seed,
    uint32_t count, const uint64_t* bits, uint64_t* starts, uint8_t* o, const uint8_t* ahead)
{
    const uint32_t words = static_cast<uint32_t>(byteBitWords(count));
    const uint32_t wholeWords = count / 64;
    // The mask kept in a mask register: made again, it would take a move
    // from a general register, on the shuffle port, every word.
    __mmask8 secondWindow = kDeltaSecondWindow;
    asm("" : "+k"(secondWindow));
    const DeltaVectors v {
        secondWindow,
        _mm512_set1_epi8(0x7F),
        loadBytes64(kDeltaAfterBits),
        loadBytes64(kDeltaBeforeBits),
        loadBytes64(kDeltaFarBeforeBits),
        loadBytes64(kDeltaPlaceOrder),
        keptInRegister(_mm512_set1_epi8(1)),
        keptInRegister(_mm512_set1_epi64(kDeltaCountMatrix)),
        _mm512_loadu_si512(kDeltaTables.clear.data()),
        _mm512_loadu_si512(kDeltaTables.clear.data() + 64),
        _mm512_loadu_si512(kDeltaTables.nearClear.data()),
    };
    deltaStarts(bits, words, starts);
    DeltaWords at {row, bits, starts, o};
    uint32_t w = 0;
    // Words whose commands go out in whole stores: those after whose
    // bytes' commands the output has room for both 64-byte stores. The
    // commands of the bytes before a word take 9 bytes for 8 at most: a
    // command byte for each piece of up to 8, and extension bytes fewer
    // than an eighth of the unchanged bytes they count. Such a word has
    // more than 8 bytes of the row after it, which the pieces written one
    // by one read. Each changed word of the row goes over the seed's here
    // rather than in the bitmap pass, whose stores the starts and the word
    // loop read behind.
    const uint32_t room = count + (count + 7) / 8;
    const uint32_t wholeEnd = std::min(wholeWords, room >= 128 ? (room - 128) / 72 + 1 : 0u);
    const auto rowWord = [row, seed](uint32_t word) KV_COMPRESS_BYTES_LAMBDA {
        const __m512i bytes = _mm512_loadu_si512(row + size_t {word} * 64);
        _mm512_storeu_si512(seed + size_t {word} * 64, bytes);
        return bytes;
    };
    // A line of the next row for each word, so that the next bitmap pass
    // finds it near. Two words a turn: the loop's own counting is a share
    // of a word's work.
#pragma GCC unroll 2
    for (; w < wholeEnd; ++w) {
        __builtin_prefetch(ahead + size_t {w} * 64, 0, 3);
        if (const uint64_t changed = bits[w]; changed != 0) deltaWord(at, v, w, changed, rowWord(w), true);
    }
    for (; w < wholeWords; ++w)
        if (const uint64_t changed = bits[w]; changed != 0) deltaWord(at, v, w, changed, rowWord(w), false);
    // The last word, partial.
    if (w < words && bits[w] != 0) {
        const auto lastIn = static_cast<__mmask64>(_bzhi_u64(~uint64_t {0}, count - wholeWords * 64));
        const __m512i data = _mm512_maskz_loadu_epi8(lastIn, row + size_t {w} * 64);
        _mm512_mask_storeu_epi8(seed + size_t {w} * 64, lastIn, data);
        deltaWord(at, v, w, bits[w], data, false);
    }
    return at.o;
}

// A row's commands where the processor can compress bytes: the whole row is
// compared with the seed first, so that a row equal to it, blank paper
// after blank paper, ends here, in a function that needs few registers;
// deltaChangedRow writes the commands of the others.
KV_COMPRESS_BYTES_FUNCTION uint8_t* deltaRowCompress(const uint8_t* row, uint8_t* seed, uint32_t count, uint64_t* bits,
    uint64_t* starts, uint8_t* o, const uint8_t* ahead, bool justWritten)
{
    const uint32_t words = static_cast<uint32_t>(byteBitWords(count));
    bits[-1] = ~uint64_t {0};
    bits[words] = 0;
    if (words == 0) return o;
    // The seed is left as it is: the word loop stores the row's changed
    // words over it. A row equal to it is found so without a bitmap.
    using kv::platform::byte_runs::anyDiffering512;
    using kv::platform::byte_runs::differingBits512;
    if (justWritten ? anyDiffering512<true>(row, seed, count) : anyDiffering512<false>(row, seed, count)) {
        if (justWritten)
            differingBits512<true>(row, seed, count, bits);
        else
            differingBits512<false>(row, seed, count, bits);
        return deltaChangedRow(row, seed, count, bits, starts, o, ahead);
    }
    // The next row's lines, which the word loop would have asked for.
    kv::platform::askForLines(ahead, count / 64 * 64);
    return o;
}
#endif

// The row's commands where the processor cannot compress bytes: the seed
// becomes the row as it is compared, and the commands are taken from the
// row and the bitmap `bits`. Each run of changed bytes goes in commands of
// up to 8 bytes, the first with the count of unchanged bytes before it: the
// commands are the runs' pieces of 8.
__attribute__((noinline)) uint32_t deltaRowByBitmap(
    const uint8_t* row, uint8_t* seed, uint32_t count, uint64_t* bits, uint8_t* out)
{
    kv::platform::differingByteBitsCopying(row, seed, count, bits);
    bits[byteBitWords(count)] = 0;
#if defined(KV_BYTE_RUNS_AVX2)
    if (kv::platform::byte_runs::hasWideBytes())
        return static_cast<uint32_t>(deltaCommandsWide(bits, row, count, out) - out);
#endif
    uint8_t* const o = kv::platform::forEachRunPiece(bits, count, DeltaCommands {row, count, out}).o;
    return static_cast<uint32_t>(o - out);
}

// The bitmap's words for a row of `count` bytes, to the next multiple of 8,
// which the loops for processors that compress bytes read 8 at a time.
size_t bitmapWords(uint32_t count) { return (byteBitWords(count) + 7) / 8 * 8; }

}  // namespace

int32_t GDeltaRowStage::prepare()
{
    if (!prepareInput(false)) return 0;
    m_seedRow = allocateOnBoundary(m_seed, m_rawBytes);
    sizeWords();
#if defined(KV_BYTE_RUNS_AVX2)
    m_compressBytes = kv::platform::byte_runs::hasCompressBytes();
#endif
    return GScanLineStage::prepare();
}

uint32_t GDeltaRowStage::bytesPerRow() { return m_rawBytes + (m_rawBytes + 7) / 8; }

inline __attribute__((always_inline)) uint32_t GDeltaRowStage::encodeAgainst(
    const uint8_t* row, uint8_t* seed, uint8_t* out, bool justWritten)
{
#if defined(KV_BYTE_RUNS_AVX2)
    if (m_compressBytes)
        return static_cast<uint32_t>(deltaRowCompress(row, seed, m_rawBytes, m_changes.data() + 1, m_starts.data(), out,
                                         aheadOf(row), justWritten) -
            out);
#endif
    return deltaRowByBitmap(row, seed, m_rawBytes, m_changes.data() + 1, out);
}

int32_t GDeltaRowStage::getRow(
    uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered)
{
    int32_t status = 0;
    length = 0;
    if (const uint8_t* row = takeRow(rowNumber, repeatCount, rowsCovered, status))
        length = encodeAgainst(row, m_seedRow, buffer, row == m_row);
    return status;
}

uint32_t GDeltaRowStage::encodeRow(const uint8_t* row, uint8_t* out)
{
    return encodeAgainst(row, m_seedRow, out, true);
}

uint32_t GDeltaRowStage::encodeRowOn(const uint8_t* row, uint8_t* seed, uint8_t* out)
{
    return encodeAgainst(row, seed, out, true);
}

void GDeltaRowStage::sizeWords()
{
    m_changes.assign(bitmapWords(m_rawBytes) + 2, 0);
    m_starts.assign(bitmapWords(m_rawBytes), 0);
}
