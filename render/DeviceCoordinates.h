#pragma once
#include "engine/foundation/GRect.h"

#include <algorithm>
#include <cstdint>

// Device coordinates of the engine's commands are signed 16-bit: values
// outside are clamped, never wrapped.
inline int16_t clampToShort(int64_t value)
{
    return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

// The rectangle with left <= right and top <= bottom, clamped.
inline GRect normalisedRect(int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    return GRect(clampToShort(std::min(left, right)), clampToShort(std::min(top, bottom)),
        clampToShort(std::max(left, right)), clampToShort(std::max(top, bottom)));
}
