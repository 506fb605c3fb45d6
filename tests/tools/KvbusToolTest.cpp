// Runs the kvbus program and checks what it prints.
#include "platform/registry/Registry.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempStateRoot.h"
#include "tests/toolbox/bus/status/TestPeers.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>

namespace {

std::string run(const std::string& arguments, int* status)
{
    return kv::test::runProgram(std::string(KVBUS_TOOL_PATH) + " " + arguments, status);
}

}  // namespace

TEST(KvbusToolTest, PrintsTheRecordSizes)
{
    int status = -1;
    std::string output = run("sizes", &status);
    EXPECT_EQ(status, 0);
    for (const char* line :
        {"PrinterPortInfo   774\n", "DiscoverInfo     1140\n", "EventInfo          20\n", "EventRecord       296\n",
            "JobTime            12\n", "MachineData       250\n", "_EventDataInfo      8\n"})
        EXPECT_NE(output.find(line), std::string::npos) << line;
}

// Output to a full device used to end with status 0.
TEST(KvbusToolTest, OutputThatCannotBeWrittenFailsTheCommand)
{
    int status = 0;
    std::string output = kv::test::runProgram("{ " + std::string(KVBUS_TOOL_PATH) + " sizes >/dev/full; }", &status);
    EXPECT_EQ(output, "kvbus: cannot write the output\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

TEST(KvbusToolTest, ListsTheRealNamesWithTheirCapabilityData)
{
    int status = -1;
    std::string output = run("realnames", &status);
    EXPECT_EQ(status, 0);
    for (const char* text : {"3 supported real names\n", "KV Quillmark Q30/Q80\n", "KV Quillmark Q80 PCL 5C\n",
             "KV Quillmark Q80 PS\n", "  MIB type: 2048\n",
             "  capability record: 0x63F 2 163 187 0 0 0 1536 1729 0 0 0 2165 0x1 1 5 8 2752 10000 2048\n",
             "  event table: 78 rows", "      2 160 3 0x20000038 1  EVENT_MEDIA_JAM\n"})
        EXPECT_NE(output.find(text), std::string::npos) << text;
}

TEST(KvbusToolTest, RefusesUnknownCommands)
{
    int status = 0;
    std::string output = run("frobnicate", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(output.find("usage: kvbus"), std::string::npos);
}

TEST(KvbusToolTest, ProbesAPrinterOnALocalPort)
{
    kv::test::TempStateRoot root;
    kv::test::PrinterSimulator printer(kv::test::WritePrinterFixture(root.path()));
    ASSERT_TRUE(printer.Running());
    int status = -1;
    std::string output = run("probe local LPT1:", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output,
        "link state: 4\n"
        "device ID: MFG:Korvane;MDL:Quillmark Q80;CMD:PJL,PML;\n"
        "model: Quillmark Q80\n");
    EXPECT_EQ(run("probe set LPT1: 1.1.2.6 enum 7", &status), "done\n");
    EXPECT_EQ(run("probe get LPT1: 1.1.2.6 enum", &status), "7\n");
    EXPECT_NE(run("probe get LPT1: 1.x enum", &status).find("kvbus: not an object"), std::string::npos);
    EXPECT_NE(status, 0);
}

TEST(KvbusToolTest, ProbesANetworkPrinterThroughItsPort)
{
    kv::test::TempStateRoot root;
    kv::test::SnmpAgent agent(root.path() / "agent", "marble.2");
    ASSERT_EQ(agent.Error(), "");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                  "System\\CurrentControlSet\\Control\\Print\\Monitors\\LPR Port\\Ports\\127.0.0.1:raw2", 0, nullptr, 0,
                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(key);
    int status = -1;
    EXPECT_EQ(run("probe network 127.0.0.1:raw2", &status),
        "address: 127.0.0.1\n"
        "kind: 2\n"
        "community: marble.2\n"
        "device ID: MFG:Korvane;MDL:Quillmark Q80;CMD:PJL,PML;\n"
        "model: Quillmark Q80\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run("probe snmpset 127.0.0.1:raw2 1.1.3.2 READY", &status), "done\n");
    EXPECT_EQ(agent.SetsLog(), ".1.3.6.1.4.1.11.2.3.9.4.2.1.1.3.2.0 octet 01 15 52 45 41 44 59\n");
}
