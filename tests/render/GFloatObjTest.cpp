// The driver's real numbers: engine float objects, their comparisons and the
// cosine the driver computes with them.
#include "render/GFloatObj.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

float valueOf(const GFloatObj& value) { return std::bit_cast<float>(value.floatBits()); }
GFloatObj real(float value) { return GFloatObj::fromFloatBits(std::bit_cast<uint32_t>(value)); }

TEST(GFloatObjTest, TheCosineMatchesTheLibrarysAtTheEdgeAngles)
{
    const struct {
        const char* name;
        float angle;
        double expected;
        double tolerance;
    } cases[] = {
        {"0", 0.0f, 1.0, 0.0},
        {"pi", 3.14159265f, -1.0, 1e-6},
        {"pi/3", 1.04719755f, 0.5, 1e-6},
        {"-pi/3", -1.04719755f, 0.5, 1e-6},
        {"pi/2", 1.57079633f, 0.0, 1e-6},
        {"3pi/2", 4.71238898f, 0.0, 1e-6},
        {"7 radians, one turn off", 7.0f, std::cos(7.0), 1e-6},
        {"-7 radians", -7.0f, std::cos(7.0), 1e-6},
        {"20 radians, three turns off", 20.0f, std::cos(20.0), 1e-5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(valueOf(GFloatObj::cos(real(c.angle))), c.expected, c.tolerance);
    }
    EXPECT_EQ(GFloatObj::cos(GFloatObj()).floatBits(), 0x3F800000u) << "exactly 1.0";
    EXPECT_EQ(GFloatObj::cos(real(-1.04719755f)), GFloatObj::cos(real(1.04719755f)));
}

TEST(GFloatObjTest, ComparesAsRealNumbersAndBitPatterns)
{
    const struct {
        float a, b;
        bool less, equal;
    } cases[] = {
        {-2.0f, -1.0f, true, false},
        {-1.0f, -2.0f, false, false},
        {1.0f, 2.0f, true, false},
        {2.0f, 2.0f, false, true},
        {0.0f, -0.0f, false, false},  // equal as numbers, different patterns
        {-0.0f, 0.0f, false, false},
        {-1.0f, 0.5f, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(real(c.a) < real(c.b), c.less);
        EXPECT_EQ(real(c.a) == real(c.b), c.equal);
    }
}

TEST(GFloatObjTest, MakesValuesFromIntegersAndReadsThemBack)
{
    EXPECT_EQ(valueOf(GFloatObj(uint16_t {0xFFFF})), 65535.0f) << "a 16-bit value is never negative";
    EXPECT_EQ(valueOf(GFloatObj(int32_t {-1})), -1.0f);
    EXPECT_EQ(valueOf(GFloatObj()), 0.0f);
    EXPECT_EQ(real(-2.75f).toLong(), -2) << "truncated toward zero";
    EXPECT_EQ(real(2.75f).toLong(), 2);
    EXPECT_EQ(valueOf(real(1.5f) + real(2.25f)), 3.75f);
    EXPECT_EQ(valueOf(real(1.5f) - real(2.25f)), -0.75f);
    EXPECT_EQ(valueOf(real(1.5f) * real(-2.0f)), -3.0f);
    EXPECT_EQ(valueOf(real(3.0f) / real(4.0f)), 0.75f);
    EXPECT_EQ(valueOf(-real(3.0f)), -3.0f);
    GFloatObj copy;
    copy = real(0.5f);
    EXPECT_EQ(copy, real(0.5f));
}

}  // namespace
