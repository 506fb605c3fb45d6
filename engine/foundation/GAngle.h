#pragma once

// An angle in degrees, kept in [0, 360) as a single-precision float. Every
// finite value is brought into range exactly (a remainder, not repeated
// steps); infinities and NaN become 0. Negative zero is kept as it is.
class GAngle {
public:
    GAngle() = default;
    GAngle(float degrees) : m_degrees(normalize(degrees)) { }
    GAngle& operator=(float degrees)
    {
        m_degrees = normalize(degrees);
        return *this;
    }

    float degrees() const { return m_degrees; }
    // Sine and cosine of the degrees times the float constant for pi/180,
    // computed in extended precision; callers round.
    long double sin() const;
    long double cos() const;

private:
    static float normalize(float degrees);

    float m_degrees = 0.0f;
};
