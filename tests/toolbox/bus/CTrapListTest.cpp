#include "toolbox/bus/CTrapList.h"

#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

namespace {

// A watching machine's bus that restarts (its toolbox killed, say) registers
// again with the same names: the registration it held gives way to the new
// one, however often that happens, so each change goes to it once.
TEST(CTrapListTest, AnEqualRegistrationOfAnotherMachineReplacesTheOneHeld)
{
    kv::test::TempStateRoot root;
    CTrapList traps;
    for (int i = 0; i < 3 * static_cast<int>(kMaxRegistrationsPerMachine); ++i)
        ASSERT_EQ(traps.Add(0, 0, nullptr, kTrapClassEvent, "127.0.0.2", "ncacn_ip_tcp", "laser"), 1) << i;
    EXPECT_EQ(traps.Count(), 1u);

    // Registrations that differ in their classes or share are their own.
    EXPECT_EQ(traps.Add(0, 0, nullptr, kTrapClassEvent | kTrapClassTransient, "127.0.0.2", "ncacn_ip_tcp", "laser"), 1);
    EXPECT_EQ(traps.Add(0, 0, nullptr, kTrapClassEvent, "127.0.0.2", "ncacn_ip_tcp", "inkjet"), 1);
    EXPECT_EQ(traps.Add(0, 0, nullptr, kTrapClassEvent, "127.0.0.3", "ncacn_ip_tcp", "laser"), 1);
    EXPECT_EQ(traps.Count(), 4u);

    // This machine's own clients each keep theirs.
    EXPECT_EQ(traps.Add(7, 1030, nullptr, kTrapClassEvent, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(traps.Add(7, 1030, nullptr, kTrapClassEvent, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(traps.Count(), 6u);

    EXPECT_EQ(traps.Remove(0, 0, nullptr, kTrapClassEvent, "127.0.0.2", "ncacn_ip_tcp", "laser"), 1);
    EXPECT_EQ(traps.Count(), 5u);
}

}  // namespace
