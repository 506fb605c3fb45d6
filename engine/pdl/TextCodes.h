#pragma once
#include <cstdint>
#include <cstring>

// Whether every one of `count` 16-bit codes lies below `limit`, a power of
// two. Four codes a round: each takes its own 16 bits of a 64-bit word
// whatever the byte order, so one mask tests the four.
inline bool textCodesBelow(const uint16_t* codes, uint16_t count, uint32_t limit)
{
    const uint64_t high = (uint64_t {0x10000} - limit) * 0x0001000100010001ull;
    uint64_t bits = 0;
    const uint16_t* code = codes;
    for (const uint16_t* fours = codes + (count & ~3u); code != fours; code += 4) {
        uint64_t four = 0;
        std::memcpy(&four, code, sizeof four);
        bits |= four;
    }
    for (const uint16_t* end = codes + count; code != end; ++code)
        bits |= *code;
    return (bits & high) == 0;
}
