#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

// Loops over rows of bytes that the row encoders run for every row: they
// compare bytes sixteen at a time where the processor has 128-bit registers
// (one at a time otherwise) and answer a bitmap, one bit a byte, that the
// encoders then walk a 64-bit word at a time. Bit j of a bitmap is bit
// j % 64 of word j / 64.
namespace kv::platform {

// Words of a bitmap of `count` bytes.
constexpr size_t byteBitWords(size_t count) { return (count + 63) / 64; }

namespace byte_runs {

// The words of bits of bytes `from` (a multiple of 64) to `count`, each bit
// from `one(k)` for byte k, or sixteen at a time from `sixteen(k)` (a 16-bit
// mask) where there are vector registers; bits[0] is the word of bytes 0 to
// 63.
template <class Sixteen, class One>
void fillBits(size_t from, size_t count, uint64_t* bits, Sixteen sixteen, One one)
{
    size_t j = from;
    bits += from / 64;
#if defined(__SSE2__)
    for (; j + 64 <= count; j += 64)
        *bits++ = static_cast<uint64_t>(sixteen(j)) | static_cast<uint64_t>(sixteen(j + 16)) << 16 |
            static_cast<uint64_t>(sixteen(j + 32)) << 32 | static_cast<uint64_t>(sixteen(j + 48)) << 48;
#endif
    if (j == count) return;
    uint64_t word = 0;
    unsigned shift = 0;
#if defined(__SSE2__)
    for (; j + 16 <= count; j += 16, shift += 16)
        word |= static_cast<uint64_t>(sixteen(j)) << shift;
#endif
    for (; j < count; ++j, ++shift)
        word |= static_cast<uint64_t>(one(j) ? 1 : 0) << shift;
    *bits = word;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The build targets every 64-bit x86 processor; where one has 256-bit
// registers, the bitmaps' whole words are made 32 bytes a compare, which
// halves the work of a row. The loops answer the first byte they left.
#define KV_BYTE_RUNS_AVX2 1

// The function so marked is built for 256-bit registers and the bit
// instructions, and takes every function it calls into itself (so those of
// Moves256 run in its target; a function it must not take is noinline).
#define KV_WIDE_BYTES_FUNCTION __attribute__((target("avx2,bmi,bmi2,popcnt"), flatten))

// The function so marked is built for the registers hasCompressBytes()
// answers for, and takes every function it calls into itself; a lambda
// inside it is marked KV_COMPRESS_BYTES_LAMBDA.
#define KV_COMPRESS_BYTES_TARGET                                                                                       \
    "avx2,bmi,bmi2,popcnt,avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,avx512cd,avx512vpopcntdq,gfni"
#define KV_COMPRESS_BYTES_FUNCTION __attribute__((target(KV_COMPRESS_BYTES_TARGET), flatten))
#define KV_COMPRESS_BYTES_LAMBDA __attribute__((target(KV_COMPRESS_BYTES_TARGET), always_inline))

// Whether the variable `name` of the environment is 1.
inline bool environmentSays(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '1';
}

// KV_BYTES_PORTABLE=1 in the environment keeps the loops to what every
// 64-bit x86 processor has, so that the tests run those paths too on a
// machine that has more.
inline bool portableOnly()
{
    static const bool portable = environmentSays("KV_BYTES_PORTABLE");
    return portable;
}

inline bool hasAvx2()
{
    static const bool has = !portableOnly() && __builtin_cpu_supports("avx2");
    return has;
}

// The processor has 256-bit registers and the bit instructions (trailing
// zeros, lowest set bit, population count) that come with them.
inline bool hasWideBytes()
{
    static const bool has = !portableOnly() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
        __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    return has;
}

// KV_BYTES_256=1 in the environment keeps the loops to 256-bit registers,
// so that the tests run the wide paths too on a machine that can compress.
inline bool wideOnly()
{
    static const bool wide = environmentSays("KV_BYTES_256");
    return wide;
}

// Besides the wide bytes, the processor has 512-bit registers with mask
// registers and byte compress and permute (AVX-512 BW, VL, VBMI and
// VBMI2): a loop can then drop and interleave the bytes of 64 places at a
// time, as the encoders' packets and commands do. Every such processor
// also counts the leading zeros and the set bits of 64-bit lanes (CD and
// VPOPCNTDQ) and maps each byte by a bit matrix (GFNI), which the loops
// take too. The look at the processor is a function apart, so that what
// callers take into themselves is the load of the answer kept.
__attribute__((noinline)) inline bool processorCompressesBytes()
{
    return hasWideBytes() && !wideOnly() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
        __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("avx512cd") &&
        __builtin_cpu_supports("avx512vpopcntdq") && __builtin_cpu_supports("gfni");
}

inline bool hasCompressBytes()
{
    static const bool has = processorCompressesBytes();
    return has;
}

__attribute__((target("avx2"))) inline uint32_t equal32(const uint8_t* a, const uint8_t* b)
{
    return static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)))));
}

// Whole words of equal neighbours from byte `from` (a multiple of 64, at
// least 64: byte 0 has no neighbour).
__attribute__((target("avx2"))) inline size_t equalNeighbourWords256(
    const uint8_t* bytes, size_t from, size_t count, uint64_t* bits)
{
    size_t j = from;
    for (; j + 64 <= count; j += 64)
        bits[j / 64] = static_cast<uint64_t>(equal32(bytes + j, bytes + j - 1)) |
            static_cast<uint64_t>(equal32(bytes + j + 32, bytes + j + 31)) << 32;
    return j;
}

// The word of equal neighbours of the last `left` bytes (1 to 63) of
// `count` (at least 128), from the row's last 64 places.
__attribute__((target("avx2"))) inline uint64_t lastEqualNeighbourWord256(
    const uint8_t* bytes, size_t left, size_t count)
{
    const size_t at = count - 64;
    const uint64_t last64 = static_cast<uint64_t>(equal32(bytes + at, bytes + at - 1)) |
        static_cast<uint64_t>(equal32(bytes + at + 32, bytes + at + 31)) << 32;
    return last64 >> (64 - left);
}

__attribute__((target("avx2"))) inline size_t differingWords256(
    const uint8_t* a, const uint8_t* b, size_t count, uint64_t* bits)
{
    size_t j = 0;
    for (; j + 64 <= count; j += 64)
        bits[j / 64] = ~(static_cast<uint64_t>(equal32(a + j, b + j)) |
            static_cast<uint64_t>(equal32(a + j + 32, b + j + 32)) << 32);
    return j;
}

// As differingWords256, storing each 32 bytes of `a` over `b` once compared.
__attribute__((target("avx2"))) inline uint32_t equalCopying32(const uint8_t* a, uint8_t* b)
{
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(b), x);
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, y)));
}

__attribute__((target("avx2"))) inline size_t differingCopyingWords256(
    const uint8_t* a, uint8_t* b, size_t count, uint64_t* bits)
{
    size_t j = 0;
    for (; j + 64 <= count; j += 64)
        bits[j / 64] = ~(static_cast<uint64_t>(equalCopying32(a + j, b + j)) |
            static_cast<uint64_t>(equalCopying32(a + j + 32, b + j + 32)) << 32);
    return j;
}

// The word of differing bytes of the last `left` (1 to 63) of `count` (at
// least 64), from the row's last 64 places, copying them as
// differingCopyingWords256 does: the places before them are copied already,
// compare equal, and are shifted out.
__attribute__((target("avx2"))) inline uint64_t lastDifferingCopyingWord256(
    const uint8_t* a, uint8_t* b, size_t left, size_t count)
{
    const size_t at = count - 64;
    const uint64_t last64 = ~(static_cast<uint64_t>(equalCopying32(a + at, b + at)) |
        static_cast<uint64_t>(equalCopying32(a + at + 32, b + at + 32)) << 32);
    return last64 >> (64 - left);
}

// differingCopyingWords256 and lastDifferingCopyingWord256 in one loop of
// 64 bytes a compare, the bytes of the last partial word loaded and stored
// under a mask (those after `count` compare equal as zeros).
KV_COMPRESS_BYTES_FUNCTION inline void differingCopyingBits512(
    const uint8_t* a, uint8_t* b, size_t count, uint64_t* bits)
{
    size_t j = 0;
    for (; j + 64 <= count; j += 64) {
        const __m512i x = _mm512_loadu_si512(a + j);
        const __m512i y = _mm512_loadu_si512(b + j);
        _mm512_storeu_si512(b + j, x);
        bits[j / 64] = _mm512_cmpneq_epi8_mask(x, y);
    }
    if (j < count) {
        const __mmask64 left = _bzhi_u64(~uint64_t {0}, static_cast<unsigned>(count - j));
        const __m512i x = _mm512_maskz_loadu_epi8(left, a + j);
        const __m512i y = _mm512_maskz_loadu_epi8(left, b + j);
        _mm512_mask_storeu_epi8(b + j, left, x);
        bits[j / 64] = _mm512_cmpneq_epi8_mask(x, y);
    }
}
#endif

}  // namespace byte_runs

// Bit j set when bytes[j] equals bytes[j - 1], for j from 1 below `count`;
// bit 0 and the bits from `count` up to the end of the last word are 0.
// Writes byteBitWords(count) words.
inline void equalNeighbourBits(const uint8_t* bytes, size_t count, uint64_t* bits)
{
    if (count == 0) return;
#if defined(__SSE2__)
    const auto sixteen = [bytes](size_t at) {
        const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        // The first byte has no neighbour: its lane meets a shifted-in zero
        // and its bit is cleared after.
        const __m128i before =
            at == 0 ? _mm_slli_si128(now, 1) : _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at - 1));
        const auto mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(now, before)));
        return at == 0 ? mask & 0xFFFEu : mask;
    };
#else
    const auto sixteen = [](size_t) { return 0u; };
#endif
    const auto one = [bytes](size_t at) { return at != 0 && bytes[at] == bytes[at - 1]; };
    size_t from = 0;
#if defined(KV_BYTE_RUNS_AVX2) && defined(__SSE2__)
    if (count >= 128 && byte_runs::hasAvx2()) {
        byte_runs::fillBits(0, 64, bits, sixteen, one);
        from = byte_runs::equalNeighbourWords256(bytes, 64, count, bits);
        if (from < count) {
            bits[from / 64] = byte_runs::lastEqualNeighbourWord256(bytes, count - from, count);
            return;
        }
    }
#endif
    byte_runs::fillBits(from, count, bits, sixteen, one);
}

namespace byte_runs {

// Marks the bytes of `a` that differ from `b`; where `b` may be written
// (Seed not const), copies `a` over it on the way.
template <class Seed>
inline void markDifferingBytes(const uint8_t* a, Seed* b, size_t count, uint64_t* bits)
{
    if (count == 0) return;
#if defined(__SSE2__)
    const auto sixteen = [a, b](size_t at) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
        if constexpr (!std::is_const_v<Seed>) _mm_storeu_si128(reinterpret_cast<__m128i*>(b + at), x);
        return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFFu;
    };
#else
    const auto sixteen = [](size_t) { return 0u; };
#endif
    size_t from = 0;
#if defined(KV_BYTE_RUNS_AVX2) && defined(__SSE2__)
    if constexpr (!std::is_const_v<Seed>) {
        if (hasCompressBytes()) {
            differingCopyingBits512(a, b, count, bits);
            return;
        }
    }
    if (count >= 64 && hasAvx2()) {
        if constexpr (std::is_const_v<Seed>) {
            from = differingWords256(a, b, count, bits);
        } else {
            // The last partial word from the row's last 64 bytes: a row of
            // text is a few hundred bytes, and its last bytes one at a time
            // cost a twentieth of its encoding.
            from = differingCopyingWords256(a, b, count, bits);
            if (from < count) bits[from / 64] = lastDifferingCopyingWord256(a, b, count - from, count);
            return;
        }
    }
#endif
    fillBits(from, count, bits, sixteen, [a, b](size_t at) {
        const bool differs = a[at] != b[at];
        if constexpr (!std::is_const_v<Seed>) b[at] = a[at];
        return differs;
    });
}

}  // namespace byte_runs

// Bit j set when a[j] differs from b[j], for j below `count`; the bits from
// `count` up to the end of the last word are 0. Writes byteBitWords(count)
// words.
inline void differingByteBits(const uint8_t* a, const uint8_t* b, size_t count, uint64_t* bits)
{
    byte_runs::markDifferingBytes(a, b, count, bits);
}

// As differingByteBits, and copies `a` over `b` on the way: an encoder that
// marks a row's changes from its seed row makes the row the seed without a
// second pass over both.
inline void differingByteBitsCopying(const uint8_t* a, uint8_t* b, size_t count, uint64_t* bits)
{
    byte_runs::markDifferingBytes(a, b, count, bits);
}

// The bits of a bitmap from bit `from` on, as the low bits of a word; the
// word after the one `from` falls in is read, so a bitmap read this way keeps
// a word of zeros after its last.
inline uint64_t bitsFrom(const uint64_t* bits, size_t from)
{
    const size_t word = from / 64;
    const unsigned shift = from % 64;
    return shift == 0 ? bits[word] : (bits[word] >> shift) | (bits[word + 1] << (64 - shift));
}

// Cuts the runs of set bits of a bitmap, fed a word at a time from the
// first, into pieces of 8 bits from each run's first bit, the last piece of
// 1 to 8: each word answers the first bits of the pieces that start in it,
// and the bits just after the pieces that end in it (a piece whose last bit
// is a word's bit 63 ends in the next word's bit 0). Starts and ends come in
// turn, the n-th end closing the n-th piece; after the bitmap's last word
// comes a word of zeros to close its last run.
class RunPieces {
public:
    void next(uint64_t word)
    {
        const uint64_t afterSet = (word << 1) | (m_word >> 63);  // bit j: bit j - 1 set
        const uint64_t two = word & afterSet;
        const uint64_t four = two & ((two << 2) | (m_two >> 62));
        // Bit j: bits j - 7 to j all set.
        const uint64_t eight = four & ((four << 4) | (m_four >> 60));
        const uint64_t runStarts = word & ~afterSet;
        // A piece starts at each run's first bit and 8 bits after the start
        // of a piece whose 8 bits and the next are all set: a run's pieces
        // are found 8, 16 and 32 bits on from the ones found so far.
        uint64_t starts = runStarts | ((m_starts >> 56) & eight);
        starts |= (starts << 8) & eight;
        const uint64_t sixteen = eight & (eight << 8);
        starts |= (starts << 16) & sixteen;
        starts |= (starts << 32) & (sixteen & (sixteen << 16));
        // A piece ends before the next piece of its run, or before the
        // first clear bit after the run.
        m_ends = (~word & afterSet) | (starts & ~runStarts);
        m_word = word;
        m_two = two;
        m_four = four;
        m_starts = starts;
    }
    // Whether the last word fed ends in a run: the next word's first end
    // then closes a piece that started in this one.
    bool runAcross() const { return (m_word >> 63) != 0; }
    // Feeds a zero word after one that does not end in a run, without the
    // work.
    void skip() { m_word = m_two = m_four = m_starts = m_ends = 0; }

    uint64_t starts() const { return m_starts; }
    uint64_t ends() const { return m_ends; }

private:
    // Of the word fed last: its bits, the bits set with their left
    // neighbour (two in a row), the same for four in a row, and the piece
    // starts and ends.
    uint64_t m_word = 0;
    uint64_t m_two = 0;
    uint64_t m_four = 0;
    uint64_t m_starts = 0;
    uint64_t m_ends = 0;
};

namespace byte_runs {

template <class Piece>
__attribute__((always_inline)) inline Piece forEachRunPieceWith(const uint64_t* bits, size_t count, Piece piece)
{
    RunPieces pieces;
    uint32_t start = 0;  // the first bit of the next piece
    const uint64_t lastBit = uint64_t {1} << 63;
    // The word holding bit `count` closes a run that ends the bitmap.
    for (size_t w = 0; w <= count / 64; ++w) {
        const uint64_t word = bits[w];
        const bool across = pieces.runAcross();
        if (word == 0 && !across) {
            pieces.skip();
            continue;
        }
        pieces.next(word);
        const auto base = static_cast<uint32_t>(w * 64);
        uint64_t starts = pieces.starts();
        uint64_t ends = pieces.ends();
        if (!across) {
            start = base + static_cast<uint32_t>(__builtin_ctzll(starts | lastBit));
            starts &= starts - 1;
        }
        while (ends != 0) {
            const uint32_t end = base + static_cast<uint32_t>(__builtin_ctzll(ends));
            ends &= ends - 1;
            piece(start, end);
            // The next piece's start, or the start of the piece across the
            // word's end once the word has no more (bit 63 stands in for
            // none, and is not used).
            start = base + static_cast<uint32_t>(__builtin_ctzll(starts | lastBit));
            starts &= starts - 1;
        }
    }
    return piece;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The build targets every 64-bit x86 processor; where one has the
// bit-manipulation instructions, a set bit's position and the clearing of
// the lowest set bit take one instruction each instead of two, twice for
// every piece.
template <class Piece>
__attribute__((target("bmi"))) Piece forEachRunPieceBmi(const uint64_t* bits, size_t count, Piece piece)
{
    return forEachRunPieceWith(bits, count, piece);
}

inline bool hasBmi()
{
    static const bool has = !portableOnly() && __builtin_cpu_supports("bmi");
    return has;
}
#endif

}  // namespace byte_runs

// Calls `piece(first, end)` for each piece of the runs of set bits of a
// bitmap of `count` bits cut as RunPieces cuts them, in order: `end` is the
// bit after the piece's last. Answers the piece after the calls: a piece
// that keeps its state in itself, not behind references, keeps it in
// registers while it writes bytes. The bits from `count` on are 0 and the
// bitmap keeps a word of zeros after its last, as for bitsFrom.
template <class Piece>
inline Piece forEachRunPiece(const uint64_t* bits, size_t count, Piece piece)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (byte_runs::hasBmi()) return byte_runs::forEachRunPieceBmi(bits, count, piece);
#endif
    return byte_runs::forEachRunPieceWith(bits, count, piece);
}

namespace byte_runs {

// The set bits of a word, counted in its bytes and summed by a multiply.
inline uint64_t setBits(uint64_t word)
{
    word -= (word >> 1) & 0x5555555555555555ull;
    word = (word & 0x3333333333333333ull) + ((word >> 2) & 0x3333333333333333ull);
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return (word * 0x0101010101010101ull) >> 56;
}

template <class Count>
size_t setBitCountWith(const uint64_t* bits, size_t count, Count setBitsOf)
{
    uint64_t set = 0;
    const size_t whole = count / 64;
    for (size_t w = 0; w < whole; ++w)
        set += setBitsOf(bits[w]);
    if (count % 64 != 0) set += setBitsOf(bits[whole] & ((uint64_t {1} << (count % 64)) - 1));
    return static_cast<size_t>(set);
}

#if defined(__x86_64__) && !defined(__POPCNT__) && defined(__GNUC__)
// The build targets every 64-bit x86 processor, some without the
// population-count instruction, where the compiler's builtin is a library
// call: the instruction is used where the processor has it.
__attribute__((target("popcnt"))) inline size_t setBitCountByInstruction(const uint64_t* bits, size_t count)
{
    return setBitCountWith(
        bits, count, [](uint64_t word) { return static_cast<uint64_t>(__builtin_popcountll(word)); });
}

inline bool hasPopulationCount()
{
    static const bool has = !portableOnly() && __builtin_cpu_supports("popcnt");
    return has;
}
#endif

}  // namespace byte_runs

namespace byte_runs {

template <class Equal>
size_t countEqualWith(const uint8_t* a, const uint8_t* b, size_t count, size_t width, Equal equalLanes)
{
    // Each lane counts its equal bytes in a byte, emptied into the total
    // before it could pass 255.
    size_t equal = 0;
    size_t k = 0;
    while (k + width <= count) {
        const size_t rounds = std::min((count - k) / width, size_t {255});
        equal += equalLanes(a + k, b + k, rounds);
        k += rounds * width;
    }
    for (; k < count; ++k)
        equal += a[k] == b[k] ? 1 : 0;
    return equal;
}

#if defined(__SSE2__)
// Equal bytes of `rounds` of sixteen.
inline size_t equalLanes128(const uint8_t* a, const uint8_t* b, size_t rounds)
{
    __m128i lanes = _mm_setzero_si128();
    for (size_t r = 0; r < rounds; ++r, a += 16, b += 16)
        lanes = _mm_sub_epi8(lanes,
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(b))));
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    return static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
}
#endif

#if defined(KV_BYTE_RUNS_AVX2)
__attribute__((target("avx2"))) inline size_t equalLanes256(const uint8_t* a, const uint8_t* b, size_t rounds)
{
    __m256i lanes = _mm256_setzero_si256();
    for (size_t r = 0; r < rounds; ++r, a += 32, b += 32)
        lanes = _mm256_sub_epi8(lanes,
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b))));
    const __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
    return static_cast<size_t>(_mm256_extract_epi16(sums, 0)) + static_cast<size_t>(_mm256_extract_epi16(sums, 4)) +
        static_cast<size_t>(_mm256_extract_epi16(sums, 8)) + static_cast<size_t>(_mm256_extract_epi16(sums, 12));
}

// equalByteCount for at least 32 places: the places after the last whole
// round of 32 are counted among the last 32, those already counted left
// out, rather than one at a time.
__attribute__((target("avx2,popcnt"))) inline size_t equalByteCount256(const uint8_t* a, const uint8_t* b, size_t count)
{
    size_t equal = 0;
    size_t k = 0;
    while (k + 32 <= count) {
        const size_t rounds = std::min((count - k) / 32, size_t {255});
        equal += equalLanes256(a + k, b + k, rounds);
        k += rounds * 32;
    }
    if (k < count)
        equal += static_cast<size_t>(__builtin_popcount(equal32(a + count - 32, b + count - 32) >> (32 - (count - k))));
    return equal;
}

// Places of `row` equal to `seed` and places from 1 on equal to the place
// before, counted in one pass over at least 33 bytes: rounds of 32 from
// place 1, then place 0 against the seed and the places after the last
// round among the last 32.
__attribute__((target("avx2,popcnt"))) inline void equalByteCounts256(
    const uint8_t* row, const uint8_t* seed, size_t count, size_t& seedEqual, size_t& neighbourEqual)
{
    size_t k = 1;
    size_t toSeed = row[0] == seed[0] ? 1 : 0;
    size_t toNeighbour = 0;
    while (k + 32 <= count) {
        const size_t rounds = std::min((count - k) / 32, size_t {255});
        __m256i seedLanes = _mm256_setzero_si256();
        __m256i neighbourLanes = _mm256_setzero_si256();
        for (size_t r = 0; r < rounds; ++r, k += 32) {
            const __m256i now = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + k));
            seedLanes = _mm256_sub_epi8(
                seedLanes, _mm256_cmpeq_epi8(now, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(seed + k))));
            neighbourLanes = _mm256_sub_epi8(neighbourLanes,
                _mm256_cmpeq_epi8(now, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + k - 1))));
        }
        const __m256i seedSums = _mm256_sad_epu8(seedLanes, _mm256_setzero_si256());
        const __m256i neighbourSums = _mm256_sad_epu8(neighbourLanes, _mm256_setzero_si256());
        toSeed += static_cast<size_t>(_mm256_extract_epi16(seedSums, 0)) +
            static_cast<size_t>(_mm256_extract_epi16(seedSums, 4)) +
            static_cast<size_t>(_mm256_extract_epi16(seedSums, 8)) +
            static_cast<size_t>(_mm256_extract_epi16(seedSums, 12));
        toNeighbour += static_cast<size_t>(_mm256_extract_epi16(neighbourSums, 0)) +
            static_cast<size_t>(_mm256_extract_epi16(neighbourSums, 4)) +
            static_cast<size_t>(_mm256_extract_epi16(neighbourSums, 8)) +
            static_cast<size_t>(_mm256_extract_epi16(neighbourSums, 12));
    }
    if (k < count) {
        const unsigned left = static_cast<unsigned>(count - k);
        toSeed += static_cast<size_t>(__builtin_popcount(equal32(row + count - 32, seed + count - 32) >> (32 - left)));
        toNeighbour +=
            static_cast<size_t>(__builtin_popcount(equal32(row + count - 32, row + count - 33) >> (32 - left)));
    }
    seedEqual = toSeed;
    neighbourEqual = toNeighbour;
}

// The 64 bytes at `bytes`, loaded as two halves of 32. A row the stage
// before has just written is still in its stores: one of 32 bytes or more
// on the same boundary hands each half straight on to its load, where one
// load of the whole 64 waits for the stores to reach the cache.
KV_COMPRESS_BYTES_FUNCTION inline __m512i loadJustWritten512(const uint8_t* bytes)
{
    const auto* const half = reinterpret_cast<const __m256i*>(bytes);
    // The insert under a full mask, from a vector made whole: GCC's plain
    // insert passes an undefined vector through the lanes no mask selects.
    const __m512i low = _mm512_castsi256_si512(_mm256_loadu_si256(half));
    return _mm512_mask_inserti64x4(low, 0xFF, low, _mm256_loadu_si256(half + 1), 1);
}

// Whether any of the `count` bytes (1 or more) at `a` and `b` differ, where
// hasCompressBytes() holds, `a` loaded as differingBits512 loads it. The
// first 64 bytes are compared alone: rows that differ most often do there
// (a line of text's margin ends inside them). The rest go without a branch
// or a store a word, their differences gathered and tested once, so that a
// row equal to its seed, blank paper after blank paper, costs little more
// than its loads.
template <bool kJustWritten>
KV_COMPRESS_BYTES_FUNCTION inline bool anyDiffering512(const uint8_t* a, const uint8_t* b, size_t count)
{
    const size_t wholeWords = count / 64;
    size_t w = 0;
    if (wholeWords > 0) {
        const __m512i x = kJustWritten ? loadJustWritten512(a) : _mm512_loadu_si512(a);
        if (_mm512_cmpneq_epi8_mask(x, _mm512_loadu_si512(b)) != 0) return true;
        w = 1;
    }
    // A | (B ^ C) of the ternary logic's operands A, B and C.
    constexpr int kOrDifference = 0xF0 | (0xCC ^ 0xAA);
    __m512i differing = _mm512_setzero_si512();
    for (; w < wholeWords; ++w) {
        const __m512i x = kJustWritten ? loadJustWritten512(a + w * 64) : _mm512_loadu_si512(a + w * 64);
        differing = _mm512_ternarylogic_epi64(differing, x, _mm512_loadu_si512(b + w * 64), kOrDifference);
    }
    if (const size_t at = wholeWords * 64; at < count) {
        const __mmask64 left = _bzhi_u64(~uint64_t {0}, static_cast<unsigned>(count - at));
        differing = _mm512_ternarylogic_epi64(
            differing, _mm512_maskz_loadu_epi8(left, a + at), _mm512_maskz_loadu_epi8(left, b + at), kOrDifference);
    }
    return _mm512_test_epi64_mask(differing, differing) != 0;
}

// differingCopyingBits512 for a seed that stays as it is, 64 bytes a
// compare, where hasCompressBytes() holds; answers whether any of the
// `count` bytes (1 or more) differs. `a` just written by the stage before
// is loaded as it was stored (loadJustWritten512); `a` that has lain in
// memory a while, as a bitmap's row lent, in one load.
template <bool kJustWritten>
KV_COMPRESS_BYTES_FUNCTION inline bool differingBits512(
    const uint8_t* a, const uint8_t* b, size_t count, uint64_t* bits)
{
    const size_t wholeWords = count / 64;
    uint64_t any = 0;
#pragma GCC unroll 4
    for (size_t w = 0; w < wholeWords; ++w) {
        const __m512i x = kJustWritten ? loadJustWritten512(a + w * 64) : _mm512_loadu_si512(a + w * 64);
        const uint64_t changed = _cvtmask64_u64(_mm512_cmpneq_epi8_mask(x, _mm512_loadu_si512(b + w * 64)));
        bits[w] = changed;
        any |= changed;
    }
    if (const size_t at = wholeWords * 64; at < count) {
        const __mmask64 left = _bzhi_u64(~uint64_t {0}, static_cast<unsigned>(count - at));
        const uint64_t changed = _cvtmask64_u64(
            _mm512_cmpneq_epi8_mask(_mm512_maskz_loadu_epi8(left, a + at), _mm512_maskz_loadu_epi8(left, b + at)));
        bits[wholeWords] = changed;
        any |= changed;
    }
    return any != 0;
}

// Whether all `count` bytes (1 or more) equal the first, where
// hasCompressBytes() holds. The look starts at place 0 and loads each word
// as loadJustWritten512 does, so that a row just written hands its bytes
// straight on. The first 64 bytes are compared alone: a row that is not of
// one byte most often differs there (a line of text's margin ends inside
// them). The rest go without a branch a word, their differences gathered
// and tested once.
KV_COMPRESS_BYTES_FUNCTION inline bool allLikeFirst512(const uint8_t* bytes, size_t count)
{
    const __m512i value = _mm512_set1_epi8(static_cast<char>(bytes[0]));
    if (count <= 64) {
        const __mmask64 in = _bzhi_u64(~uint64_t {0}, static_cast<unsigned>(count));
        return _mm512_mask_cmpneq_epi8_mask(in, _mm512_maskz_loadu_epi8(in, bytes), value) == 0;
    }
    if (_mm512_cmpneq_epi8_mask(loadJustWritten512(bytes), value) != 0) return false;
    // A | (B ^ C) of the ternary logic's operands A, B and C.
    constexpr int kOrDifference = 0xF0 | (0xCC ^ 0xAA);
    __m512i differing = _mm512_setzero_si512();
    size_t k = 64;
    for (; k + 64 <= count; k += 64)
        differing = _mm512_ternarylogic_epi64(differing, loadJustWritten512(bytes + k), value, kOrDifference);
    if (k < count) {
        const __mmask64 in = _bzhi_u64(~uint64_t {0}, static_cast<unsigned>(count - k));
        if (_mm512_mask_cmpneq_epi8_mask(in, _mm512_maskz_loadu_epi8(in, bytes + k), value) != 0) return false;
    }
    return _mm512_test_epi64_mask(differing, differing) == 0;
}

// The 64-bit word at `word` as a mask, loaded straight into a mask
// register: one instruction where GCC loads a mask read from memory into a
// general register and moves it across. Either way the mask register is
// written through the port that the byte compresses, expands and permutes
// share, as measured on the processors the loops are tuned on. A word
// broadcast from a general register takes that port too, where one
// broadcast from memory, as broadcastWord512 does, takes none.
KV_COMPRESS_BYTES_FUNCTION inline __mmask64 loadMask64(const uint64_t* word)
{
    __mmask64 mask;
    asm("kmovq %1, %0" : "=k"(mask) : "m"(*word));
    return mask;
}

// The 64-bit word at `word` in each of the eight lanes.
KV_COMPRESS_BYTES_FUNCTION inline __m512i broadcastWord512(const uint64_t* word)
{
    __m512i lanes;
    asm("vpbroadcastq %1, %0" : "=v"(lanes) : "m"(*word));
    return lanes;
}

// The left neighbours of the 64 bytes `now`: the byte before each, the
// first's being the last of `before`, the 64 bytes before `now`.
KV_COMPRESS_BYTES_FUNCTION inline __m512i leftNeighbours512(__m512i before, __m512i now)
{
    // Place i is place 63 + i of the two side by side.
    const __m512i toLeft = _mm512_add_epi8(_mm512_set1_epi8(63),
        _mm512_set_epi64(0x3F3E3D3C3B3A3938, 0x3736353433323130, 0x2F2E2D2C2B2A2928, 0x2726252423222120,
            0x1F1E1D1C1B1A1918, 0x1716151413121110, 0x0F0E0D0C0B0A0908, 0x0706050403020100));
    return _mm512_permutex2var_epi8(before, toLeft, now);
}

// equalByteCounts256 64 places a compare, each compare's mask counted by
// the population count, for any count from 1 (the seed's count 0 without
// `withSeed`); the places after the last whole 64 are loaded under a mask.
// The row is loaded once, a word at a time from its start (the row was
// most likely just written), and each word's left neighbours are taken
// from it and the word before. With `Copy`, stores the row's bytes at
// `copy` on the way.
template <bool Copy>
KV_COMPRESS_BYTES_FUNCTION inline void equalByteCounts512(const uint8_t* row, const uint8_t* seed, size_t count,
    bool withSeed, uint8_t* copy, size_t& seedEqual, size_t& neighbourEqual)
{
    size_t k = 0;
    uint64_t toSeed = 0;
    uint64_t toNeighbour = 0;
    __m512i before = _mm512_setzero_si512();
    // The row's first place has no neighbour.
    __mmask64 neighboured = ~__mmask64 {1};
    for (; k + 64 <= count; k += 64) {
        const __m512i now = loadJustWritten512(row + k);
        if constexpr (Copy) _mm512_storeu_si512(copy + k, now);
        toSeed += _mm_popcnt_u64(_mm512_cmpeq_epi8_mask(now, _mm512_loadu_si512(seed + k)));
        toNeighbour += _mm_popcnt_u64(_mm512_mask_cmpeq_epi8_mask(neighboured, now, leftNeighbours512(before, now)));
        neighboured = ~__mmask64 {0};
        before = now;
    }
    if (k < count) {
        const __mmask64 in = _bzhi_u64(~uint64_t {0}, static_cast<unsigned>(count - k));
        const __m512i now = _mm512_maskz_loadu_epi8(in, row + k);
        if constexpr (Copy) _mm512_mask_storeu_epi8(copy + k, in, now);
        toSeed += _mm_popcnt_u64(_mm512_mask_cmpeq_epi8_mask(in, now, _mm512_maskz_loadu_epi8(in, seed + k)));
        toNeighbour +=
            _mm_popcnt_u64(_mm512_mask_cmpeq_epi8_mask(in & neighboured, now, leftNeighbours512(before, now)));
    }
    seedEqual = withSeed ? static_cast<size_t>(toSeed) : 0;
    neighbourEqual = static_cast<size_t>(toNeighbour);
}
#endif

}  // namespace byte_runs

// How many of the `count` places hold the same byte in `a` and in `b`: for
// a caller that weighs encodings by their matches before making the bitmap
// of the one it takes.
inline size_t equalByteCount(const uint8_t* a, const uint8_t* b, size_t count)
{
#if defined(KV_BYTE_RUNS_AVX2)
    if (count >= 32 && byte_runs::hasWideBytes()) return byte_runs::equalByteCount256(a, b, count);
    if (byte_runs::hasAvx2()) return byte_runs::countEqualWith(a, b, count, 32, byte_runs::equalLanes256);
#endif
#if defined(__SSE2__)
    return byte_runs::countEqualWith(a, b, count, 16, byte_runs::equalLanes128);
#else
    return byte_runs::countEqualWith(a, b, count, 1, [](const uint8_t* x, const uint8_t* y, size_t rounds) {
        size_t equal = 0;
        for (size_t r = 0; r < rounds; ++r)
            equal += x[r] == y[r] ? 1 : 0;
        return equal;
    });
#endif
}

// How many of the `count` places hold the same byte in `row` and in `seed`
// (when `withSeed`; 0 otherwise) and how many of the places from 1 on hold
// the byte of the place before: equalByteCount of both, with one pass over
// the row where the processor has 256-bit registers.
inline void equalByteCounts(
    const uint8_t* row, const uint8_t* seed, size_t count, bool withSeed, size_t& seedEqual, size_t& neighbourEqual)
{
#if defined(KV_BYTE_RUNS_AVX2)
    if (count > 0 && byte_runs::hasCompressBytes()) {
        byte_runs::equalByteCounts512<false>(row, seed, count, withSeed, nullptr, seedEqual, neighbourEqual);
        return;
    }
    if (withSeed && count > 32 && byte_runs::hasWideBytes()) {
        byte_runs::equalByteCounts256(row, seed, count, seedEqual, neighbourEqual);
        return;
    }
#endif
    seedEqual = withSeed ? equalByteCount(row, seed, count) : 0;
    neighbourEqual = count == 0 ? 0 : equalByteCount(row + 1, row, count - 1);
}

// How many of the bitmap's first `count` bits are set.
inline size_t setBitCount(const uint64_t* bits, size_t count)
{
#if defined(__POPCNT__)
    return byte_runs::setBitCountWith(
        bits, count, [](uint64_t word) { return static_cast<uint64_t>(__builtin_popcountll(word)); });
#else
#if defined(__x86_64__) && defined(__GNUC__)
    if (byte_runs::hasPopulationCount()) return byte_runs::setBitCountByInstruction(bits, count);
#endif
    return byte_runs::setBitCountWith(bits, count, byte_runs::setBits);
#endif
}

#if defined(KV_BYTE_RUNS_AVX2)
namespace byte_runs {

// Bit k set when bytes[at + k] equals `value`, for k below 32.
__attribute__((target("avx2"))) inline uint32_t sameBits32(const uint8_t* bytes, size_t at, uint8_t value)
{
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at)), _mm256_set1_epi8(static_cast<char>(value)))));
}

// Bit k set when place at + k ends three equal bytes, for k below 32.
__attribute__((target("avx2"))) inline uint32_t tripleBits32(const uint8_t* bytes, size_t at)
{
    const __m256i now = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at - 1));
    const __m256i twoBefore = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at - 2));
    return static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(now, before), _mm256_cmpeq_epi8(before, twoBefore))));
}

// runEnd 32 bytes a compare, for at least 32 bytes from `from`.
__attribute__((target("avx2"))) inline size_t runEnd256(const uint8_t* bytes, size_t from, size_t limit, uint8_t value)
{
    size_t j = from;
    for (; j + 32 <= limit; j += 32)
        if (const uint32_t equal = sameBits32(bytes, j, value); equal != 0xFFFFFFFFu)
            return j + static_cast<size_t>(__builtin_ctz(~equal));
    if (j == limit) return limit;
    // The last 32 bytes, over some already found equal.
    const uint32_t equal = sameBits32(bytes, limit - 32, value);
    return equal == 0xFFFFFFFFu ? limit : limit - 32 + static_cast<size_t>(__builtin_ctz(~equal));
}

// tripleEnd 32 places a compare, for at least 32 places from `from` below
// `count`.
__attribute__((target("avx2"))) inline size_t tripleEnd256(const uint8_t* bytes, size_t from, size_t last, size_t count)
{
    size_t j = from;
    uint32_t triples = 0;
    for (; j <= last && j + 32 <= count; j += 32)
        if (triples = tripleBits32(bytes, j); triples != 0) break;
    if (triples == 0) {
        if (j > last || j == count) return last + 1;
        // The row's last 32 places, over some already looked at.
        j = count - 32;
        triples = tripleBits32(bytes, j);
        if (triples == 0) return last + 1;
    }
    const size_t found = j + static_cast<size_t>(__builtin_ctz(triples));
    return found <= last ? found : last + 1;
}

}  // namespace byte_runs
#endif

// The first j from `from` below `limit` where bytes[j] differs from
// `value`; `limit` when none does.
inline size_t runEnd(const uint8_t* bytes, size_t from, size_t limit, uint8_t value)
{
#if defined(KV_BYTE_RUNS_AVX2)
    if (limit >= from + 32 && byte_runs::hasAvx2()) return byte_runs::runEnd256(bytes, from, limit, value);
#endif
    size_t j = from;
#if defined(__SSE2__)
    const __m128i pattern = _mm_set1_epi8(static_cast<char>(value));
    for (; j + 16 <= limit; j += 16) {
        const auto same = static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + j)), pattern)));
        if (same != 0xFFFFu) return j + static_cast<size_t>(__builtin_ctz(~same));
    }
    if (j < limit && limit - from >= 16) {
        // The last sixteen bytes, over some already found equal.
        const size_t at = limit - 16;
        const auto same = static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)), pattern)));
        return same == 0xFFFFu ? limit : at + static_cast<size_t>(__builtin_ctz(~same));
    }
#endif
    while (j < limit && bytes[j] == value)
        ++j;
    return j;
}

// The first j from `from` (at least 2) up to `last` (inclusive) and below
// `count` that ends three equal bytes, bytes[j - 2] == bytes[j - 1] ==
// bytes[j]; `last` + 1 when none does. Reads no byte from `count` on.
inline size_t tripleEnd(const uint8_t* bytes, size_t from, size_t last, size_t count)
{
#if defined(KV_BYTE_RUNS_AVX2)
    if (count >= from + 32 && byte_runs::hasAvx2()) return byte_runs::tripleEnd256(bytes, from, last, count);
#endif
    size_t j = from;
#if defined(__SSE2__)
    const auto triplesAt = [bytes](size_t at) {
        const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at - 1));
        const __m128i twoBefore = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at - 2));
        return static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(now, before), _mm_cmpeq_epi8(before, twoBefore))));
    };
    for (; j <= last && j + 16 <= count; j += 16) {
        if (const uint32_t triples = triplesAt(j); triples != 0) {
            const size_t found = j + static_cast<size_t>(__builtin_ctz(triples));
            return found <= last ? found : last + 1;
        }
    }
    if (j <= last && j < count && count - from >= 16) {
        // The row's last sixteen places, over some already looked at.
        const size_t at = count - 16;
        const uint32_t triples = triplesAt(at);
        if (triples == 0) return last + 1;
        const size_t found = at + static_cast<size_t>(__builtin_ctz(triples));
        return found <= last ? found : last + 1;
    }
#endif
    for (; j <= last && j < count; ++j)
        if (bytes[j] == bytes[j - 1] && bytes[j - 1] == bytes[j - 2]) return j;
    return last + 1;
}

namespace byte_runs {

// Moves of 32 bytes and the positions of a word's set bits, for loops that
// write packets with whole stores: a loop is written once, as a template
// on one of these, and built twice, for every processor with Moves128 and
// for those where hasWideBytes() holds with Moves256, inside a function
// marked KV_WIDE_BYTES_FUNCTION.
struct Moves128 {
    static void move32(uint8_t* to, const uint8_t* from)
    {
#if defined(__SSE2__)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(to + 16), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16)));
#else
        std::memcpy(to, from, 32);
#endif
    }
    // Writes base + the position of each set bit of `word`, lowest first, at
    // `positions`, which has room for seven more; answers the end of those
    // written.
    static uint32_t* bitPositions(uint64_t word, uint32_t base, uint32_t* positions)
    {
        for (; word != 0; word &= word - 1)
            *positions++ = base + static_cast<uint32_t>(__builtin_ctzll(word));
        return positions;
    }
    // Bit k set when at[k + 1] equals at[k], for k below 32 (33 bytes read).
    static uint32_t sameAsNext32(const uint8_t* at)
    {
#if defined(__SSE2__)
        const auto sixteen = [at](size_t k) {
            return static_cast<uint32_t>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k)),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k + 1)))));
        };
        return sixteen(0) | sixteen(16) << 16;
#else
        uint32_t bits = 0;
        for (unsigned k = 0; k < 32; ++k)
            bits |= static_cast<uint32_t>(at[k + 1] == at[k] ? 1 : 0) << k;
        return bits;
#endif
    }
};

#if defined(KV_BYTE_RUNS_AVX2)
struct Moves256 {
    __attribute__((target("avx2"))) static void move32(uint8_t* to, const uint8_t* from)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
    }
    __attribute__((target("avx2"))) static uint32_t sameAsNext32(const uint8_t* at) { return equal32(at, at + 1); }
    // Eight positions a step whatever the word holds, so that words of up
    // to eight set bits (most, in rows of short packets) go without a
    // branch that depends on their count.
    __attribute__((target("bmi,popcnt"))) static uint32_t* bitPositions(
        uint64_t word, uint32_t base, uint32_t* positions)
    {
        uint32_t* const end = positions + _mm_popcnt_u64(word);
        do {
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k) {
                positions[k] = base + static_cast<uint32_t>(_tzcnt_u64(word));
                word = _blsr_u64(word);
            }
            positions += 8;
        } while (positions < end);
        return end;
    }
};
#endif

}  // namespace byte_runs

#if defined(KV_BYTE_RUNS_AVX2)
namespace byte_runs {

// copyBytes 32 bytes a move, for at least 32 bytes.
__attribute__((target("avx2"))) inline void copyBytes256(uint8_t* to, const uint8_t* from, size_t count)
{
    size_t k = 0;
    for (; k + 32 <= count; k += 32)
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(to + k), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + k)));
    if (k != count)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + count - 32),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + count - 32)));
}

}  // namespace byte_runs
#endif

// Asks the cache for the 64-byte lines of the `count` bytes from `bytes`,
// which are read soon: a row encoder asks for the next row's lines while it
// writes a row that needs no reading of its own.
inline void askForLines(const uint8_t* bytes, size_t count)
{
    for (size_t k = 0; k < count; k += 64)
        __builtin_prefetch(bytes + k, 0, 3);
}

// Copies `count` bytes sixteen at a time, the last sixteen over some
// already copied. A row encoder copies each row between the same buffers:
// the C library copies a few kilobytes with the processor's string move,
// which some processors run several times slower when the two buffers lie
// at certain distances from each other, and then every row pays it.
inline void copyBytes(uint8_t* to, const uint8_t* from, size_t count)
{
#if defined(KV_BYTE_RUNS_AVX2)
    if (count >= 64 && byte_runs::hasAvx2()) {
        byte_runs::copyBytes256(to, from, count);
        return;
    }
#endif
    if (count < 16) {
        std::memcpy(to, from, count);
        return;
    }
    size_t k = 0;
#if defined(__SSE2__)
    for (; k + 16 <= count; k += 16)
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(to + k), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
    if (k != count)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + count - 16),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + count - 16)));
#else
    std::memcpy(to, from, count);
#endif
}

// As equalByteCounts, and copies the row's `count` bytes to `copy` on the
// way: a caller that may send the row as it is has it in place without a
// second pass over it.
inline void equalByteCountsCopying(const uint8_t* row, const uint8_t* seed, size_t count, bool withSeed, uint8_t* copy,
    size_t& seedEqual, size_t& neighbourEqual)
{
#if defined(KV_BYTE_RUNS_AVX2)
    if (count > 0 && byte_runs::hasCompressBytes()) {
        byte_runs::equalByteCounts512<true>(row, seed, count, withSeed, copy, seedEqual, neighbourEqual);
        return;
    }
#endif
    equalByteCounts(row, seed, count, withSeed, seedEqual, neighbourEqual);
    if (count > 0) copyBytes(copy, row, count);
}

}  // namespace kv::platform
