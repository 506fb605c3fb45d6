#pragma once
#include "platform/bytes/WordRuns.h"

#include <cstdint>

// Whether every one of `count` 16-bit codes lies below `limit`, a power of
// two: then no code has a bit at or above the limit's.
inline bool textCodesBelow(const uint16_t* codes, uint16_t count, uint32_t limit)
{
    return kv::platform::orOfWords(codes, count) < limit;
}
