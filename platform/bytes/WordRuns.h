#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Loops over runs of 16-bit values that text output runs for every line:
// sixteen values a round where the processor has 128-bit registers, the
// last round overlapping the one before it (a value looked at twice changes
// nothing), so that a run of sixteen values or more needs no round of fewer;
// four a round otherwise. The results do not depend on the host's byte
// order.
namespace kv::platform {

namespace word_runs {
// Four 16-bit lanes ORed into one.
inline uint16_t foldLanes(uint64_t lanes)
{
    lanes |= lanes >> 32;
    lanes |= lanes >> 16;
    return static_cast<uint16_t>(lanes);
}
}  // namespace word_runs

// The `count` values ORed together.
inline uint16_t orOfWords(const uint16_t* words, size_t count)
{
    uint64_t bits = 0;
    const uint16_t* word = words;
#if defined(__SSE2__)
    if (count >= 16) {
        __m128i wide = _mm_setzero_si128();
        const auto round = [&](const uint16_t* from) {
            wide = _mm_or_si128(wide, _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
            wide = _mm_or_si128(wide, _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 8)));
        };
        for (const uint16_t* sixteens = words + (count & ~size_t {15}); word != sixteens; word += 16)
            round(word);
        if ((count & 15u) != 0) round(words + count - 16);
        wide = _mm_or_si128(wide, _mm_unpackhi_epi64(wide, wide));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&bits), wide);
        return word_runs::foldLanes(bits);
    }
#endif
    const uint16_t* const end = words + count;
    // Each value takes its own 16 bits of a 64-bit word whatever the byte
    // order, so the four lanes fold into one at the end.
    for (const uint16_t* fours = word + ((end - word) & ~3); word != fours; word += 4) {
        uint64_t four = 0;
        std::memcpy(&four, word, sizeof four);
        bits |= four;
    }
    for (; word != end; ++word)
        bits |= *word;
    return word_runs::foldLanes(bits);
}

// Whether `flags` holds a non-zero byte for each of the `count` codes, every
// code an index into `flags`: eight look-ups a round ANDed without a branch,
// the last round of eight codes or more overlapping the one before it (a
// code looked up twice changes nothing).
inline bool everyCodeFlagged(const uint8_t* flags, const uint16_t* codes, size_t count)
{
    const auto eight = [flags](const uint16_t* at) {
        return static_cast<uint8_t>(flags[at[0]] & flags[at[1]] & flags[at[2]] & flags[at[3]] & flags[at[4]] &
            flags[at[5]] & flags[at[6]] & flags[at[7]]);
    };
    uint8_t all = 1;
    const uint16_t* code = codes;
    if (count >= 8) {
        for (const uint16_t* eights = codes + (count & ~size_t {7}); code != eights; code += 8)
            all &= eight(code);
        if ((count & 7u) != 0) all &= eight(codes + count - 8);
        return all != 0;
    }
    for (const uint16_t* end = codes + count; code != end; ++code)
        all &= flags[*code];
    return all != 0;
}

// Stores the low byte of each of `count` values at `out` and answers the
// values ORed together, so that a caller sees at once whether every value
// fitted a byte.
inline uint16_t storeLowBytes(uint8_t* out, const int16_t* values, size_t count)
{
    uint64_t lanes = 0;
    const int16_t* from = values;
#if defined(__SSE2__)
    if (count >= 16) {
        // Packing saturates a value that does not fit a byte; such a value
        // shows in the answer, and the bytes stored for it do not count.
        __m128i wide = _mm_setzero_si128();
        const auto round = [&](const int16_t* in, uint8_t* to) {
            const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8));
            wide = _mm_or_si128(wide, _mm_or_si128(first, second));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(first, second));
        };
        for (const int16_t* sixteens = values + (count & ~size_t {15}); from != sixteens; from += 16, out += 16)
            round(from, out);
        const size_t rest = count & 15u;
        if (rest != 0) round(from + rest - 16, out + rest - 16);
        wide = _mm_or_si128(wide, _mm_unpackhi_epi64(wide, wide));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&lanes), wide);
        return word_runs::foldLanes(lanes);
    }
#endif
    const int16_t* const end = values + count;
    for (; end - from >= 4; from += 4, out += 4) {
        uint64_t four = 0;
        std::memcpy(&four, from, sizeof four);
        lanes |= four;
        for (size_t k = 0; k < 4; ++k)
            out[k] = static_cast<uint8_t>(from[k]);
    }
    for (; from != end; ++from, ++out) {
        const auto value = static_cast<uint16_t>(*from);
        lanes |= value;
        *out = static_cast<uint8_t>(value);
    }
    return word_runs::foldLanes(lanes);
}

// Of `count` pairs of 16-bit values (x and y of a point, in that order in
// memory): bit 0 when some pair's first value differs from the first pair's,
// bit 1 when some second value does. Four pairs a round with 128-bit
// registers; a pair keeps its two halves in their places in each 32-bit
// result.
inline unsigned pairHalvesChanging(const void* pairs, size_t count)
{
    if (count < 2) return 0;
    const auto* pair = static_cast<const unsigned char*>(pairs);
    uint32_t first = 0;
    std::memcpy(&first, pair, sizeof first);
    uint32_t bits = 0;
    const unsigned char* at = pair + 4;
    const unsigned char* const end = pair + 4 * count;
#if defined(__SSE2__)
    const __m128i firsts = _mm_set1_epi32(static_cast<int32_t>(first));
    __m128i wide = _mm_setzero_si128();
    for (; end - at >= 16; at += 16)
        wide = _mm_or_si128(wide, _mm_xor_si128(firsts, _mm_loadu_si128(reinterpret_cast<const __m128i*>(at))));
    wide = _mm_or_si128(wide, _mm_srli_si128(wide, 8));
    wide = _mm_or_si128(wide, _mm_srli_si128(wide, 4));
    bits = static_cast<uint32_t>(_mm_cvtsi128_si32(wide));
#endif
    for (; at != end; at += 4) {
        uint32_t word = 0;
        std::memcpy(&word, at, sizeof word);
        bits |= word ^ first;
    }
    uint16_t changed[2];  // the first halves' bits, the second halves'
    std::memcpy(changed, &bits, sizeof changed);
    return (changed[0] != 0 ? 1u : 0u) | (changed[1] != 0 ? 2u : 0u);
}

// Of `count` pairs of 16-bit values, the difference from each pair's half
// `kHalf` (0 the first in memory, 1 the second) to the next pair's, wrapping
// at 16 bits: `count` - 1 values stored at `out`. Eight a round with 128-bit
// registers.
template <int kHalf>
void storePairHalfSteps(int16_t* out, const void* pairs, size_t count)
{
    static_assert(kHalf == 0 || kHalf == 1);
    if (count < 2) return;
    const auto* at = static_cast<const unsigned char*>(pairs);
    const unsigned char* const last = at + 4 * (count - 1);
#if defined(__SSE2__)
    for (; last - at >= 32; at += 32, out += 8) {
        // A pair is a 32-bit lane with its first half low; the half wanted,
        // sign-extended to 32 bits, packs back to 16 unchanged.
        __m128i low = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 4)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
        __m128i high = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 20)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)));
        if constexpr (kHalf == 0) {
            low = _mm_slli_epi32(low, 16);
            high = _mm_slli_epi32(high, 16);
        }
        low = _mm_srai_epi32(low, 16);
        high = _mm_srai_epi32(high, 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(low, high));
    }
#endif
    for (; at != last; at += 4, ++out) {
        int16_t now = 0;
        int16_t next = 0;
        std::memcpy(&now, at + 2 * kHalf, sizeof now);
        std::memcpy(&next, at + 4 + 2 * kHalf, sizeof next);
        *out = static_cast<int16_t>(next - now);
    }
}

}  // namespace kv::platform
