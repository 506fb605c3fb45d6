/*
 * Holds copies of three points, so it does not depend on the arguments' lifetime; there are no
 * setters, only assignment of a whole triple.
 */
#pragma once
#include "engine/foundation/GPoint.h"

// Three points carried together.
class GPointTriple {
public:
    GPointTriple(const GPoint& first, const GPoint& second, const GPoint& third)
        : m_first(first), m_second(second), m_third(third)
    { }

    const GPoint& first() const { return m_first; }
    const GPoint& second() const { return m_second; }
    const GPoint& third() const { return m_third; }

private:
    GPoint m_first;
    GPoint m_second;
    GPoint m_third;
};
