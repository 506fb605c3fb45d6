#pragma once
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Whether every one of `count` 16-bit codes lies below `limit`, a power of
// two. Sixteen codes a round where the processor has 128-bit registers, the
// last round overlapping the one before it (a code looked at twice changes
// nothing), so that a text of sixteen codes or more needs no round of
// fewer. Otherwise four a round: each takes its own 16 bits of a 64-bit word
// whatever the byte order, so one mask tests the four.
inline bool textCodesBelow(const uint16_t* codes, uint16_t count, uint32_t limit)
{
    const uint64_t high = (uint64_t {0x10000} - limit) * 0x0001000100010001ull;
    uint64_t bits = 0;
    const uint16_t* code = codes;
#if defined(__SSE2__)
    if (count >= 16) {
        __m128i wide = _mm_setzero_si128();
        const auto round = [&](const uint16_t* from) {
            wide = _mm_or_si128(wide, _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
            wide = _mm_or_si128(wide, _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 8)));
        };
        for (const uint16_t* sixteens = codes + (count & ~15u); code != sixteens; code += 16)
            round(code);
        if ((count & 15u) != 0) round(codes + count - 16);
        wide = _mm_or_si128(wide, _mm_unpackhi_epi64(wide, wide));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&bits), wide);
        return (bits & high) == 0;
    }
#endif
    const uint16_t* end = codes + count;
    for (const uint16_t* fours = code + ((end - code) & ~3); code != fours; code += 4) {
        uint64_t four = 0;
        std::memcpy(&four, code, sizeof four);
        bits |= four;
    }
    for (; code != end; ++code)
        bits |= *code;
    return (bits & high) == 0;
}
