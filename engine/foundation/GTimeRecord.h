#pragma once
#include <cstdint>

// A calendar time as the platform services report it.
struct GTimeRecord {
    int16_t year = 0;
    int16_t month = 0;
    int16_t day = 0;
    int16_t hour = 0;
    int16_t minute = 0;
    int16_t second = 0;
    int16_t milliseconds = 0;
    int16_t dayOfWeek = 0;  // 0 Sunday
};
