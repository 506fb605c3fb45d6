#include "engine/raster/GRunLengthStage.h"

#include "platform/bytes/ByteRuns.h"

#include <algorithm>
#include <cstring>
#include <vector>

using kv::platform::byteBitWords;

namespace {

// Bytes left in the row from which a packet is written with whole 16-byte
// stores: the output then has room for a packet's 129 bytes rounded up to
// sixteen (the bound on the output leaves at least count - i - 1 bytes of
// room at input byte i), and the input for the stores' reads.
constexpr uint32_t kRleWideRoom = 160;

// Bytes left in a row of short packets from which a literal of up to 63
// bytes goes with two whole 32-byte stores and the repeat after it is found
// with a compare of 33 bytes: the output has room for its 65 bytes, and the
// input for the reads.
constexpr uint32_t kRleStepRoom = 66;

// The most bytes of a row of short packets written through buffers of their
// own: the last kRleStepRoom, and the literal before them.
constexpr uint32_t kRleTailBytes = kRleStepRoom + 126;

// Packets of a row at most this long on average are short: the row's
// packet starts are worth marking.
constexpr uint32_t kRleShortPacket = 64;

// Words of scratch packBits uses for `count` bytes: the equal-neighbour
// bitmap and the packet-start bitmap, each with a word after it.
size_t rleScratchWords(uint32_t count) { return 2 * (byteBitWords(count) + 1); }

// Places of the list of repeat packets' starts for `count` bytes: one a
// byte, room for the repeats and the mark after them, and the seven more
// Moves::bitPositions may write.
size_t rlePositionCount(uint32_t count) { return size_t {count} + 8; }

// Marks in `starts` the byte where each packet starts as long as no packet
// meets a limit of its length, and lists at `positions` those of them that
// start repeat packets; answers the end of the list. Bytes make runs of
// equal bytes; a run of three or more is a repeat packet, and so is a pair
// that starts a packet, which it does after a repeat packet or at the start
// of the row; a single byte starts a literal that takes every byte up to the
// next run of three, pairs included. So a run starts a packet when it is of
// three or more, or when the last run before it that is not a pair is of
// three or more (or there is none: the row's start). Adding the runs of
// three into the bytes that are not singles carries from each of them up to
// the next single, which marks the bytes after which a packet starts.
// Between two repeat packets there is then at most one literal, so the
// repeats' starts say where every packet starts.
template <class Moves>
__attribute__((always_inline)) inline uint32_t* rleMarkPacketStarts(
    const uint64_t* equal, uint32_t count, uint64_t* starts, uint32_t* positions)
{
    const size_t words = byteBitWords(count);
    uint64_t carry = 1;  // from the row's start, as from a run of three
    uint64_t repeatingBefore = uint64_t {1} << 63;
    for (size_t w = 0; w < words; ++w) {
        const uint64_t e = equal[w];
        const uint64_t after = equal[w + 1];
        const uint64_t next1 = (e >> 1) | (after << 63);  // byte j + 1 equals byte j
        const uint64_t next2 = (e >> 2) | (after << 62);  // byte j + 2 equals byte j + 1
        const uint64_t runStart = ~e;
        const uint64_t long3 = runStart & next1 & next2;
        const uint64_t open = ~(runStart & ~next1);  // the bytes that are not singles
        const uint64_t sum = open + long3;
        const uint64_t total = sum + carry;
        carry = (sum < open ? 1 : 0) | (total < sum ? 1 : 0);
        // Bytes after a run of three (or the start) with no single since.
        const uint64_t repeating = (open & ~total) | long3;
        uint64_t marked = runStart & (long3 | (repeating << 1) | (repeatingBefore >> 63));
        if (w + 1 == words && count % 64 != 0) marked &= (uint64_t {1} << (count % 64)) - 1;
        starts[w] = marked;
        // A packet that starts with two equal bytes is a repeat.
        positions = Moves::bitPositions(marked & next1, static_cast<uint32_t>(w * 64), positions);
        repeatingBefore = repeating;
    }
    starts[words] = 0;
    starts[count / 64] |= uint64_t {1} << (count % 64);
    return positions;
}

// Where the byte-at-a-time machine's packet from `i` leaves the row and the
// output, and how many packets it wrote.
struct RleMachineStep {
    uint32_t next;
    uint8_t* out;
    uint32_t packets;
};

// One packet of the machine from `i`, written at `o` (two when a literal
// meets three equal bytes).
template <class Moves>
__attribute__((always_inline)) inline RleMachineStep rleMachinePacketWith(
    const uint8_t* in, uint32_t count, uint32_t i, uint8_t* o)
{
    if (i + 1 == count) {
        *o++ = 0;
        *o++ = in[i];
        return {count, o, 1};
    }
    uint32_t packets = 1;
    if (in[i + 1] != in[i]) {
        // A literal from i: in[i] != in[i + 1].
        const uint32_t last = i + 128;
        const auto triple = static_cast<uint32_t>(kv::platform::tripleEnd(in, i + 2, last, count));
        const bool found = triple <= last;
        const uint32_t end = found ? triple - 2 : std::min(count, last);
        *o++ = static_cast<uint8_t>(end - i - 1);
        if (count - i >= kRleWideRoom) {
            for (uint32_t k = 0; k < 128; k += 32)
                Moves::move32(o + k, in + i + k);
        } else {
            std::memcpy(o, in + i, end - i);
        }
        o += end - i;
        if (!found) return {end, o, packets};
        i = end;
        ++packets;
    }
    const auto end = static_cast<uint32_t>(kv::platform::runEnd(in, i + 1, std::min(count, i + 128), in[i]));
    *o++ = static_cast<uint8_t>(1u - (end - i));
    *o++ = in[i];
    return {end, o, packets};
}

// The machine's packet as a function of its own, for the loop over marked
// starts to call when a packet meets a limit: apart from that loop, which
// keeps its output position in a register.
__attribute__((noinline)) RleMachineStep rleMachinePacket(const uint8_t* in, uint32_t count, uint32_t i, uint8_t* o)
{
    return rleMachinePacketWith<kv::platform::byte_runs::Moves128>(in, count, i, o);
}

// The packets of a row of long packets, the machine's one after another.
template <class Moves>
__attribute__((always_inline)) inline uint32_t rlePackLong(
    const uint8_t* in, uint32_t count, uint8_t* out, uint32_t& packets)
{
    uint8_t* o = out;
    for (uint32_t i = 0; i < count;) {
        const RleMachineStep step = rleMachinePacketWith<Moves>(in, count, i, o);
        o = step.out;
        packets += step.packets;
        i = step.next;
    }
    return static_cast<uint32_t>(o - out);
}

uint32_t rlePackLongNarrow(const uint8_t* in, uint32_t count, uint8_t* out, uint32_t& packets)
{
    return rlePackLong<kv::platform::byte_runs::Moves128>(in, count, out, packets);
}

#if defined(KV_BYTE_RUNS_AVX2)
KV_WIDE_BYTES_FUNCTION uint32_t rlePackLongWide(const uint8_t* in, uint32_t count, uint8_t* out, uint32_t& packets)
{
    return rlePackLong<kv::platform::byte_runs::Moves256>(in, count, out, packets);
}
#endif

// The packets of `count` bytes all `value`, as the machine writes them:
// repeats of 128, then one of the rest, a literal when one byte is left.
uint32_t rleUniformRow(uint8_t value, uint32_t count, uint8_t* out)
{
    uint8_t* o = out;
    for (uint32_t left = count / 128; left > 0; --left, o += 2) {
        o[0] = 0x81;
        o[1] = value;
    }
    if (const uint32_t rest = count % 128; rest > 0) {
        o[0] = static_cast<uint8_t>(rest == 1 ? 0 : 1u - rest);
        o[1] = value;
        o += 2;
    }
    return static_cast<uint32_t>(o - out);
}

// The packets of a row of short packets from the listed starts of its
// repeat packets. Each step writes the literal before a repeat, which may be
// empty, and the repeat: the literal with whole 32-byte stores, two of them
// whatever its length up to 63 bytes, its header first and its length added
// to the output only when it has bytes, so that neither the literal's
// length nor whether repeats follow each other decides a branch; the
// repeat's length comes from one compare of the bytes after its start. Rows
// of short packets alternate literals and short repeats unforeseeably, and
// a step a repeat rather than a packet halves the loop's work. A step reads
// and writes past its packets: from the repeat before the row's last
// kRleStepRoom bytes on, the rest of the row is copied into a buffer that
// has room for them, and its packets written into another, then copied out.
template <class Moves>
__attribute__((always_inline)) inline uint32_t rlePackShort(
    const uint8_t* in, uint32_t count, uint8_t* out, uint64_t* scratch, uint32_t* positions, uint32_t& repeats)
{
    const size_t words = byteBitWords(count);
    const uint64_t* const starts = scratch + words + 1;
    uint32_t* const listEnd = rleMarkPacketStarts<Moves>(scratch, count, scratch + words + 1, positions);
    repeats = static_cast<uint32_t>(listEnd - positions);
    *listEnd = count;  // ends the loops over the list without a look at its end

    const uint32_t* next = positions;  // the first repeat from `e` on
    uint32_t e = 0;                    // where the next packet starts
    const auto marked = [starts](uint32_t k) { return (starts[k / 64] >> (k % 64) & 1) != 0; };
    // From a packet that meets a limit at `i`, the machine writes packet by
    // packet until it starts one where one is marked. The bytes of the row
    // are read at `row`, which holds the row from byte `from` on.
    const auto machine = [&](const uint8_t* row, uint32_t from, uint32_t i, uint8_t*& o) {
        do {
            const RleMachineStep step = rleMachinePacket(row, count - from, i - from, o);
            o = step.out;
            i = step.next + from;
        } while (i < count && !marked(i));
        e = i;
        while (*next < e)
            ++next;
    };
    // Literal and repeat steps while the repeat starts before `stop`.
    const auto steps = [&](const uint8_t* row, uint32_t from, uint32_t stop, uint8_t*& o) {
        for (uint32_t s; (s = *next) < stop;) {
            const uint32_t literal = s - e;
            const uint8_t* const at = row + (e - from);
            if (literal > 62) [[unlikely]] {
                // A literal of 127 or 128 may be one the machine ends at its
                // limit rather than at the run of three after it; near the
                // row's end, the machine keeps in the row and the output.
                if (literal > 126 || count - e < kRleWideRoom) {
                    machine(row, from, e, o);
                    continue;
                }
                Moves::move32(o + 65, at + 64);
                Moves::move32(o + 97, at + 96);
            }
            *o = static_cast<uint8_t>(literal - 1);
            Moves::move32(o + 1, at);
            Moves::move32(o + 33, at + 32);
            o += literal + (literal != 0 ? 1 : 0);
            // The repeat runs up to the first byte unlike the one before: a
            // compare of the 33 bytes from its start finds it in most rows.
            const uint8_t* const repeat = row + (s - from);
            uint32_t run = 1 + static_cast<uint32_t>(__builtin_ctzll(~uint64_t {Moves::sameAsNext32(repeat)}));
            if (run > 32) [[unlikely]] {
                run = static_cast<uint32_t>(
                    kv::platform::runEnd(row, s + 33 - from, std::min(count, s + 129) - from, *repeat) - (s - from));
                if (run > 128) {
                    machine(row, from, s, o);
                    continue;
                }
            }
            o[0] = static_cast<uint8_t>(1u - run);
            o[1] = *repeat;
            o += 2;
            e = s + run;
            ++next;
        }
    };

    uint8_t* o = out;
    // A step from a repeat kRleStepRoom bytes from the end or farther reads
    // and writes inside the row and the output.
    steps(in, 0, count > kRleStepRoom ? count - kRleStepRoom : 0, o);
    // Literals of the limit, up to the row's last kRleTailBytes.
    while (count - e > kRleTailBytes)
        machine(in, 0, e, o);
    if (e < count) {
        // The reads of the last packets' stores stay in `rest`, which ends
        // with a byte unlike the row's last.
        uint8_t rest[kRleTailBytes + 128];
        uint8_t restOut[2 * kRleTailBytes + 160];
        const uint32_t from = e;
        kv::platform::copyBytes(rest, in + from, count - from);
        rest[count - from] = static_cast<uint8_t>(~rest[count - from - 1]);
        uint8_t* r = restOut;
        steps(rest, from, count, r);
        while (e < count)
            machine(rest, from, e, r);
        kv::platform::copyBytes(o, restOut, static_cast<size_t>(r - restOut));
        o += r - restOut;
    }
    return static_cast<uint32_t>(o - out);
}

uint32_t rlePackShortNarrow(
    const uint8_t* in, uint32_t count, uint8_t* out, uint64_t* scratch, uint32_t* positions, uint32_t& repeats)
{
    return rlePackShort<kv::platform::byte_runs::Moves128>(in, count, out, scratch, positions, repeats);
}

#if defined(KV_BYTE_RUNS_AVX2)
KV_WIDE_BYTES_FUNCTION uint32_t rlePackShortWide(
    const uint8_t* in, uint32_t count, uint8_t* out, uint64_t* scratch, uint32_t* positions, uint32_t& repeats)
{
    return rlePackShort<kv::platform::byte_runs::Moves256>(in, count, out, scratch, positions, repeats);
}
#endif

#if defined(KV_BYTE_RUNS_AVX2)
// Rows of short packets where the processor can compress bytes: 64 bytes of
// the row at a time, with no loop over their packets. A first pass marks the
// equal neighbours and the packets' starts as rleMarkPacketStarts does (as
// if packets had no limit). The second writes each 64 bytes as one
// interleave of two vectors: the headers, at the bytes where packets start,
// and the bytes themselves, all but the second to last bytes of each repeat;
// compressing the interleave by the places kept gives the packets in order.
// A packet's header comes from its length, the distance to the next start:
// the starts' places compressed into the first lanes, less those places
// moved down a lane, then expanded back to the starts. Where a packet would
// reach 127 bytes (a literal of 127 is not the machine's, which takes the
// 128th byte into it), the machine writes from its start packet by packet
// until it starts one where one is marked, and the 64-byte steps go on
// from there.
//
// Bytes of the output after whose place a step stores its two whole vectors:
// the second of them ends at most 128 bytes on.
constexpr uint32_t kRleCompressRoom = 128;

// The first marked start after byte `from` of `starts`, which marks the
// row's end.
inline uint32_t rleNextStart(const uint64_t* starts, uint32_t from)
{
    size_t w = from / 64;
    uint64_t word = (from % 64 == 63) ? 0 : starts[w] & (~uint64_t {0} << (from % 64 + 1));
    while (word == 0)
        word = starts[++w];
    return static_cast<uint32_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(word)));
}

KV_COMPRESS_BYTES_FUNCTION uint32_t rlePackCompressed(
    const uint8_t* in, uint32_t count, uint8_t* out, uint32_t outBytes, uint64_t* scratch, uint32_t& packets)
{
    const uint32_t words = static_cast<uint32_t>(byteBitWords(count));
    uint64_t* const equal = scratch;
    uint64_t* const starts = scratch + words + 1;
    const uint64_t lastValid = count % 64 == 0 ? ~uint64_t {0} : (uint64_t {1} << (count % 64)) - 1;

    // The equal neighbours: each byte against the one before it, the first
    // byte's against itself moved up a lane (and cleared).
    {
        const __m512i first = words > 1 ? _mm512_loadu_si512(in) : _mm512_maskz_loadu_epi8(lastValid, in);
        const __m512i up = _mm512_permutexvar_epi8(
            _mm512_set_epi8(62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41,
                40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0),
            first);
        equal[0] = _mm512_cmpeq_epi8_mask(first, up) & ~uint64_t {1} & (words == 1 ? lastValid : ~uint64_t {0});
    }
    uint32_t w = 1;
    for (; w + 1 < words; ++w) {
        const uint8_t* const p = in + size_t {w} * 64;
        equal[w] = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p), _mm512_loadu_si512(p - 1));
    }
    if (w < words) {
        const uint8_t* const p = in + size_t {w} * 64;
        equal[w] = _mm512_cmpeq_epi8_mask(_mm512_maskz_loadu_epi8(lastValid, p), _mm512_maskz_loadu_epi8(lastValid, p - 1)) &
            lastValid;
    }
    equal[words] = 0;

    // The packets' starts, as rleMarkPacketStarts marks them.
    {
        uint64_t carry = 1;
        uint64_t repeatingBefore = uint64_t {1} << 63;
        uint32_t marks = 0;
        for (size_t v = 0; v < words; ++v) {
            const uint64_t e = equal[v];
            const uint64_t after = equal[v + 1];
            const uint64_t next1 = (e >> 1) | (after << 63);
            const uint64_t next2 = (e >> 2) | (after << 62);
            const uint64_t runStart = ~e;
            const uint64_t long3 = runStart & next1 & next2;
            const uint64_t open = ~(runStart & ~next1);
            const uint64_t sum = open + long3;
            const uint64_t total = sum + carry;
            carry = (sum < open ? 1 : 0) | (total < sum ? 1 : 0);
            const uint64_t repeating = (open & ~total) | long3;
            uint64_t marked = runStart & (long3 | (repeating << 1) | (repeatingBefore >> 63));
            if (v + 1 == words) marked &= lastValid;
            starts[v] = marked;
            marks += static_cast<uint32_t>(_mm_popcnt_u64(marked));
            repeatingBefore = repeating;
        }
        starts[words] = 0;
        starts[count / 64] |= uint64_t {1} << (count % 64);
        packets = marks;
    }

    const __m512i iota = _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45,
        44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17,
        16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i down = _mm512_set_epi8(63, 63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46,
        45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
        17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    // Header k, byte k, header k + 1, ... for the low and the high 32 bytes.
    const __m512i weaveLow = _mm512_set_epi8(95, 31, 94, 30, 93, 29, 92, 28, 91, 27, 90, 26, 89, 25, 88, 24, 87, 23,
        86, 22, 85, 21, 84, 20, 83, 19, 82, 18, 81, 17, 80, 16, 79, 15, 78, 14, 77, 13, 76, 12, 75, 11, 74, 10, 73, 9,
        72, 8, 71, 7, 70, 6, 69, 5, 68, 4, 67, 3, 66, 2, 65, 1, 64, 0);
    const __m512i weaveHigh = _mm512_add_epi8(weaveLow, _mm512_set1_epi8(32));
    const __m512i one = _mm512_set1_epi8(1);
    const __m512i zero = _mm512_setzero_si512();
    constexpr uint64_t kHeaderLanes = 0x5555555555555555u;
    constexpr uint64_t kByteLanes = 0xAAAAAAAAAAAAAAAAu;

    uint8_t* o = out;
    uint8_t* const outEnd = out + outBytes;
    uint64_t from = ~uint64_t {0};  // the chunk's bytes from where the steps resumed
    for (w = 0; w < words;) {
        const uint64_t valid = w + 1 == words ? lastValid : ~uint64_t {0};
        const uint64_t marked = starts[w];
        const uint64_t sAll = marked & from;
        uint64_t sOut = sAll & valid;
        const uint64_t e = equal[w];
        const uint64_t before = w == 0 ? 0 : (equal[w - 1] >> 63) | (starts[w - 1] >> 63);
        const uint64_t next1 = (e >> 1) | (equal[w + 1] << 63);
        // The second to last bytes of a repeat: of a run of three or more,
        // or of a pair that starts a packet.
        const uint64_t dropped = e & ((marked << 1) | (e << 1) | before | next1);
        uint64_t keep = ~dropped & valid & from;
        const uint64_t marksAfter = starts[w + 1];
        uint32_t nextFirst = 64 + static_cast<uint32_t>(_tzcnt_u64(marksAfter));
        uint32_t limit = 64;  // where the machine takes over
        if (sOut != 0) {
            const uint32_t last = 63 - static_cast<uint32_t>(__builtin_clzll(sOut));
            // Only the last packet may be long: when no packet starts in the
            // next 64 bytes, the start after it is looked for.
            if (marksAfter == 0 || nextFirst - last >= 127) [[unlikely]] {
                nextFirst = rleNextStart(starts, w * 64 + last) - w * 64;
                if (nextFirst - last >= 127) {
                    limit = last;
                    sOut &= (uint64_t {1} << last) - 1;
                    keep &= (uint64_t {1} << last) - 1;
                }
            }
        }
        const uint64_t repeats = sOut & next1;
        const __m512i data = w + 1 < words ? _mm512_loadu_si512(in + size_t {w} * 64)
                                           : _mm512_maskz_loadu_epi8(lastValid, in + size_t {w} * 64);
        const __m512i places = _mm512_mask_compress_epi8(_mm512_set1_epi8(static_cast<char>(nextFirst)), sAll, iota);
        const __m512i lengths = _mm512_sub_epi8(_mm512_permutexvar_epi8(down, places), places);
        __m512i headers = _mm512_maskz_expand_epi8(sOut, _mm512_sub_epi8(lengths, one));
        headers = _mm512_mask_sub_epi8(headers, repeats, zero, headers);
        const __m512i low = _mm512_permutex2var_epi8(headers, weaveLow, data);
        const __m512i high = _mm512_permutex2var_epi8(headers, weaveHigh, data);
        const uint64_t keepLow = _pdep_u64(sOut & 0xFFFFFFFFu, kHeaderLanes) | _pdep_u64(keep & 0xFFFFFFFFu, kByteLanes);
        const uint64_t keepHigh = _pdep_u64(sOut >> 32, kHeaderLanes) | _pdep_u64(keep >> 32, kByteLanes);
        const __m512i packedLow = _mm512_maskz_compress_epi8(keepLow, low);
        const __m512i packedHigh = _mm512_maskz_compress_epi8(keepHigh, high);
        const auto lowBytes = static_cast<uint32_t>(_mm_popcnt_u64(keepLow));
        const auto highBytes = static_cast<uint32_t>(_mm_popcnt_u64(keepHigh));
        if (outEnd - o >= static_cast<ptrdiff_t>(kRleCompressRoom)) [[likely]] {
            _mm512_storeu_si512(o, packedLow);
            _mm512_storeu_si512(o + lowBytes, packedHigh);
        } else {
            _mm512_mask_storeu_epi8(o, _bzhi_u64(~uint64_t {0}, lowBytes), packedLow);
            _mm512_mask_storeu_epi8(o + lowBytes, _bzhi_u64(~uint64_t {0}, highBytes), packedHigh);
        }
        o += lowBytes + highBytes;
        if (limit == 64) [[likely]] {
            ++w;
            from = ~uint64_t {0};
            continue;
        }
        // From the packet that would reach 127 bytes, the machine.
        uint32_t i = w * 64 + limit;
        do {
            const RleMachineStep step = rleMachinePacket(in, count, i, o);
            o = step.out;
            packets += step.packets;
            i = step.next;
        } while (i < count && (starts[i / 64] >> (i % 64) & 1) == 0);
        if (i >= count) break;
        w = i / 64;
        from = ~uint64_t {0} << (i % 64);
    }
    return static_cast<uint32_t>(o - out);
}

// A row as packMarked writes it, where the processor can compress bytes:
// rows of short packets 64 bytes a step, into `out` of `outBytes`. A row of
// one byte leaves the way of the rows around it as it was: the rows of a
// line of text come after blank ones.
KV_COMPRESS_BYTES_FUNCTION uint32_t rlePackRowCompressed(
    const uint8_t* in, uint32_t count, uint8_t* out, uint32_t outBytes, uint64_t* scratch, bool& shortPackets)
{
    if (count == 0) return 0;
    if (kv::platform::runEnd(in, 1, count, in[0]) == count) return rleUniformRow(in[0], count, out);
    uint32_t packets = 0;
    const uint32_t written = shortPackets ? rlePackCompressed(in, count, out, outBytes, scratch, packets)
                                          : rlePackLong<kv::platform::byte_runs::Moves256>(in, count, out, packets);
    shortPackets = packets > count / kRleShortPacket;
    return written;
}
#endif

}  // namespace

int32_t GRunLengthStage::prepare()
{
    if (!prepareInput(true)) return 0;
    m_scratch.assign(rleScratchWords(m_rawBytes + m_padCount), 0);
    m_positions.assign(rlePositionCount(m_rawBytes + m_padCount), 0);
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

uint32_t GRunLengthStage::encodeRow(const uint8_t* paddedRow, uint8_t* out)
{
#if defined(KV_BYTE_RUNS_AVX2)
    if (kv::platform::byte_runs::hasCompressBytes()) {
        const uint32_t count = m_rawBytes + m_padCount;
        if (m_scratch.size() < rleScratchWords(count)) m_scratch.assign(rleScratchWords(count), 0);
        return rlePackRowCompressed(paddedRow, count, out, GRunLengthStage::bytesPerRow(), m_scratch.data(), m_shortPackets);
    }
#endif
    // Rows of long packets are written without the marks.
    if (m_shortPackets) markEqualNeighbours(paddedRow);
    return encodeMarkedRow(paddedRow, out);
}

void GRunLengthStage::markEqualNeighbours(const uint8_t* paddedRow)
{
    const uint32_t count = m_rawBytes + m_padCount;
    if (m_scratch.size() < rleScratchWords(count)) m_scratch.assign(rleScratchWords(count), 0);
    if (m_positions.size() < rlePositionCount(count)) m_positions.assign(rlePositionCount(count), 0);
    markEqualNeighbours(paddedRow, count, m_scratch.data());
}

uint32_t GRunLengthStage::encodeMarkedRow(const uint8_t* paddedRow, uint8_t* out)
{
    const uint32_t count = m_rawBytes + m_padCount;
    if (m_positions.size() < rlePositionCount(count)) m_positions.assign(rlePositionCount(count), 0);
    return packMarked(paddedRow, count, out, m_scratch.data(), m_positions.data(), m_shortPackets);
}

void GRunLengthStage::markEqualNeighbours(const uint8_t* in, uint32_t count, uint64_t* scratch)
{
    kv::platform::equalNeighbourBits(in, count, scratch);
    scratch[byteBitWords(count)] = 0;
}

uint32_t GRunLengthStage::packBits(const uint8_t* in, uint32_t count, uint8_t* out)
{
    std::vector<uint64_t> scratch(rleScratchWords(count));
    bool shortPackets = true;
#if defined(KV_BYTE_RUNS_AVX2)
    if (kv::platform::byte_runs::hasCompressBytes())
        return rlePackRowCompressed(in, count, out, count + (count + 126) / 127 + 2, scratch.data(), shortPackets);
#endif
    std::vector<uint32_t> positions(rlePositionCount(count));
    markEqualNeighbours(in, count, scratch.data());
    return packMarked(in, count, out, scratch.data(), positions.data(), shortPackets);
}

uint32_t GRunLengthStage::packMarked(
    const uint8_t* in, uint32_t count, uint8_t* out, uint64_t* scratch, uint32_t* positions, bool& shortPackets)
{
    // The packets are those of a byte-at-a-time state machine: a packet that
    // starts with two equal bytes is a repeat packet; any other packet is a
    // literal that takes bytes, equal pairs included, until it holds 128 or
    // three equal bytes follow one another. Those three start a repeat packet,
    // even when the first two were the literal's last two bytes. Repeat
    // packets end after 128 bytes or at the first different byte.
    //
    // The machine is in the same state at the start of every packet, so
    // where a packet starts decides the rest. With short packets, they are
    // written from the starts of the repeats marked as if packets had no
    // limit while none reaches one; from a packet that would, the machine
    // runs packet by packet until it starts one where one is marked. Long
    // packets are few, and the machine alone writes them sooner than the
    // marks are made.
    if (count == 0) return 0;
    // A row of one byte (blank paper, the gaps between lines of text) is
    // its repeat packets of 128 and the rest; the look ends at the first
    // byte that differs, near the start in most other rows.
    if (kv::platform::runEnd(in, 1, count, in[0]) == count) {
        shortPackets = false;
        return rleUniformRow(in[0], count, out);
    }
    uint32_t packets = 0;
    uint32_t written = 0;
    if (!shortPackets) {
#if defined(KV_BYTE_RUNS_AVX2)
        if (kv::platform::byte_runs::hasWideBytes())
            written = rlePackLongWide(in, count, out, packets);
        else
#endif
            written = rlePackLongNarrow(in, count, out, packets);
    } else {
        uint32_t repeats = 0;
#if defined(KV_BYTE_RUNS_AVX2)
        if (kv::platform::byte_runs::hasWideBytes())
            written = rlePackShortWide(in, count, out, scratch, positions, repeats);
        else
#endif
            written = rlePackShortNarrow(in, count, out, scratch, positions, repeats);
        // Each repeat with the literal before it, as near as the count of
        // packets needs to be to choose the next row's way.
        packets = 2 * repeats;
    }
    // Rows of one kind follow each other: the next is taken as this one was.
    shortPackets = packets > count / kRleShortPacket;
    return written;
}
