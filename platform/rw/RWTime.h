#pragma once
#include <cstdint>

// A moment, to the second, read in the local time zone.
class RWTime {
public:
    explicit RWTime(int64_t secondsSinceEpoch) : m_seconds(secondsSinceEpoch) { }

    // Now, from the C library's clock.
    static RWTime currentTime();

    int64_t seconds() const { return m_seconds; }  // since 1970-01-01 00:00 UTC
    int hour() const;
    int minute() const;
    int second() const;

    friend bool operator==(const RWTime&, const RWTime&) = default;

private:
    int64_t m_seconds;
};
