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
    std::vector<uint32_t> positions(rlePositionCount(count));
    bool shortPackets = true;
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
