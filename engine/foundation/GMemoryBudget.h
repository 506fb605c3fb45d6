#pragma once
#include <cstdint>

// Bytes used against a limit; the generators budget printer font memory with
// it. Used is kept within [0, limit] by consume and release.
class GMemoryBudget {
public:
    static constexpr uint32_t kDefaultLimit = 0x100000;

    GMemoryBudget() = default;
    explicit GMemoryBudget(uint32_t limit) : m_limit(limit) { }

    // Takes n bytes and answers what remains; when fewer than n remain, used
    // becomes the limit and the answer is 0.
    uint32_t consume(uint32_t n);
    // Gives n bytes back (used stops at 0) and answers what remains.
    uint32_t release(uint32_t n);
    // Used 0 under a new limit; answers the limit.
    uint32_t reset(uint32_t limit);
    // Used 0; answers the limit.
    uint32_t clearUsage();
    // Limit minus used, 0 when used exceeds the limit.
    uint32_t remaining() const { return m_used > m_limit ? 0 : m_limit - m_used; }
    uint32_t limit() const { return m_limit; }
    uint32_t used() const { return m_used; }

    friend bool operator==(const GMemoryBudget&, const GMemoryBudget&) = default;

private:
    uint32_t m_used = 0;
    uint32_t m_limit = kDefaultLimit;
};
