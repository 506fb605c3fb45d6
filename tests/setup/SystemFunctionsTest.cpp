/*
 * Checks the service pack verdict and the opening of the test page through the exported setup
 * functions. The inputs come from host settings, and the effects are read back from the records of
 * the shell and the spooler. Those shell records outlive a call, so the help test resets them
 * before and after itself.
 */
#include "setup/KVSetup.h"

#include "platform/shell/ShellControl.h"
#include "tests/setup/SetupTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv::test {
namespace {

TEST(SystemFunctionsTest, OnlyTheAcceptedServicePacksAreUnproblematic)
{
    TempStateRoot root;
    EXPECT_EQ(Testing(), 1);
    EXPECT_EQ(KVIsProblematicSP(), 0);  // none installed
    // The whole text must match, ignoring case: "6a" and a leading space are both problematic
    // although they contain an accepted name.
    const struct {
        const char* servicePack;
        int32_t problematic;
    } cases[] = {
        {"Service Pack 1", 0},
        {"Service Pack 2", 0},
        {"Service Pack 3", 0},
        {"Service Pack 4", 1},
        {"Service Pack 5", 0},
        {"Service Pack 6", 0},
        {"SERVICE PACK 6", 0},
        {"Service Pack 6a", 1},
        {"Service Pack 7", 1},
        {" Service Pack 1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.servicePack);
        // Unset at the end of each turn, so no case sees the service pack of the one before.
        HostSetting servicePack("SERVICE_PACK", c.servicePack);
        EXPECT_EQ(KVIsProblematicSP(), c.problematic);
    }
}

// The test page is a help topic: the call opens it in the help engine and
// prints nothing itself.
TEST(SystemFunctionsTest, TheTestPageTopicOpensAtItsContextNumber)
{
    TempStateRoot root;
    kv::shell::resetShell();
    EXPECT_EQ(KVPrintTestPage("kvhelp.hlp", 1001), 1);
    EXPECT_EQ(KVPrintTestPage(nullptr, 1002), 0);
    std::vector<kv::shell::HelpRequest> requests = kv::shell::helpRequests();
    // Exactly one request also proves that the refused call with the null file left no trace.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].window, nullptr);
    EXPECT_EQ(requests[0].file, "kvhelp.hlp");
    EXPECT_EQ(requests[0].command, HELP_CONTEXT);
    EXPECT_EQ(requests[0].data, 1001u);
    EXPECT_TRUE(SpoolerControl::jobs().empty());
    kv::shell::resetShell();
}

}  // namespace
}  // namespace kv::test
