// Runs the kvbus program and checks what it prints.
#include "platform/registry/Registry.h"
#include "platform/spooler/SpoolerControl.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempStateRoot.h"
#include "tests/toolbox/bus/status/TestPeers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>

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

// A printer's device ID and values, and names from the spooler, used to
// reach the terminal as they were, escape sequences and all.
TEST(KvbusToolTest, TextFromPrintersAndTheSpoolerIsShownEscaped)
{
    kv::test::TempStateRoot root;
    const std::filesystem::path fixture = root.path() / "hostile.fixture";
    {
        std::ofstream out(fixture);
        out << "deviceid MFG:Korvane;MDL:Quill\x1b]0;owned\x07;CMD:PJL,PML;\n"
               "1.1.3.2 text Q80\x1b[2J\\\n";
    }
    kv::test::PrinterSimulator printer(fixture);
    ASSERT_TRUE(printer.Running());
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                  "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-3\\"
                  "KV Quillmark Q30/Q80",
                  0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(key);
    kv::platform::spooler::PrinterRecord record;
    record.name = u"Quill\x1b[31m";
    record.driverName = u"KV Quillmark Q30/Q80";
    record.portName = u"LPT1:";
    kv::platform::SpoolerControl::putPrinter(record);

    int status = -1;
    EXPECT_EQ(run("probe local LPT1:", &status),
        "link state: 4\n"
        "device ID: MFG:Korvane;MDL:Quill\\x1B]0;owned\\x07;CMD:PJL,PML;\n"
        "model: Q80\\x1B[2J\\\n");
    EXPECT_EQ(run("ports", &status),
        "1 ports of printers of supported models\n"
        "Quill\\x1B[31m\n"
        "  real name: KV Quillmark Q30/Q80\n"
        "  port: LPT1: (LPT)\n");
    std::string output = run("query 'Quill\x1b[31m' 117", &status);
    EXPECT_NE(output.find("Quill\\x1B[31m on LPT1:: CONNECT_FAIL_UNSUPPORTED_MODEL (model Quill\\x1B]0,"),
        std::string::npos)
        << output;
    EXPECT_EQ(output.find('\x1b'), std::string::npos);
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

TEST(KvbusToolTest, ListsQueriesAndWatchesAPrinterOfTheSimulator)
{
    kv::test::TempStateRoot root;
    kv::test::PrinterSimulator printer(
        kv::test::WriteQuillmarkFixture(root.path() / "q30", "MFG:Korvane;MDL:KV QUILLMARK Q30;", 1), "KVProtocol0", 4,
        2048);
    ASSERT_TRUE(printer.Running());
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                  "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-3\\"
                  "KV Quillmark Q30/Q80",
                  0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(key);
    kv::platform::spooler::PrinterRecord record;
    record.name = u"Quill";
    record.driverName = u"KV Quillmark Q30/Q80";
    record.portName = u"LPT1:";
    kv::platform::SpoolerControl::putPrinter(record);

    int status = -1;
    EXPECT_EQ(run("ports", &status),
        "1 ports of printers of supported models\n"
        "Quill\n"
        "  real name: KV Quillmark Q30/Q80\n"
        "  port: LPT1: (LPT)\n");
    EXPECT_EQ(status, 0);

    std::string output = run("query Quill 117", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(output.find("Quill on LPT1:: CONNECT_OK (model KV QUILLMARK Q30, mechanism 3)\n"), std::string::npos)
        << output;
    EXPECT_NE(output.find("query 117: 200 bytes\n0000  00 00 00 00 67 12 00 00"), std::string::npos) << output;
    EXPECT_NE(run("query Quill 300", &status).find("no status query has the id 300"), std::string::npos);
    EXPECT_NE(status, 0);
    EXPECT_NE(run("query Nobody 117", &status).find("no printer of a supported model is called Nobody"),
        std::string::npos);
    EXPECT_NE(status, 0);

    // The watch prints the current event, then each change.
    std::string watched;
    // It watches for five seconds from the moment its traps are registered
    // at the printer.
    std::thread watch([&] { watched = run("watch Quill 5", &status); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (printer.Received().find("write 05 ") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(printer.Control("trap 1.4.1.3.2.2 32"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_TRUE(printer.Control("trap 1.4.1.3.2.2 0"));
    watch.join();
    EXPECT_EQ(status, 0);
    size_t none = watched.find("  0 EVENT_NO_EVENTS");
    size_t out = watched.find("  1 EVENT_MEDIA_OUT");
    size_t back = watched.find("  0 EVENT_NO_EVENTS", out == std::string::npos ? 0 : out);
    EXPECT_NE(none, std::string::npos) << watched;
    EXPECT_NE(out, std::string::npos) << watched;
    EXPECT_NE(back, std::string::npos) << watched;
    EXPECT_LT(none, out);
}
