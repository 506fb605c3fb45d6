#pragma once

// A pair of scale factors, x and y; (1, 1) leaves sizes unchanged.
class GScaleFactors {
public:
    GScaleFactors() = default;
    GScaleFactors(float x, float y) : m_x(x), m_y(y) { }

    float x() const { return m_x; }
    float y() const { return m_y; }
    // Each setter answers the new value.
    float setX(float x) { return m_x = x; }
    float setY(float y) { return m_y = y; }
    void set(float x, float y)
    {
        m_x = x;
        m_y = y;
    }

    friend bool operator==(const GScaleFactors&, const GScaleFactors&) = default;

private:
    float m_x = 1.0f;
    float m_y = 1.0f;
};
