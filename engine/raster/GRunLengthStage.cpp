#include "engine/raster/GRunLengthStage.h"

#include "platform/bytes/ByteRuns.h"

#include <algorithm>
#include <cstring>
#include <vector>

using kv::platform::bitsFrom;
using kv::platform::byteBitWords;

namespace {

// Bytes left in the row from which a packet is written with whole 16-byte
// stores: the output then has room for a packet's 129 bytes rounded up to
// sixteen (the bound on the output leaves at least count - i - 1 bytes of
// room at input byte i), and the input for the stores' reads.
constexpr uint32_t kRleWideRoom = 160;

// Packets of a row at most this long on average are short: the row's
// packet starts are worth marking.
constexpr uint32_t kRleShortPacket = 64;

// Words of scratch packBits uses for `count` bytes: the equal-neighbour
// bitmap, the packet-start bitmap and that of the starts of repeat packets,
// each with a word after it.
size_t rleScratchWords(uint32_t count) { return 3 * (byteBitWords(count) + 1); }

// Marks in `starts` the byte where each packet starts as long as no packet
// meets a limit of its length. Bytes make runs of equal bytes; a run of
// three or more is a repeat packet, and so is a pair that starts a packet,
// which it does after a repeat packet or at the start of the row; a single
// byte starts a literal that takes every byte up to the next run of three,
// pairs included. So a pair is a repeat when the run before it is one, and
// what decides is which came last before it: a run of three (or the row's
// start) or a single. Adding the runs of three into the bytes that are not
// singles carries from each of them up to the next single, which marks the
// pairs that follow a repeat. Bit `count` is set as the end. The starts of
// repeat packets, those followed by an equal byte, go into `repeats`.
void rleMarkPacketStarts(const uint64_t* equal, uint32_t count, uint64_t* starts, uint64_t* repeats)
{
    const size_t words = byteBitWords(count);
    uint64_t before = 0;  // the equal bits of the word before
    uint64_t repeatsBefore = 0;
    uint64_t carry = 0;
    for (size_t w = 0; w < words; ++w) {
        const uint64_t e = equal[w];
        const uint64_t after = equal[w + 1];
        const uint64_t next1 = (e >> 1) | (after << 63);   // byte j + 1 equals byte j
        const uint64_t next2 = (e >> 2) | (after << 62);   // byte j + 2 equals byte j + 1
        const uint64_t prev1 = (e << 1) | (before >> 63);  // byte j - 1 equals byte j - 2
        const uint64_t prev2 = (e << 2) | (before >> 62);  // byte j - 2 equals byte j - 3
        const unsigned used = w + 1 < words || count % 64 == 0 ? 64 : count % 64;
        const uint64_t inRow = used == 64 ? ~uint64_t {0} : (uint64_t {1} << used) - 1;
        const uint64_t runStart = ~e & inRow;
        const uint64_t long3 = runStart & next1 & next2;
        const uint64_t single = runStart & ~next1;
        const uint64_t generators = long3 | (w == 0 ? ~single & 1 : 0);
        const uint64_t open = ~single;
        const uint64_t sum = open + generators;
        const uint64_t total = sum + carry;
        carry = (sum < open ? 1 : 0) | (total < sum ? 1 : 0);
        // Bytes after a run of three (or the start) with no single since.
        const uint64_t repeating = ((total ^ open) & open) | generators;
        const uint64_t repeatingPrev2 = (repeating << 2) | (repeatsBefore >> 62);
        starts[w] = runStart & (long3 | (prev1 & prev2) | (prev1 & ~prev2 & repeatingPrev2) | (w == 0 ? 1 : 0));
        repeats[w] = starts[w] & next1;
        before = e;
        repeatsBefore = repeating;
    }
    starts[words] = 0;
    repeats[words] = 0;
    starts[count / 64] |= uint64_t {1} << (count % 64);
}

// Where the byte-at-a-time machine's packet from `i` leaves the row and the
// output, and how many packets it wrote.
struct RleMachineStep {
    uint32_t next;
    uint8_t* out;
    uint32_t packets;
};

// One packet of the machine from `i`, written at `o` (two when a literal
// meets three equal bytes). A function of its own, apart from the loop over
// marked starts, so that the loop keeps its output position in a register.
RleMachineStep rleMachinePacket(const uint8_t* in, uint32_t count, uint32_t i, uint8_t* o)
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
        if (count - i >= kRleWideRoom)
            std::memcpy(o, in + i, 128);
        else
            std::memcpy(o, in + i, end - i);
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

}  // namespace

int32_t GRunLengthStage::prepare()
{
    if (!prepareInput(true)) return 0;
    m_scratch.assign(rleScratchWords(m_rawBytes + m_padCount), 0);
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
    markEqualNeighbours(paddedRow, count, m_scratch.data());
}

uint32_t GRunLengthStage::encodeMarkedRow(const uint8_t* paddedRow, uint8_t* out)
{
    return packMarked(paddedRow, m_rawBytes + m_padCount, out, m_scratch.data(), m_shortPackets);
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
    markEqualNeighbours(in, count, scratch.data());
    return packMarked(in, count, out, scratch.data(), shortPackets);
}

uint32_t GRunLengthStage::packMarked(
    const uint8_t* in, uint32_t count, uint8_t* out, uint64_t* scratch, bool& shortPackets)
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
    // written from the starts marked as if packets had no limit while none
    // reaches one; from a packet that would, the machine runs packet by
    // packet until it starts one where one is marked. Long packets are few,
    // and the machine alone writes them sooner than the marks are made.
    if (count == 0) return 0;
    const size_t words = byteBitWords(count);
    uint64_t* const equal = scratch;
    uint64_t* const starts = scratch + words + 1;
    uint64_t* const repeats = starts + words + 1;

    uint8_t* o = out;
    uint32_t packets = 0;
    const auto machinePacket = [in, count, &o, &packets](uint32_t i) {
        const RleMachineStep step = rleMachinePacket(in, count, i, o);
        o = step.out;
        packets += step.packets;
        return step.next;
    };

    if (!shortPackets) {
        for (uint32_t i = 0; i < count;)
            i = machinePacket(i);
    } else {
        rleMarkPacketStarts(equal, count, starts, repeats);
        const auto marked = [starts](uint32_t i) { return (starts[i / 64] >> (i % 64) & 1) != 0; };
        // The marked starts are taken a word at a time: `pending` holds
        // those of word `at` still ahead, `repeating` the word's starts of
        // repeat packets.
        size_t at = 0;
        uint64_t pending = starts[0] & ~uint64_t {1};
        uint64_t repeating = repeats[0];
        bool repeat = (repeating & 1) != 0;  // of the packet at i
        uint32_t i = 0;
        while (i < count) {
            while (pending == 0) {
                pending = starts[++at];
                repeating = repeats[at];
            }
            const auto bit = static_cast<unsigned>(__builtin_ctzll(pending));
            const uint32_t next = static_cast<uint32_t>(at * 64) + bit;
            const bool nextRepeat = (repeating >> bit & 1) != 0;
            const uint32_t length = next - i;
            // A literal of 127 or 128 may be one the machine ends at its
            // limit rather than at the run of three after it.
            if (length > (repeat ? 128u : 126u)) {
                do
                    i = machinePacket(i);
                while (i < count && !marked(i));
                at = i / 64;
                pending = i < count ? starts[at] & (~uint64_t {1} << (i % 64)) : 0;
                repeating = repeats[at];
                repeat = (repeating >> (i % 64) & 1) != 0;
                continue;
            }
            pending &= pending - 1;
            ++packets;
            if (count - i >= kRleWideRoom) {
                // The first 64 bytes go whatever the packet, without a branch
                // to mispredict on its kind or length.
                const uint32_t repeatMask = 0u - static_cast<uint32_t>(repeat);
                *o = static_cast<uint8_t>(((1u - length) & repeatMask) | ((length - 1) & ~repeatMask));
                std::memcpy(o + 1, in + i, 64);
                if (length > 64) std::memcpy(o + 65, in + i + 64, 64);
                o += (length + 1) - ((length - 1) & repeatMask);
            } else if (repeat) {
                *o++ = static_cast<uint8_t>(1u - length);
                *o++ = in[i];
            } else {
                *o++ = static_cast<uint8_t>(length - 1);
                std::memcpy(o, in + i, length);
                o += length;
            }
            i = next;
            repeat = nextRepeat;
        }
    }
    // Rows of one kind follow each other: the next is taken as this one was.
    shortPackets = packets > count / kRleShortPacket;
    return static_cast<uint32_t>(o - out);
}
