#pragma once

// A calendar date in the local time zone.
class RWDate {
public:
    RWDate(int dayOfMonth, int month, int year) : m_day(dayOfMonth), m_month(month), m_year(year) { }

    // Today, from the C library's clock and time zone.
    static RWDate currentDate();

    int dayOfMonth() const { return m_day; }
    int month() const { return m_month; }  // 1 to 12
    int year() const { return m_year; }

    friend bool operator==(const RWDate&, const RWDate&) = default;

private:
    int m_day;
    int m_month;
    int m_year;
};
