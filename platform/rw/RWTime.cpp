/*
 * Converts the stored seconds to local clock fields afresh on each call; nothing is cached.
 */
#include "platform/rw/RWTime.h"

#include <ctime>

namespace {

std::tm localOf(int64_t seconds)
{
    const auto time = static_cast<std::time_t>(seconds);
    std::tm local {};
    // The reentrant form fills our own struct, so concurrent calls do not overwrite each other's
    // result.
    localtime_r(&time, &local);
    return local;
}

}  // namespace

RWTime RWTime::currentTime() { return RWTime(static_cast<int64_t>(std::time(nullptr))); }

int RWTime::hour() const { return localOf(m_seconds).tm_hour; }

int RWTime::minute() const { return localOf(m_seconds).tm_min; }

int RWTime::second() const { return localOf(m_seconds).tm_sec; }
