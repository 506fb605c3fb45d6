#include "setup/KVSetup.h"

#include "tests/setup/SetupTestSupport.h"

#include <gtest/gtest.h>

namespace kv::test {
namespace {

TEST(SystemFunctionsTest, OnlyTheAcceptedServicePacksAreUnproblematic)
{
    TempStateRoot root;
    EXPECT_EQ(Testing(), 1);
    EXPECT_EQ(KVIsProblematicSP(), 0);  // none installed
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
        HostSetting servicePack("SERVICE_PACK", c.servicePack);
        EXPECT_EQ(KVIsProblematicSP(), c.problematic);
    }
}

TEST(SystemFunctionsTest, ThereIsNoHelpEngineToOpenATestPageTopicWith)
{
    TempStateRoot root;
    EXPECT_EQ(KVPrintTestPage("kvhelp.hlp", 1001), 0);
}

}  // namespace
}  // namespace kv::test
