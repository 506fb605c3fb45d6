#pragma once
#include <cstdint>

// A 32-bit value used as a lookup key (the TrueType pool's).
class GIntKey {
public:
    explicit GIntKey(int32_t value) : m_value(value) { }
    virtual ~GIntKey();

    int32_t value() const { return m_value; }
    bool operator==(const GIntKey& other) const { return this == &other || m_value == other.m_value; }

private:
    int32_t m_value;
};
