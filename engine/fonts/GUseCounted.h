#pragma once
#include <cstdint>

// The uses a shared font part counts by hand: a body its fonts, a TrueType
// source its pool and font files. Stored forms keep the count as 16 bits.
class GUseCounted {
public:
    int16_t useCount() const { return m_useCount; }
    void setUseCount(int16_t count) { m_useCount = count; }
    void addUse() { ++m_useCount; }
    // Answers the uses left.
    int16_t dropUse() { return --m_useCount; }

private:
    int16_t m_useCount = 0;
};
