/*
 * Checks that GAngle brings degrees into the range from 0 up to but not including 360, whether
 * constructed or assigned, and that its sine and cosine work from those degrees within float
 * precision.
 */
#include "engine/foundation/GAngle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(GAngleTest, NormalisesIntoOneTurn)
{
    // Whole turns are taken off or added: 725 - 720 = 5 and -450 + 720 = 270.
    const struct {
        float in;
        float out;
    } cases[] = {
        {0.0f, 0.0f}, {90.0f, 90.0f}, {359.5f, 359.5f}, {360.0f, 0.0f}, {725.0f, 5.0f}, {-90.0f, 270.0f},
        {-360.0f, 0.0f}, {-720.0f, 0.0f}, {-450.0f, 270.0f}, {1e30f, std::fmod(1e30f, 360.0f)},
        {-1e-6f, 0.0f},  // rounds to a full turn, which is 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(GAngle(c.in).degrees(), c.out);
        GAngle assigned;
        assigned = c.in;
        EXPECT_EQ(assigned.degrees(), c.out);
        EXPECT_GE(assigned.degrees(), 0.0f);
        EXPECT_LT(assigned.degrees(), 360.0f);
    }
}

TEST(GAngleTest, HugeAndNonFiniteValuesEndInRange)
{
    const float huge = std::numeric_limits<float>::max();
    EXPECT_LT(GAngle(huge).degrees(), 360.0f);
    EXPECT_LT(GAngle(-huge).degrees(), 360.0f);
    // Infinities and NaN have no remainder within a turn, so they become 0 instead of spreading
    // NaN.
    EXPECT_EQ(GAngle(std::numeric_limits<float>::infinity()).degrees(), 0.0f);
    EXPECT_EQ(GAngle(-std::numeric_limits<float>::infinity()).degrees(), 0.0f);
    EXPECT_EQ(GAngle(std::numeric_limits<float>::quiet_NaN()).degrees(), 0.0f);
}

TEST(GAngleTest, KeepsNegativeZero)
{
    // Tests the sign bit because -0.0f == 0.0f, so an equality check couldn't tell them apart.
    EXPECT_TRUE(std::signbit(GAngle(-0.0f).degrees()));
    EXPECT_FALSE(std::signbit(GAngle(-360.0f).degrees()));
}

TEST(GAngleTest, SineAndCosineUseTheFloatRadianConstant)
{
    const GAngle right(90.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(right.sin()), 1.0f);
    const long double c = right.cos();
    EXPECT_NE(c, 0.0L);  // the float constant is not exactly pi/180
    EXPECT_LT(std::fabs(static_cast<double>(c)), 1e-7);
    EXPECT_EQ(GAngle().sin(), 0.0L);
    EXPECT_EQ(GAngle().cos(), 1.0L);
    EXPECT_NEAR(static_cast<double>(GAngle(30.0f).sin()), 0.5, 1e-7);
}

}  // namespace
