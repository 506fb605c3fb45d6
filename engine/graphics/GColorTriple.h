/*
 * A small value type that starts as black and, once built, changes only by assignment of a whole
 * triple.
 */
#pragma once
#include <cstdint>

// Three colour bytes, red, green, blue; not persistent.
class GColorTriple {
public:
    GColorTriple() = default;
    GColorTriple(uint8_t red, uint8_t green, uint8_t blue) : m_red(red), m_green(green), m_blue(blue) { }

    uint8_t red() const { return m_red; }
    uint8_t green() const { return m_green; }
    uint8_t blue() const { return m_blue; }

    // Compares all three bytes; C++20 derives != from it.
    friend bool operator==(const GColorTriple&, const GColorTriple&) = default;

private:
    uint8_t m_red = 0;
    uint8_t m_green = 0;
    uint8_t m_blue = 0;
};
