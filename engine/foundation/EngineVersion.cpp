/*
 * Hands out fixed version and build values; a null pointer means the caller does not want that
 * value.
 */
#include "engine/foundation/EngineVersion.h"

namespace {

// The major number is in the upper 16 bits: 4 * 65536 + 2 is 0x40002.
constexpr uint32_t kVersionHigh = 0x40002;  // 4.2
constexpr uint32_t kVersionLow = 0x10008;   // .1.8

}  // namespace

void EngineVersion(uint32_t* first, uint32_t* second)
{
    if (first) {
        *first = kVersionHigh;
    }
    if (second) {
        *second = kVersionLow;
    }
}

void EngineBuildDate(RWCString* date)
{
    if (date) {
        *date = "Dec 21 2000";
    }
}

void EngineBuildTime(RWCString* time)
{
    if (time) {
        *time = "18:37:21";
    }
}

extern "C" const uint16_t EngineFormatNumber = 50;
