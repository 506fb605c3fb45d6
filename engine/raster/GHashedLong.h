#pragma once
#include <cstdint>

// A 32-bit value with a 16-bit hash: (value >> 16) XOR value, low 16 bits.
class GHashedLong {
public:
    GHashedLong(uint32_t value = 0) : m_value(value) { }  // NOLINT: converts like the value it holds

    uint32_t value() const { return m_value; }
    uint16_t hash() const { return static_cast<uint16_t>((m_value >> 16) ^ m_value); }
    bool operator==(const GHashedLong& other) const { return m_value == other.m_value; }
    bool operator!=(const GHashedLong& other) const { return m_value != other.m_value; }

private:
    uint32_t m_value;
};
