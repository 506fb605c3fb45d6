/*
 * Checks a counter of used units against a limit, where usage is held between 0 and the limit
 * instead of wrapping or failing.
 */
#include "engine/foundation/GMemoryBudget.h"

#include <gtest/gtest.h>

namespace {

TEST(GMemoryBudgetTest, ConsumingMoreThanRemainsFillsTheBudget)
{
    GMemoryBudget budget;
    EXPECT_EQ(budget.limit(), 0x100000u);
    // One unit more than the limit: the request is not refused, usage stops at the limit and 0
    // remain.
    EXPECT_EQ(budget.consume(0x100001), 0u);
    EXPECT_EQ(budget.used(), 0x100000u);
    EXPECT_EQ(budget.remaining(), 0u);
    EXPECT_EQ(budget.release(16), 16u);
}

TEST(GMemoryBudgetTest, Steps)
{
    GMemoryBudget budget(100);
    // The answer column is what remains after the step. With 70 of 100 used, consuming 31 exceeds
    // the remaining 30, so usage becomes 100 and the answer 0.
    const struct {
        char op;  // c consume, r release, s reset, u clear usage
        uint32_t n;
        uint32_t answer;
        uint32_t used;
    } steps[] = {
        {'c', 40, 60, 40},
        {'c', 60, 0, 100},
        {'r', 30, 30, 70},
        {'c', 31, 0, 100},
        {'r', 100, 100, 0},
        {'c', 4, 96, 4},
        {'r', 10, 100, 0},  // release past used stops at 0
        {'c', 50, 50, 50},
        {'s', 200, 200, 0},
        {'c', 5, 195, 5},
        {'u', 0, 200, 0},
    };
    // The steps share one budget, so each row starts from the usage the row before it left.
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << s.op << ' ' << s.n);
        uint32_t answer = 0;
        switch (s.op) {
        case 'c':
            answer = budget.consume(s.n);
            break;
        case 'r':
            answer = budget.release(s.n);
            break;
        case 's':
            answer = budget.reset(s.n);
            break;
        default:
            answer = budget.clearUsage();
            break;
        }
        EXPECT_EQ(answer, s.answer);
        EXPECT_EQ(budget.used(), s.used);
    }
}

TEST(GMemoryBudgetTest, EqualityComparesUsedAndLimit)
{
    GMemoryBudget a(10);
    GMemoryBudget b(10);
    EXPECT_EQ(a, b);
    (void)a.consume(1);
    EXPECT_NE(a, b);
    GMemoryBudget c = a;
    EXPECT_EQ(c, a);
}

}  // namespace
