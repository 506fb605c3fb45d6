/*
 * Converts the current time to local calendar fields, correcting tm's zero-based month and
 * 1900-based year.
 */
#include "platform/rw/RWDate.h"

#include <ctime>

RWDate RWDate::currentDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    return RWDate(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
}
