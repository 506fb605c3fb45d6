#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class GColor;

// An ordered vector of colours compared by isEquivalent. It does not own its
// entries: the code that fills one deletes them.
class GColorVector {
public:
    GColorVector() { m_entries.reserve(kGrowth); }
    virtual ~GColorVector() = default;
    GColorVector(const GColorVector& other) = default;
    GColorVector& operator=(const GColorVector& other) = default;

    // Index of the first entry equivalent to `color`, -1 when none is.
    virtual int32_t indexOf(const GColor* color) const;
    virtual void append(GColor* color);
    virtual uint32_t occurrencesOf(const GColor* color) const;
    // Removes the first equivalent entry and answers it (null when none); the
    // later entries move down.
    virtual GColor* remove(const GColor* color);
    // Removes every equivalent entry; answers how many.
    virtual uint32_t removeAll(const GColor* color);

    uint32_t entries() const { return static_cast<uint32_t>(m_entries.size()); }
    GColor* operator[](uint32_t index) const { return m_entries[index]; }
    void clear() { m_entries.clear(); }

private:
    static constexpr size_t kGrowth = 64;

    std::vector<GColor*> m_entries;
};
