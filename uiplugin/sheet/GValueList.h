#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

// An ordered list of 16-bit values that features fill and option modules
// walk in order: choices, media codes, the keys of a settings path. The
// caller owns it; entries are only appended at the end.
class GValueList {
public:
    GValueList() = default;
    GValueList(std::initializer_list<int16_t> values) : m_values(values) { }

    void append(int16_t value) { m_values.push_back(value); }
    void clear() { m_values.clear(); }
    bool empty() const { return m_values.empty(); }
    size_t count() const { return m_values.size(); }
    int16_t at(size_t index) const { return m_values.at(index); }
    const std::vector<int16_t>& values() const { return m_values; }
    std::vector<int16_t>::const_iterator begin() const { return m_values.begin(); }
    std::vector<int16_t>::const_iterator end() const { return m_values.end(); }

    friend bool operator==(const GValueList&, const GValueList&) = default;

private:
    std::vector<int16_t> m_values;
};
