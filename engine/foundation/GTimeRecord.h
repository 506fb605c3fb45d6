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

// The same clock time moved back by an offset in minutes east of GMT, the
// hour wrapping within the day; the date is left as it is.
GTimeRecord ShiftedBy(const GTimeRecord& local, int16_t offsetMinutes);
