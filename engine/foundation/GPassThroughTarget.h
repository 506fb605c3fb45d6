#pragma once
#include "platform/rw/RWCollectable.h"

#include <cstdint>

// What receives pass-through blocks from an output sink: the job context,
// which turns each block into one pass-through command for the generator of
// `classID`.
class GPassThroughTarget {
public:
    virtual ~GPassThroughTarget() = default;
    [[nodiscard]] virtual uint16_t passThrough(
        const void* bytes, uint16_t length, RWClassID classID, int withState, int announce, int direct) = 0;
};
