#include "engine/foundation/GAngle.h"

#include <cmath>

namespace {

// pi/180 rounded to a float (bit pattern 0x3C8EFA35).
constexpr float kRadiansPerDegree = 0.017453292f;

long double radians(float degrees)
{
    return static_cast<long double>(degrees) * static_cast<long double>(kRadiansPerDegree);
}

}  // namespace

float GAngle::normalize(float degrees)
{
    if (!std::isfinite(degrees)) {
        return 0.0f;
    }
    if (degrees >= 0.0f && degrees < 360.0f) {
        return degrees;  // also keeps -0.0
    }
    // fmod is exact; only adding 360 to a small negative remainder rounds.
    double value = std::fmod(static_cast<double>(degrees), 360.0);
    if (value < 0.0) {
        value += 360.0;
    } else if (value == 0.0) {
        value = 0.0;  // a whole negative number of turns gives +0
    }
    const auto result = static_cast<float>(value);
    // A tiny negative angle rounds up to a full turn, which is 0.
    return result >= 360.0f ? 0.0f : result;
}

long double GAngle::sin() const { return std::sin(radians(m_degrees)); }

long double GAngle::cos() const { return std::cos(radians(m_degrees)); }
