// Runs the kvbus program and checks what it prints.
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

#include <string>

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
