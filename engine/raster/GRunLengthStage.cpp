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

// The packets of a row of long packets, the machine's one after another;
// the lines of the next row at `ahead`, unless that is the row itself, are
// asked for as far as the packets have gone in this one.
template <class Moves>
__attribute__((always_inline)) inline uint32_t rlePackLong(
    const uint8_t* in, uint32_t count, uint8_t* out, uint32_t& packets, const uint8_t* ahead)
{
    uint8_t* o = out;
    uint32_t asked = ahead != in ? 0 : count;  // the bytes of the next row asked for
    for (uint32_t i = 0; i < count;) {
        if (i >= asked) {
            __builtin_prefetch(ahead + asked, 0, 3);
            __builtin_prefetch(ahead + asked + 64, 0, 3);
            asked += 128;
        }
        const RleMachineStep step = rleMachinePacketWith<Moves>(in, count, i, o);
        o = step.out;
        packets += step.packets;
        i = step.next;
    }
    return static_cast<uint32_t>(o - out);
}

uint32_t rlePackLongNarrow(const uint8_t* in, uint32_t count, uint8_t* out, uint32_t& packets)
{
    return rlePackLong<kv::platform::byte_runs::Moves128>(in, count, out, packets, in);
}

#if defined(KV_BYTE_RUNS_AVX2)
KV_WIDE_BYTES_FUNCTION uint32_t rlePackLongWide(
    const uint8_t* in, uint32_t count, uint8_t* out, uint32_t& packets, const uint8_t* ahead)
{
    return rlePackLong<kv::platform::byte_runs::Moves256>(in, count, out, packets, ahead);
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
// the row at a time, with no loop over their packets.
//
// Each place j of the row gives at most one byte of the output: a header, or
// byte j - 1 of the row. A literal from s to r - 1 has its header at s and
// its bytes at s + 1 to r; the repeat after it (three bytes or more) its
// header at r + 1 and its byte at r + 2. A repeat after a repeat, or at the
// start, has its header at its first place r and its byte at r + 1. The
// row's last literal ends at the place after the row, `count`. So 64 places
// are written with one compress of one vector: the bytes before them, with
// the headers over their places.
//
// A first pass marks the equal neighbours, 64 bytes a compare; a second
// works out, eight 64-bit words at a time, the packets' starts as
// rleMarkPacketStarts marks them (as if packets had no limit) and from them
// the places of the headers, of the repeats' headers, of the headers a place
// after their packet's start, and of all the bytes written. A header comes
// from the length of its packet, the distance to the next start: the
// starts' places compressed into the first lanes, less those places moved
// down a lane, then expanded back to the headers' places. Where a packet
// would reach 127 bytes or more (a literal of 127 is not the machine's,
// which takes the 128th byte into it), the machine writes from its start
// packet by packet until it starts one where one is marked, and the places
// go on from there (leaving out the last byte of a literal before a repeat,
// which the machine wrote).

// The words of the compressing writer's equal-neighbour and start bitmaps
// of a row of `count` bytes: its groups of eight words and two more groups.
// The equal neighbours are at scratch + 8, the word before their first
// being one of eight spare words, and the starts after them.
size_t rleCompressStride(uint32_t count) { return (count / 64 / 8 + 1) * 8 + 16; }

// The writer's maps of chunk w are word w % 8 of each map's eight words in
// block w / 8, so that one pointer reaches them all: the headers' places,
// the repeats' headers' places, the headers a place after their start, the
// places written, the start after the last whose header is in the chunk (or
// 0x80 when that one may be long, or the next start is far, and at the last
// chunk) in each of its bytes, and how many places are written.
constexpr size_t kRleHeaderMap = 0;
constexpr size_t kRleRepeatMap = 8;
constexpr size_t kRleMovedMap = 16;
constexpr size_t kRlePlaceMap = 24;
constexpr size_t kRleNextStart = 32;
constexpr size_t kRlePlaceCount = 40;
constexpr size_t kRleMapBlock = 48;

size_t rleCompressScratchWords(uint32_t count)
{
    return 8 + 2 * rleCompressStride(count) + (count / 64 / 8 + 1) * kRleMapBlock;
}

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

// GCC's 512-bit permutes and alignments leave the lanes no mask selects to
// an undefined vector, which it then reports as read uninitialised.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Apart from its caller, which answers rows of one byte without the frame
// this one needs. With kJustWritten, the row's words are loaded as the stage
// before has just stored them; else, a row that has lain in memory a while
// (one lent), in one load each.
template <bool kJustWritten>
__attribute__((noinline)) KV_COMPRESS_BYTES_FUNCTION uint32_t rlePackCompressed(const uint8_t* in, uint32_t count,
    uint8_t* out, uint32_t outBytes, uint64_t* scratch, uint32_t& packets, const uint8_t* ahead)
{
    const uint32_t words = static_cast<uint32_t>(byteBitWords(count));
    const uint32_t lastChunk = count / 64;  // the one holding place `count`
    const uint32_t groups = lastChunk / 8 + 1;
    const size_t stride = rleCompressStride(count);
    uint64_t* const equal = scratch + 8;
    uint64_t* const starts = equal + stride;
    uint64_t* const maps = starts + stride;
    const auto mapsOf = [maps](uint32_t w) { return maps + size_t {w / 8} * kRleMapBlock + w % 8; };
    const uint64_t lastValid = count % 64 == 0 ? ~uint64_t {0} : (uint64_t {1} << (count % 64)) - 1;
    // Byte j - 1 in lane j; lane 0 holds byte 0.
    const __m512i up = _mm512_set_epi8(62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43,
        42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
        14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0);

    // The equal neighbours: each byte against the one before it, the first
    // byte's against itself (and cleared); words of zeros after them. Each
    // word of the row is loaded once, from its start, and its neighbours
    // taken from it and the last. (The lambda captures, as the others do, so
    // that no plain function is made of it outside this one's target.)
    const auto loadWord = [&](const uint8_t* word) KV_COMPRESS_BYTES_LAMBDA {
        return kJustWritten ? kv::platform::byte_runs::loadJustWritten512(word) : _mm512_loadu_si512(word);
    };
    const __m512i first = words > 1 ? loadWord(in) : _mm512_maskz_loadu_epi8(lastValid, in);
    const __m512i firstUp = _mm512_permutexvar_epi8(up, first);
    equal[-1] = 0;
    equal[0] = _mm512_cmpeq_epi8_mask(first, firstUp) & ~uint64_t {1} & (words == 1 ? lastValid : ~uint64_t {0});
    __m512i before = first;
    uint32_t w = 1;
    for (; w + 1 < words; ++w) {
        const __m512i now = loadWord(in + size_t {w} * 64);
        equal[w] = _mm512_cmpeq_epi8_mask(now, kv::platform::byte_runs::leftNeighbours512(before, now));
        before = now;
    }
    if (w < words) {
        const __m512i now = _mm512_maskz_loadu_epi8(lastValid, in + size_t {w} * 64);
        equal[w] = _mm512_mask_cmpeq_epi8_mask(lastValid, now, kv::platform::byte_runs::leftNeighbours512(before, now));
        ++w;
    }
    const __m512i zero = _mm512_setzero_si512();
    const __m512i ones = _mm512_set1_epi64(-1);
    _mm512_storeu_si512(equal + w, zero);
    _mm512_storeu_si512(equal + w + 8, zero);

    // Eight words at a time: the starts, then the places. The functions of
    // three words are written as those of the ternary logic's operands.
    //
    // Every map is a function of the equal neighbours and of `repeating`,
    // each at its place or a few places before it. All of them are worked
    // out from the equal neighbours' words moved up k places (bit j of
    // up_k is bit j - k, the word before's top bits coming in) and from
    // `repeating` moved up alike, which alone is moved across the words: no
    // map waits for another one moved across them, and the way from a
    // group's words to its maps is short. The carries of the sum go from
    // word to word in the vector registers too.
    {
        constexpr int kA = 0xF0;
        constexpr int kB = 0xCC;
        constexpr int kC = 0xAA;
        const __m512i low62 = _mm512_set1_epi64((int64_t {1} << 62) - 1);
        const __m512i lowBit = _mm512_set1_epi64(1);
        const __m512i lanes = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
        const __m512i lastWord = _mm512_set1_epi64(static_cast<int64_t>(words) - 1);
        const __m512i lastBits = _mm512_set1_epi64(static_cast<int64_t>(lastValid));
        // The first byte of each word in each of its bytes.
        const int64_t eights = 0x0808080808080808;
        const __m512i lowBytes = _mm512_set_epi64(eights, 0, eights, 0, eights, 0, eights, 0);
        __m512i headersBefore = zero;
        __m512i marks = zero;
        // The carries out of the group before's words, of which the last
        // goes into this group's first; before the row, out of its start,
        // as after a run of three.
        __m512i carriesBefore = _mm512_set_epi64(1, 0, 0, 0, 0, 0, 0, 0);
        // The group before's `repeating`; before the row, its start, as
        // after a run of three.
        __m512i repeatingLast = _mm512_set_epi64(INT64_MIN, 0, 0, 0, 0, 0, 0, 0);
        // Group g; `edge` for the first and the last, whose words may have
        // bytes outside the row (and the row's start before them).
        const auto group = [&](uint32_t g, bool edge) KV_COMPRESS_BYTES_LAMBDA {
            const uint64_t* const eg = equal + size_t {g} * 8;
            const __m512i e = _mm512_loadu_si512(eg);
            const __m512i after = _mm512_loadu_si512(eg + 1);
            const __m512i before = _mm512_loadu_si512(eg - 1);
            // up[k + 2]: the equal neighbours moved up k places, from -2.
            __m512i up[7];
            up[0] = _mm512_shrdi_epi64(e, after, 2);
            up[1] = _mm512_shrdi_epi64(e, after, 1);
            up[2] = e;
            up[3] = _mm512_shldi_epi64(e, before, 1);
            up[4] = _mm512_shldi_epi64(e, before, 2);
            up[5] = _mm512_shldi_epi64(e, before, 3);
            up[6] = _mm512_shldi_epi64(e, before, 4);
            const auto E = [&up](int k) KV_COMPRESS_BYTES_LAMBDA { return up[k + 2]; };
            // The runs of three, moved up k places.
            __m512i long3[5];
#pragma GCC unroll 8
            for (int k = 0; k < 5; ++k)
                long3[k] = _mm512_ternarylogic_epi64(E(k), E(k - 1), E(k - 2), ~kA & kB & kC & 0xFF);
            // What the starts and the dropped bytes are made from, moved up
            // k places: at the edges, where the words may have places
            // outside the row (and before its start), a place outside is
            // never a start and always dropped.
            __m512i startable[5];  // unlike the byte before, in the row (at the edges only)
            __m512i droppable[4];  // like the byte before, or outside the row
            __m512i runAround[4];  // the byte before like its own before, or the byte after like it
#pragma GCC unroll 8
            for (int k = 1; k < 4; ++k)
                runAround[k] = _mm512_or_si512(E(k + 1), E(k - 1));
            if (edge) {
                const __m512i word = _mm512_add_epi64(lanes, _mm512_set1_epi64(g * 8));
                const auto validOf = [&](const __m512i w) KV_COMPRESS_BYTES_LAMBDA {
                    return _mm512_mask_mov_epi64(_mm512_maskz_mov_epi64(_mm512_cmplt_epu64_mask(w, lastWord), ones),
                        _mm512_cmpeq_epi64_mask(w, lastWord), lastBits);
                };
                // The word before the row's first is outside it.
                const __m512i valid = validOf(word);
                const __m512i validBefore = validOf(_mm512_sub_epi64(word, lowBit));
                const __m512i validUp[5] = {valid, _mm512_shldi_epi64(valid, validBefore, 1),
                    _mm512_shldi_epi64(valid, validBefore, 2), _mm512_shldi_epi64(valid, validBefore, 3),
                    _mm512_shldi_epi64(valid, validBefore, 4)};
#pragma GCC unroll 8
                for (int k = 0; k < 5; ++k)
                    startable[k] = _mm512_andnot_si512(E(k), validUp[k]);
#pragma GCC unroll 8
                for (int k = 1; k < 4; ++k) {
                    droppable[k] = _mm512_ternarylogic_epi64(E(k), validUp[k], validUp[k], (kA | ~kB) & 0xFF);
                    runAround[k] = _mm512_ternarylogic_epi64(runAround[k], validUp[k], validUp[k], (kA | ~kB) & 0xFF);
                }
            } else {
#pragma GCC unroll 8
                for (int k = 1; k < 4; ++k)
                    droppable[k] = E(k);
            }
            // rleMarkPacketStarts' sum and its carries through the group.
            // Each word's carry out of its own sum goes into the next word,
            // unless a word's sum has all its bits set: such a word (one
            // wholly inside a run of equal bytes, which rows of short
            // packets seldom have) has no carry of its own and passes on the
            // one into it. Only then do the carries go through the group's
            // words by an add, of the carries out and the words that pass
            // them on, in a general register.
            const __m512i open = _mm512_or_si512(e, up[1]);
            const __m512i sum = _mm512_add_epi64(open, long3[0]);
            const __m512i carriedOut = _mm512_srli_epi64(
                _mm512_ternarylogic_epi64(open, long3[0], sum, ((kA & kB) | ((kA | kB) & ~kC)) & 0xFF), 63);
            __m512i carries = _mm512_alignr_epi64(carriedOut, carriesBefore, 7);
            carriesBefore = carriedOut;
            if (const __mmask8 passing = _mm512_cmpeq_epi64_mask(sum, ones); passing != 0) [[unlikely]] {
                // Bit i + 1 the carry out of word i, bit 0 the carry in.
                const unsigned generated = static_cast<unsigned>(_mm512_test_epi64_mask(carries, carries)) |
                    (static_cast<unsigned>(_mm512_test_epi64_mask(carriedOut, carriedOut)) & 0x80u) << 1;
                const auto passes = static_cast<unsigned>(passing);
                const unsigned into = (generated + passes) ^ passes;
                carries = _mm512_maskz_mov_epi64(static_cast<__mmask8>(into), lowBit);
                carriesBefore = _mm512_maskz_mov_epi64(static_cast<__mmask8>(into >> 1 & 0x80u), lowBit);
            }
            const __m512i total = _mm512_add_epi64(sum, carries);
            const __m512i repeating = _mm512_ternarylogic_epi64(open, total, long3[0], ((kA & ~kB) | kC) & 0xFF);
            const __m512i repeatingBefore = _mm512_alignr_epi64(repeating, repeatingLast, 7);
            repeatingLast = repeating;
            // The packets' starts, moved up k places.
            const auto markedAt = [&](int k, const __m512i repeatingUp) KV_COMPRESS_BYTES_LAMBDA {
                if (edge) return _mm512_ternarylogic_epi64(startable[k], long3[k], repeatingUp, kA & (kB | kC));
                return _mm512_ternarylogic_epi64(E(k), long3[k], repeatingUp, ~kA & (kB | kC) & 0xFF);
            };
            const __m512i markedUp[5] = {markedAt(0, _mm512_shldi_epi64(repeating, repeatingBefore, 1)),
                markedAt(1, _mm512_shldi_epi64(repeating, repeatingBefore, 2)),
                markedAt(2, _mm512_shldi_epi64(repeating, repeatingBefore, 3)),
                markedAt(3, _mm512_shldi_epi64(repeating, repeatingBefore, 4)),
                markedAt(4, _mm512_shldi_epi64(repeating, repeatingBefore, 5))};
            // The second to last bytes of each repeat (of a run of three or
            // more, or of a pair that starts a packet), and those outside
            // the row, moved up k places from 1.
            __m512i dropped[4];
#pragma GCC unroll 8
            for (int k = 1; k < 4; ++k)
                dropped[k] = _mm512_ternarylogic_epi64(droppable[k], markedUp[k + 1], runAround[k], kA & (kB | kC));
            // The repeats after a literal (a repeat's start is marked with
            // its next byte equal), moved up one and two places.
            const __m512i moved = _mm512_ternarylogic_epi64(markedUp[1], E(0), dropped[2], kA & kB & ~kC & 0xFF);
            const __m512i movedTwice = _mm512_ternarylogic_epi64(markedUp[2], E(1), dropped[3], kA & kB & ~kC & 0xFF);
            const __m512i marked = markedUp[0];
            // The repeats after a repeat, and the moved headers.
            const __m512i repeatHeaders =
                _mm512_or_si512(_mm512_ternarylogic_epi64(marked, E(-1), dropped[1], kA & kB & kC), moved);
            const __m512i headers = _mm512_ternarylogic_epi64(marked, E(-1), repeatHeaders, (kA & ~kB) | kC);
            // A place holds the byte before it unless that byte is dropped,
            // or a header, or a repeat's byte after a literal.
            const __m512i places = _mm512_ternarylogic_epi64(dropped[1], headers, movedTwice, (~kA | kB | kC) & 0xFF);
            _mm512_storeu_si512(starts + size_t {g} * 8, marked);
            marks = _mm512_add_epi64(marks, _mm512_popcnt_epi64(marked));
            uint64_t* const block = maps + size_t {g} * kRleMapBlock;
            _mm512_storeu_si512(block + kRleHeaderMap, headers);
            _mm512_storeu_si512(block + kRleRepeatMap, repeatHeaders);
            _mm512_storeu_si512(block + kRleMovedMap, moved);
            _mm512_storeu_si512(block + kRlePlaceCount, _mm512_popcnt_epi64(places));
            // For chunk 8g + i - 1: a repeat after a literal at its last
            // byte has its header in the next chunk, 63 is the next start;
            // else the next start is the first of chunk 8g + i. The last
            // packet may be long when the chunk has headers and no start
            // falls in the first 62 bytes of the next.
            const __m512i lowest = _mm512_and_si512(marked, _mm512_sub_epi64(zero, marked));
            __m512i nextStart = _mm512_sub_epi64(_mm512_set1_epi64(127), _mm512_lzcnt_epi64(lowest));
            nextStart = _mm512_mask_mov_epi64(nextStart, _mm512_test_epi64_mask(moved, lowBit), _mm512_set1_epi64(63));
            nextStart = _mm512_mask_mov_epi64(nextStart,
                _mm512_test_epi64_mask(_mm512_alignr_epi64(headers, headersBefore, 7), ones) &
                    _mm512_testn_epi64_mask(marked, low62),
                _mm512_set1_epi64(0x80));
            headersBefore = headers;
            // In every byte of the word, for the writer to take in every lane
            // with a load. Lane i is chunk 8g + i - 1's: lanes 1 to 7 go to
            // this group's block, stored a word before its map so that their
            // chunks need no later group's (the first lane goes over the
            // place map's last word, which is stored after it), and lane 0
            // to the block before's last word.
            nextStart = _mm512_shuffle_epi8(nextStart, lowBytes);
            static_assert(kRleNextStart == kRlePlaceMap + 8, "the place map is the one before the next starts");
            _mm512_storeu_si512(block + kRleNextStart - 1, nextStart);
            _mm512_storeu_si512(block + kRlePlaceMap, places);
            if (g > 0)
                _mm_storel_epi64(reinterpret_cast<__m128i*>(block - kRleMapBlock + kRleNextStart + 7),
                    _mm512_castsi512_si128(nextStart));
        };
        for (uint32_t g = 0; g < groups; ++g) {
            if (g != 0 && g * 8 + 8 < words) [[likely]]
                group(g, false);
            else
                group(g, true);
        }
        maps[size_t {groups - 1} * kRleMapBlock + kRleNextStart + 7] = 0x8080808080808080u;
        // The last chunk ends the loop over the chunks whose last packet is
        // short.
        mapsOf(lastChunk)[kRleNextStart] = 0x8080808080808080u;
        _mm512_storeu_si512(starts + size_t {groups} * 8, zero);
        packets = static_cast<uint32_t>(_mm512_reduce_add_epi64(marks));
        starts[lastChunk] |= uint64_t {1} << (count % 64);
    }

    const __m512i iota = _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44,
        43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,
        15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i down = _mm512_set_epi8(63, 63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45,
        44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17,
        16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m512i iotaLess1 = _mm512_add_epi8(iota, _mm512_set1_epi8(-1));

    uint8_t* o = out;
    uint8_t* const outEnd = out + outBytes;
    // The last place of the output a whole 64-byte store may start at.
    const uintptr_t wholeStores = outBytes >= 64 ? reinterpret_cast<uintptr_t>(outEnd) - 64 : 0;
    // Masks are read as such from the maps, not through a general register.
    const auto mask = [](const uint64_t* word)
                          KV_COMPRESS_BYTES_LAMBDA { return kv::platform::byte_runs::loadMask64(word); };
    // The places of chunk w, with the headers' values in them, given the
    // start after the last whose header is there (in every lane of
    // `nextFirst`).
    const auto placesOf = [&](const uint64_t* m, const __m512i row, const __m512i nextFirst) KV_COMPRESS_BYTES_LAMBDA {
        const __mmask64 headers = mask(m + kRleHeaderMap);
        const __m512i positions = _mm512_mask_mov_epi8(iota, mask(m + kRleMovedMap), iotaLess1);
        const __m512i firsts = _mm512_mask_compress_epi8(nextFirst, headers, positions);
        // The next start's place less this one's less 1: the length less 1.
        const __m512i lengths = _mm512_add_epi8(
            _mm512_permutexvar_epi8(down, firsts), _mm512_ternarylogic_epi32(firsts, firsts, firsts, 0x55));
        const __m512i lanes = _mm512_mask_expand_epi8(row, headers, lengths);
        return _mm512_mask_sub_epi8(lanes, mask(m + kRleRepeatMap), _mm512_setzero_si512(), lanes);
    };
    w = 0;
    uint64_t from = ~uint64_t {0};  // the chunk's places from where the machine left off
    for (;;) {
        // The chunks whose last packet is short, before the last chunk.
        if (w == 0 && static_cast<int64_t>(maps[kRleNextStart]) >= 0) {
            const __m512i packed = _mm512_maskz_compress_epi8(mask(maps + kRlePlaceMap),
                placesOf(maps, firstUp, kv::platform::byte_runs::broadcastWord512(maps + kRleNextStart)));
            if (outBytes >= 64)
                _mm512_storeu_si512(o, packed);
            else
                _mm512_mask_storeu_epi8(o, _bzhi_u64(~uint64_t {0}, maps[kRlePlaceCount]), packed);
            o += maps[kRlePlaceCount];
            w = 1;
        }
        const uint8_t* rowAt = in + size_t {w} * 64 - 1;
        for (const uint64_t* m = mapsOf(w); static_cast<int64_t>(m[kRleNextStart]) >= 0;) {
            const __m512i packed = _mm512_maskz_compress_epi8(mask(m + kRlePlaceMap),
                placesOf(m, _mm512_loadu_si512(rowAt), kv::platform::byte_runs::broadcastWord512(m + kRleNextStart)));
            const uint64_t bytes = m[kRlePlaceCount];
            if (reinterpret_cast<uintptr_t>(o) <= wholeStores) [[likely]]
                _mm512_storeu_si512(o, packed);
            else
                _mm512_mask_storeu_epi8(o, _bzhi_u64(~uint64_t {0}, static_cast<uint32_t>(bytes)), packed);
            o += bytes;
            // A line of the next row for each chunk written, so that its
            // loads find it near when its equal neighbours are marked.
            __builtin_prefetch(ahead + (rowAt - in) + 1, 0, 3);
            rowAt += 64;
            ++m;
            if (++w % 8 == 0) m += kRleMapBlock - 8;
        }
        if (w == lastChunk && w > 0 && from == ~uint64_t {0}) {
            // The last chunk as the others, but that the row's end is its
            // next start and its bytes go into the output exactly.
            const auto bytes = static_cast<uint32_t>(mapsOf(w)[kRlePlaceCount]);
            const __m512i row =
                _mm512_maskz_loadu_epi8(_bzhi_u64(~uint64_t {0}, count % 64 + 1), in + size_t {w} * 64 - 1);
            const __m512i packed = _mm512_maskz_compress_epi8(mask(mapsOf(w) + kRlePlaceMap),
                placesOf(mapsOf(w), row, _mm512_set1_epi8(static_cast<char>(count % 64))));
            _mm512_mask_storeu_epi8(o, _bzhi_u64(~uint64_t {0}, bytes), packed);
            o += bytes;
            break;
        }
        // The others: a chunk whose last packet may be long, the first after
        // the machine, the last.
        const bool lastOne = w == lastChunk;
        uint64_t places = mapsOf(w)[kRlePlaceMap] & from;
        const uint8_t* const p = in + size_t {w} * 64;
        uint32_t nextFirst;  // the start after the last whose header is here
        bool limit = false;  // whether the machine takes over from the last packet here
        uint32_t last = 0;   // its start, -1 for a repeat after a literal at the chunk before's last byte
        __m512i row;
        if (!lastOne) {
            const uint64_t startsNext = starts[w + 1];
            const bool movedOut = (mapsOf(w + 1)[kRleMovedMap] & 1) != 0;
            nextFirst = movedOut ? 63 : 64 + static_cast<uint32_t>(_tzcnt_u64(startsNext));
            if (const uint64_t owned = mapsOf(w)[kRleHeaderMap] & from; owned != 0) {
                const auto lane = static_cast<uint32_t>(63 - __builtin_clzll(owned));
                last = lane - static_cast<uint32_t>(mapsOf(w)[kRleMovedMap] >> lane & 1);
                if ((!movedOut && startsNext == 0) || nextFirst - last >= 127) {
                    nextFirst = rleNextStart(starts, w * 64 + last) - w * 64;
                    if (nextFirst - last >= 127) {
                        limit = true;
                        // The packets before it, and the last byte of the
                        // literal before it at its place when it is a repeat
                        // whose header is moved.
                        places &= _bzhi_u64(~uint64_t {0}, lane == last ? last : last + 1);
                    }
                }
            }
            row = w == 0 ? firstUp : _mm512_loadu_si512(p - 1);
        } else {
            nextFirst = static_cast<uint32_t>(count % 64);
            row = w == 0 ? firstUp : _mm512_maskz_loadu_epi8(_bzhi_u64(~uint64_t {0}, count % 64 + 1), p - 1);
        }
        const __m512i packed = _mm512_maskz_compress_epi8(
            places, placesOf(mapsOf(w), row, _mm512_set1_epi8(static_cast<char>(nextFirst))));
        const auto bytes = static_cast<uint32_t>(_mm_popcnt_u64(places));
        if (outEnd - o >= 64)
            _mm512_storeu_si512(o, packed);
        else
            _mm512_mask_storeu_epi8(o, _bzhi_u64(~uint64_t {0}, bytes), packed);
        o += bytes;
        if (!limit) {
            if (lastOne) break;
            from = ~uint64_t {0};
            ++w;
            continue;
        }
        // From the packet that would reach 127 bytes, the machine.
        uint32_t i = w * 64 + last;
        do {
            const RleMachineStep step = rleMachinePacket(in, count, i, o);
            o = step.out;
            packets += step.packets;
            i = step.next;
        } while (i < count && (starts[i / 64] >> (i % 64) & 1) == 0);
        if (i >= count) break;
        w = i / 64;
        // The places after i, and i when its packet's header is there.
        from = ((~uint64_t {0} << (i % 64)) << 1) | (mapsOf(w)[kRleHeaderMap] & (uint64_t {1} << (i % 64)));
        // The chunk goes by the others' way (the machine leaves each chunk
        // at most once: from a long packet it goes 126 bytes on at least).
        mapsOf(w)[kRleNextStart] = 0x8080808080808080u;
    }
    return static_cast<uint32_t>(o - out);
}

// A row as packMarked writes it, where the processor can compress bytes:
// rows of short packets 64 bytes a step, into `out` of `outBytes`. A row of
// one byte leaves the way of the rows around it as it was: the rows of a
// line of text come after blank ones. `ahead` is where the next row is
// likely to be, or the row itself; `justWritten`, whether the row was stored
// just now.
__attribute__((target(KV_COMPRESS_BYTES_TARGET))) uint32_t rlePackRowCompressed(const uint8_t* in, uint32_t count,
    uint8_t* out, uint32_t outBytes, uint64_t* scratch, bool& shortPackets, const uint8_t* ahead, bool justWritten)
{
    if (count == 0) return 0;
    if (kv::platform::byte_runs::allLikeFirst512(in, count)) {
        // The next row's lines, as the writer asks for them as it goes:
        // blank paper is read as fast as memory gives it.
        if (ahead != in) kv::platform::askForLines(ahead, count);
        return rleUniformRow(in[0], count, out);
    }
    uint32_t packets = 0;
    uint32_t written = 0;
    if (!shortPackets)
        written = rlePackLongWide(in, count, out, packets, ahead);
    else if (justWritten)
        written = rlePackCompressed<true>(in, count, out, outBytes, scratch, packets, ahead);
    else
        written = rlePackCompressed<false>(in, count, out, outBytes, scratch, packets, ahead);
    shortPackets = packets > count / kRleShortPacket;
    return written;
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

}  // namespace

int32_t GRunLengthStage::prepare()
{
    if (!prepareInput(true)) return 0;
    const uint32_t count = m_rawBytes + m_padCount;
    size_t scratchWords = rleScratchWords(count);
    m_compressBytes = false;
#if defined(KV_BYTE_RUNS_AVX2)
    m_compressBytes = kv::platform::byte_runs::hasCompressBytes();
    if (m_compressBytes) scratchWords = std::max(scratchWords, rleCompressScratchWords(count));
#endif
    m_scratch.assign(scratchWords, 0);
    m_positions.assign(rlePositionCount(count), 0);
    m_outBytes = GRunLengthStage::bytesPerRow();
    return GScanLineStage::prepare();
}

uint32_t GRunLengthStage::bytesPerRow()
{
    // Packets never take more than a header for each 128 bytes of the
    // padded row, however the padding meets a literal; the room the
    // writers count on, a header for each 127 raw bytes and two bytes for
    // the padding, is kept where it is more.
    const uint32_t count = m_rawBytes + m_padCount;
    return std::max(count + (count + 127) / 128, m_rawBytes + (m_rawBytes + 126) / 127 + (m_padCount > 0 ? 2 : 0));
}

int32_t GRunLengthStage::getRow(
    uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered)
{
    int32_t status = 0;
    length = 0;
    if (const uint8_t* row = takeRow(rowNumber, repeatCount, rowsCovered, status))
        length = encodeRow(row, buffer, row == m_row);
    return status;
}

uint32_t GRunLengthStage::encodeRow(const uint8_t* paddedRow, uint8_t* out, bool justWritten)
{
#if defined(KV_BYTE_RUNS_AVX2)
    // The scratch and the output's room are those prepare sized.
    if (m_compressBytes)
        return rlePackRowCompressed(paddedRow, m_rawBytes + m_padCount, out, m_outBytes, m_scratch.data(),
            m_shortPackets, aheadOf(paddedRow), justWritten);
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
    bool shortPackets = true;
#if defined(KV_BYTE_RUNS_AVX2)
    if (kv::platform::byte_runs::hasCompressBytes()) {
        std::vector<uint64_t> scratch(rleCompressScratchWords(count));
        return rlePackRowCompressed(
            in, count, out, count + (count + 126) / 127 + 2, scratch.data(), shortPackets, in, true);
    }
#endif
    std::vector<uint64_t> scratch(rleScratchWords(count));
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
    if (kv::platform::runEnd(in, 0, count, in[0]) == count) {
        shortPackets = false;
        return rleUniformRow(in[0], count, out);
    }
    uint32_t packets = 0;
    uint32_t written = 0;
    if (!shortPackets) {
#if defined(KV_BYTE_RUNS_AVX2)
        if (kv::platform::byte_runs::hasWideBytes())
            written = rlePackLongWide(in, count, out, packets, in);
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
