// Runs the printer simulator through its control lines.
#include "tests/support/RunProgram.h"
#include "tests/support/TempStateRoot.h"
#include "tests/toolbox/bus/status/TestPeers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string probe(const std::string& arguments, int* status)
{
    return kv::test::runProgram(std::string(KVBUS_TOOL_PATH) + " probe " + arguments, status);
}

}  // namespace

// A control line whose value did not parse used to end the serving simulator.
TEST(PmlsimToolTest, AMalformedControlLineIsRefusedAndTheSimulatorServesOn)
{
    kv::test::TempStateRoot root;
    kv::test::PrinterSimulator printer(kv::test::WritePrinterFixture(root.path()));
    ASSERT_TRUE(printer.Running());
    for (const char* line : {"trap 1.1.2.6 abc", "trap 1.1.2.6 99999999999999999999", "outcome 1.1.2.6 zz", "status x",
             "drip -5", "drip", "trap"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(printer.Control(line));
    }
    EXPECT_TRUE(printer.Control("trap 1.1.2.6 5"));
    int status = -1;
    EXPECT_EQ(probe("get LPT1: 1.1.2.6 enum", &status), "4\n");
    EXPECT_EQ(status, 0);
}

TEST(PmlsimToolTest, ADrippingPrinterIsAnsweredOnlyWithinThePortDeadline)
{
    kv::test::TempStateRoot root;
    kv::test::PrinterSimulator printer(kv::test::WritePrinterFixture(root.path()));
    ASSERT_TRUE(printer.Running());
    // Replies of 5 to 15 bytes, 20 ms apart: a quarter of a second at most.
    ASSERT_TRUE(printer.Control("drip 20"));
    int status = -1;
    EXPECT_EQ(probe("get LPT1: 1.1.2.6 enum", &status), "4\n");
    ::setenv("KV_HOST_PORT_TIMEOUT_MS", "100", 1);
    EXPECT_NE(probe("get LPT1: 1.1.2.6 enum", &status).find("kvbus: the get failed"), std::string::npos);
    EXPECT_NE(status, 0);
    ::unsetenv("KV_HOST_PORT_TIMEOUT_MS");
    ASSERT_TRUE(printer.Control("drip 0"));
    EXPECT_EQ(probe("get LPT1: 1.1.2.6 enum", &status), "4\n");
}
