/*
 * Shifts a clock time by counting in minutes since midnight.
 */
#include "engine/foundation/GTimeRecord.h"

GTimeRecord ShiftedBy(const GTimeRecord& local, int16_t offsetMinutes)
{
    constexpr int kMinutesPerDay = 24 * 60;
    const int minutes = local.hour * 60 + local.minute - offsetMinutes;
    // The remainder keeps its sign in C++, hence the added day: 00:30 with an offset of 60 gives
    // -30, then 1410, which is 23:30.
    const int wrapped = (minutes % kMinutesPerDay + kMinutesPerDay) % kMinutesPerDay;
    GTimeRecord shifted = local;
    shifted.hour = static_cast<int16_t>(wrapped / 60);
    shifted.minute = static_cast<int16_t>(wrapped % 60);
    return shifted;
}
