/*
 * Checks how spacing is handed out step by step when it does not divide evenly. A stepper holds a
 * character group and a break group, and each call advances the state, so the order and number of
 * calls matter.
 */
#include "engine/fonts/GSpacingStepper.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Group = GSpacingStepper::Group;

std::vector<int16_t> steps(int count, GSpacingStepper& stepper, int16_t (GSpacingStepper::*step)())
{
    std::vector<int16_t> out;
    for (int i = 0; i < count; ++i)
        out.push_back((stepper.*step)());
    return out;
}

// Each step lowers the error by the decrement; at zero or below the step gains one unit and the
// reload is added. For {1, 2, 3, 4, 4} the error goes 2, 3, 4, 1, giving 2, 2, 1, 2.
TEST(GSpacingStepperTest, SpreadsSpacingWithTheErrorTerm)
{
    const struct {
        Group group;
        std::vector<int16_t> sequence;
    } cases[] = {
        // 7 units over 4 steps: 1 each, and 3 more where the error runs out.
        {{1, 2, 3, 4, 4}, {2, 2, 1, 2, 0, 0}}, {{1, 3, 2, 4, 5}, {1, 2, 1, 2, 0, 0}}, {{0, 1, 0, 3, 0}, {0, 0, 0, 0}},
        {{-1, 1, 1, 2, 1}, {0, 0, 0}},  // negative quantum with an extra unit each step
        {{5, 1, 0, 0, 0}, {0, 0}},      // no steps left
    };
    for (const auto& c : cases) {
        GSpacingStepper stepper(Group {}, c.group, 0, 0);
        EXPECT_EQ(steps(static_cast<int>(c.sequence.size()), stepper, &GSpacingStepper::breakStep), c.sequence);
    }
}

// The group has one step remaining, yet the repeat flag keeps it giving 3.
TEST(GSpacingStepperTest, RepeatedCharacterStepsGiveTheQuantumForEver)
{
    // The error, decrement, remaining and reload given are replaced.
    GSpacingStepper stepper(Group {3, 9, 9, 1, 9}, Group {}, 1, 0);
    EXPECT_EQ(steps(5, stepper, &GSpacingStepper::characterStep), (std::vector<int16_t> {3, 3, 3, 3, 3}));
    EXPECT_TRUE(stepper.isActive());
}

// The break group ends after two steps. With the last argument set, the repeated character step of
// 2 continues alone.
TEST(GSpacingStepperTest, BreakStepsAddACharacterStepWhenAsked)
{
    GSpacingStepper adding(Group {2, 1, 0, 0, 0}, Group {10, 1, 0, 2, 0}, 1, 1);
    EXPECT_EQ(steps(3, adding, &GSpacingStepper::breakStep), (std::vector<int16_t> {12, 12, 2}));
    GSpacingStepper alone(Group {2, 1, 0, 0, 0}, Group {10, 1, 0, 2, 0}, 1, 0);
    EXPECT_EQ(steps(3, alone, &GSpacingStepper::breakStep), (std::vector<int16_t> {10, 10, 0}));
}

TEST(GSpacingStepperTest, ActiveWhileAGroupStillGivesSomething)
{
    EXPECT_FALSE(GSpacingStepper().isActive());
    // Five steps remain, but with quantum and decrement both 0 they would add nothing.
    EXPECT_FALSE(GSpacingStepper(Group {}, Group {0, 1, 0, 5, 0}, 0, 0).isActive());
    EXPECT_TRUE(GSpacingStepper(Group {}, Group {0, 1, 1, 5, 0}, 0, 0).isActive());
    GSpacingStepper once(Group {}, Group {4, 1, 0, 1, 0}, 0, 0);
    EXPECT_TRUE(once.isActive());
    (void)once.breakStep();
    EXPECT_FALSE(once.isActive());
}

}  // namespace
